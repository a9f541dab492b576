#!/usr/bin/env python3
"""How soon a volume change made while pause-noise-12s.avi (or .mp4) plays is
heard.

    measure-volume.py [--busy] SCREEN MONITOR MONITOR_TIMES REFERENCE

The files are those of launch-sync-test.sh (see measure-pause.py, whose
reading of the commands and timeline of the recording this uses). The
movie's tone never goes quiet and keeps its level, so the change is heard
where the level of the sound (over 10 ms) first falls below half of what
it was before the command; its noise tells each moment of the sound from
every other, so the sound on either side of the change is found in
ffmpeg's decode (REFERENCE). Prints, for each "volume" command, how long
after it the new volume was heard, whether the sound broke off (5 ms of
quiet) in the second after it and whether it skipped or repeated sound
there; exits 1 when the change took longer than 150 ms (400 ms with
--busy: the sound writer found the machine busy and kept 250 ms of
sound in the device; 150 ms beyond what it kept where it kept more:
ZEMB_WRITER_FILL_MS), the sound broke
off or went on more than 10 ms from where it was, 77 where the recording
gives no timeline.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure_recording import pause, sync  # noqa: E402

RATE = sync.RATE
SPAN = RATE * 10 // 1000  # samples a level is taken over
LONGEST_MS = 150.0
BUSY_LONGEST_MS = sync.busy_command_ms()  # the writer found the machine busy (--busy)
LARGEST_JUMP_MS = 10.0
QUIET = 256
QUIET_RUN = RATE * 5 // 1000


def level(samples, start):
    part = samples[start:start + SPAN]
    return math.sqrt(sum(s * s for s in part) / len(part)) if part else 0.0


def changed_at(samples, buckets, at):
    """The sample where the level fell below half of that before `at`; None
    where the recording has no timeline or it never fell."""
    start = pause.index_at(samples, buckets, at)
    if start is None or start < 20 * SPAN:
        return None
    before = sum(level(samples, start - k * SPAN) for k in range(2, 12)) / 10
    for i in range(start, len(samples) - SPAN, SPAN // 10):
        if level(samples, i) < before / 2:
            return i
    return None


def jump_at(samples, reference, change):
    """Milliseconds of the movie's sound skipped (positive) or heard twice
    (negative) across the change, from 40 ms before it to 40 ms after;
    None where the recording does not tell."""
    window = pause.WINDOW
    recorded, decoded = pause.changes(samples), pause.changes(reference)
    begun = pause.sounded_from(samples, 0)
    if begun is None or change - 3 * window < begun + RATE // 2:
        return None
    probe = begun + RATE // 2
    found = pause.place(recorded[probe:probe + window], decoded, RATE // 2)
    if found is None:
        return None
    offset = found - probe
    before = pause.place(recorded[change - 3 * window:change - 2 * window], decoded, change - 3 * window + offset)
    after = pause.place(recorded[change + 2 * window:change + 3 * window], decoded, change + 2 * window + offset)
    if before is None or after is None:
        return None
    return (after - before - 5 * window) * 1000 / RATE


def broke_off(samples, buckets, at):
    """Milliseconds from `at` to where the sound broke off in the second
    after it; None when it did not."""
    start = pause.index_at(samples, buckets, at)
    quiet = 0
    for i in range(start, min(start + RATE, len(samples))):
        quiet = quiet + 1 if abs(samples[i]) < QUIET else 0
        if quiet >= QUIET_RUN:
            return ((i - quiet + 1) / RATE + sync.zero_near(buckets, at) - at) * 1000
    return None


def main():
    screen, recording, code = pause.read_arguments(__doc__)
    if recording is None:
        return code
    buckets, samples, reference = recording
    sends, _ = pause.read_screen(screen)
    failures = 0
    changes = [(at, command) for at, command in sends if command.startswith("volume")]
    if not changes:
        print("FAIL: no volume command was sent")
        return 1
    for at, command in changes:
        change = changed_at(samples, buckets, at)
        if change is None:
            print("FAIL: %s was never heard" % command)
            failures += 1
            continue
        heard = (change / RATE + sync.zero_near(buckets, at) - at) * 1000
        late = heard > (BUSY_LONGEST_MS if pause.busy() else LONGEST_MS)
        print("%s heard %.1f ms after the command%s" % (command, heard, "  <- too late" if late else ""))
        broken = broke_off(samples, buckets, at)
        if broken is not None:
            print("FAIL: the sound broke off %.1f ms after %s" % (broken, command))
        jump = jump_at(samples, reference, change)
        jumped = jump is None or abs(jump) > LARGEST_JUMP_MS
        print("%s: the sound went on %s from where it was%s"
              % (command, "?" if jump is None else "%+.1f ms" % jump, "  <- skipped or heard twice" if jumped else ""))
        failures += late + (broken is not None) + jumped
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
