#!/usr/bin/env python3
"""How a pause, its resume and a stop of pause-12s.avi (or .mp4) are heard
and seen.

    measure-pause.py SCREEN MONITOR MONITOR_TIMES

The files are those of launch-sync-test.sh (see measure-sync.py, whose
timeline of the recording this uses): sync-probe watch's log of the
window's grey level and the commands sent, the sink's monitor and when
each piece of it arrived, all on the monotonic clock.

The movie's tone never goes quiet, so its sound has stopped where 5 ms of
quiet begin. Its pictures show their number (luma 16 + 7 (n mod 28)).
Prints, for the pause and the stop, how long after the command the sound
was still heard, and the steps between the numbers of the picture that
stood and the first five shown after the resume; exits 1 when the sound
went on for more than 80 ms after either command or a step was more than 2
(or none), 77 where the recording gives no timeline.
"""
import importlib.util
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location("measure_sync", os.path.join(here, "measure-sync.py"))
sync = importlib.util.module_from_spec(found)
found.loader.exec_module(sync)

RATE = sync.RATE
QUIET = 1024  # an eighth of the tone's level
QUIET_RUN = RATE * 5 // 1000
LONGEST_MS = 80.0
NUMBER_STEP = 7 * 255 / 219  # one number's step of the grey level on screen
NUMBERS = 28
LARGEST_STEP = 2


def read_screen(path):
    """The commands sent and the grey levels shown, each (seconds, value)."""
    sends, levels = [], []
    for line in open(path):
        words = line.split()
        if len(words) < 3:
            continue
        at = int(words[0]) / sync.NS
        if words[1] == "send":
            sends.append((at, " ".join(words[2:])))
        elif words[1] == "pixel":
            levels.append((at, int(words[2])))
    return sends, levels


def heard_after(samples, buckets, at):
    """Milliseconds from `at` until the sound stopped; None when the sound
    was not playing then or the recording has no timeline there."""
    zero = sync.zero_near(buckets, at)
    if zero is None:
        return None
    start = int((at - zero) * RATE)
    if start <= QUIET_RUN or start >= len(samples):
        return None
    if all(abs(s) < QUIET for s in samples[start - QUIET_RUN:start]):
        return None  # quiet before the command: nothing to stop
    quiet = 0
    for i in range(start, len(samples)):
        quiet = quiet + 1 if abs(samples[i]) < QUIET else 0
        if quiet >= QUIET_RUN:
            return ((i - quiet + 1) / RATE + zero - at) * 1000
    return None


def steps_after(levels, at, count=5):
    """The steps between the numbers shown from the one standing at `at`."""
    before = [level for when, level in levels if when < at]
    after = [level for when, level in levels if when >= at][:count]
    if not before:
        return []
    numbers = [round(level / NUMBER_STEP) % NUMBERS for level in [before[-1]] + after]
    return [(b - a) % NUMBERS for a, b in zip(numbers, numbers[1:])]


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    screen, monitor, times = sys.argv[1:]
    buckets = sync.heard_zero(sync.read_arrivals(times))
    if not buckets:
        print("skip: the recording has no timeline")
        return 77
    samples = sync.left_channel(monitor)
    sends, levels = read_screen(screen)
    failures = 0
    last = None
    for at, command in sends:
        if command in ("pause", "stop"):
            heard = heard_after(samples, buckets, at)
            if heard is None:
                print("FAIL: no sound was stopped by %s" % command)
                failures += 1
            else:
                too_long = heard > LONGEST_MS
                print("%-6s sound heard %.1f ms after the command%s" % (command, heard, "  <- too long" if too_long else ""))
                failures += too_long
        if command == "play" and last == "pause":
            steps = steps_after(levels, at)
            bad = len(steps) < 5 or max(steps) > LARGEST_STEP or min(steps) < 1
            print("resume: steps of the first pictures %s%s" % (steps, "  <- skipped or stood" if bad else ""))
            failures += bad
        last = command
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
