#!/usr/bin/env python3
"""Whether the end of a movie's sound was heard.

    measure-end.py [--whole] REFERENCE TRACE

REFERENCE is ffmpeg's decode of the movie's sound (signed 16-bit stereo),
TRACE what tools/sound-trace made of the recording of the sink's monitor
and that decode: where each 10 ms window of the recording lies in the
movie's sound. The movie's sound ends with a fade the decoder leaves, under
the level at which the tracer counts a window as silent; what must be heard
runs to the last sample above it. Fails (exit 1) where the last window
placed in the movie's sound ends more than a window and a half before that
sample, or where the last second before it was not heard on without a
break (a window missing, or one placed elsewhere); with --whole, where any
of it was not (a play beside other work, heard whole from its start).

    measure-end.py --whole --server-log LOG REFERENCE TRACE

LOG is the log of a PipeWire server of the test's own at level 3 (info),
which names the graph's cycles a client's node missed ("client too slow")
and a stream the client let run dry ("UNDERFLOW"). Beside a build the
server's PulseAudio service now and then misses a whole cycle for every
client at once, the recorder's node and the player's alike: a plain
libpulse client with half a second queued loses the same cycles, so a
silence of those cycles in the recording is the server's, not the player's.
With the log, such silences are told and allowed, up to the cycles the
server says the player's node missed and no longer than they last, and so
are skips (the recording holds more of the movie than its own length) up
to the cycles it says the recorder's node (parec) missed; a break beyond
those cycles, or the player's stream run dry before the last second of its
sound, still fails.
"""
import array
import re
import sys

RATE = 44100
WINDOW = 441
QUIET = 300  # the tracer's: a window whose samples all stay below is silent
TOLERANCE = WINDOW * 3 // 2  # the last window may straddle the sound's end
LAST_STRETCH = RATE  # samples before the end heard on without a break


# The player's stream on the server: its own, named after its client
# ("Zemb Player"), or one made for it by libpulsedsp (the OSS device), which
# the PulseAudio service names "OSS Emulation[program]".
PLAYER = r"(?:Zemb Player|OSS Emulation\[[^\]]*\])"
LOST_CYCLE = re.compile(r"\(" + PLAYER + r"-\d+\) client too slow! rate:(\d+)/(\d+)")
# The tests record the sink's monitor with parec.
RECORDER_LOST_CYCLE = re.compile(r"\(parec-\d+\) client too slow! rate:(\d+)/(\d+)")
UNDERFLOW = re.compile(r"\[" + PLAYER + r"\]: UNDERFLOW channel:\d+ offset:(\d+)")
FORMAT = re.compile(r"\[" + PLAYER + r"\] got format:(\w+) rate:(\d+) channels:(\d+)")
SAMPLE_BYTES = {"U8": 1, "S16LE": 2, "S16BE": 2, "S24LE": 3, "S24BE": 3}


