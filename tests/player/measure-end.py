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
"""
import array
import sys

RATE = 44100
WINDOW = 441
QUIET = 300  # the tracer's: a window whose samples all stay below is silent
TOLERANCE = WINDOW * 3 // 2  # the last window may straddle the sound's end
LAST_STRETCH = RATE  # samples before the end heard on without a break


def main():
    arguments = [a for a in sys.argv[1:] if a != "--whole"]
    whole = len(arguments) != len(sys.argv) - 1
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
    for moved, at, where in breaks:
        print("FAIL: the %s breaks: %.1f ms of the recording hold %.1f ms of the movie, after %.3f s of it"
              % ("sound" if whole else "last second", at * 1000 / RATE, moved * 1000 / RATE, where / RATE))
    if failed:
        print("FAIL: the end of the movie's sound was not heard")
    return 1 if failed or breaks else 0


if __name__ == "__main__":
    sys.exit(main())