def read_server_log(path):
    """The cycles the server missed for the player's node and for the
    recorder's (each its length in samples of the movie's sound), and where
    the player's stream ran dry (in frames of its own format)."""
    lost, recorder_lost, dry, frame_bytes = [], [], [], 4
    for line in open(path, errors="replace"):
        match = LOST_CYCLE.search(line)
        if match:
            lost.append(int(match.group(1)) * RATE // int(match.group(2)))
            continue
        match = RECORDER_LOST_CYCLE.search(line)
        if match:
            recorder_lost.append(int(match.group(1)) * RATE // int(match.group(2)))
            continue
        match = FORMAT.search(line)
        if match:
            frame_bytes = SAMPLE_BYTES.get(match.group(1), 4) * int(match.group(3))
            continue
        match = UNDERFLOW.search(line)
        if match:
            dry.append(int(match.group(1)))
    return lost, recorder_lost, [offset // frame_bytes for offset in dry]


def without_strays(placed):
    """The windows less those the tracer put far from where both their
    neighbours say they belong: in a noise the tracer now and then finds a
    window's like seconds away. The neighbours then agree with each other,
    which a real break (whose shift lasts) never does, and the stray lies
    more than a second off, which no break of a play that goes on can."""
    kept = placed[:1]
    for before, window, after in zip(placed, placed[1:], placed[2:]):
        neighbours_agree = abs((after[1] - before[1]) - (after[0] - before[0])) <= RATE // 1000
        far_off = abs((window[1] - before[1]) - (window[0] - before[0])) > RATE
        if not (neighbours_agree and far_off):
            kept.append(window)
    return kept + placed[-1:] if len(placed) > 1 else kept


def parse_arguments(arguments):
    whole, server_log, rest = False, None, []
    while arguments:
        argument = arguments.pop(0)
        if argument == "--whole":
            whole = True
        elif argument == "--server-log" and arguments:
            server_log = arguments.pop(0)
        else:
            rest.append(argument)
    return whole, server_log, rest


def main():
    whole, server_log, arguments = parse_arguments(sys.argv[1:])
    if len(arguments) != 2:
        print(__doc__)
        return 2
    reference_path, trace_path = arguments
    samples = array.array("h")
    with open(reference_path, "rb") as f:
        samples.frombytes(f.read())
    left = samples[0::2]
    audible_end = next((i + 1 for i in range(len(left) - 1, -1, -1) if abs(left[i]) >= QUIET), 0)
    placed = []
    for line in open(trace_path):
        words = line.split()
        if len(words) == 4 and int(words[1]) >= 0:
            placed.append((int(words[0]), int(words[1])))
    if not placed:
        print("FAIL: nothing of the movie's sound was found in the recording")
        return 1
    placed = without_strays(placed)
    heard_end = max(reference for _, reference in placed) + WINDOW
    print("the movie's sound is audible to %.3f s; heard to %.3f s (%.1f ms short)"
          % (audible_end / RATE, heard_end / RATE, max(audible_end - heard_end, 0) * 1000 / RATE))
    failed = audible_end - heard_end > TOLERANCE
    # The windows that play the last second (or all of it): each the one
    # before it moved on by a window, in the recording and in the movie alike.
    first = 0 if whole else heard_end - WINDOW - LAST_STRETCH
    last = [(at, reference) for at, reference in placed if reference >= first]
    breaks = [(b[1] - a[1], b[0] - a[0], a[1]) for a, b in zip(last, last[1:]) if b[1] - a[1] != b[0] - a[0]]
    breaks = [(moved, at, where) for moved, at, where in breaks if abs(moved - at) > RATE // 1000 or at > WINDOW * 2]
    if server_log is not None:
        breaks, failed = server_breaks(breaks, server_log, audible_end, failed)
    for moved, at, where in breaks:
        print("FAIL: the %s breaks: %.1f ms of the recording hold %.1f ms of the movie, after %.3f s of it"
              % ("sound" if whole else "last second", at * 1000 / RATE, moved * 1000 / RATE, where / RATE))
    if failed:
        print("FAIL: the end of the movie's sound was not heard")
    return 1 if failed or breaks else 0


def server_breaks(breaks, server_log, audible_end, failed):
    """The breaks left once the server's own lost cycles are told apart,
    and whether the player's stream ran dry before its last second."""
    lost, recorder_lost, dry = read_server_log(server_log)
    early_dry = [frame for frame in dry if frame < audible_end - LAST_STRETCH]
    for frame in early_dry:
        print("FAIL: the player's stream ran dry at %.3f s of its sound (the server's UNDERFLOW)" % (frame / RATE))
    silences = [b for b in breaks if b[1] > b[0]]
    skips = [b for b in breaks if b[1] < b[0]]
    others = [b for b in breaks if b[1] == b[0]]
    # A cycle the player's node missed is heard as its own length of
    # silence; one the recorder's missed is lost from the recording (a
    # skip). The tracer's placement is good to a millisecond or so.
    silences = told(silences, lost, "silences", "the player's stream (its PulseAudio service came late for the"
                    " recorder too)")
    skips = told(skips, recorder_lost, "skips", "the recorder's stream")
    return others + silences + skips, failed or bool(early_dry)


def told(breaks, lost, kind, whose):
    """The breaks left once those the server's missed cycles account for
    are told: all of them, where there are no more than the cycles and
    they last no longer."""
    if not breaks:
        return breaks
    allowed = sum(lost) + len(breaks) * (RATE // 500)
    heard = sum(abs(at - moved) for moved, at, _ in breaks)
    if len(breaks) <= len(lost) and heard <= allowed:
        print("the server missed %d cycles of %s; the recording's %d %s (%.1f ms) are those cycles"
              % (len(lost), whose, len(breaks), kind, heard * 1000 / RATE))
        return []
    print("the server missed %d cycles of %s (%.1f ms): fewer than the recording's %d %s (%.1f ms)"
          % (len(lost), whose, sum(lost) * 1000 / RATE, len(breaks), kind, heard * 1000 / RATE))
    return breaks


if __name__ == "__main__":
    sys.exit(main())
