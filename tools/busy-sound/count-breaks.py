#!/usr/bin/env python3
"""The breaks in a recording of a movie's sound played once from its start.

    count-breaks.py MONITOR TRACE REFERENCE

MONITOR is the sink's monitor recorded while the movie played (raw signed
16-bit stereo at 44.1 kHz), TRACE what tools/sound-trace made of it and
REFERENCE (ffmpeg's decode of the movie, in the same format: a tone under
noise that goes quiet only where the encoder's delay leaves its first
22 ms quiet). Between the first and the last 10 ms of the movie's sound
found in the recording, counts

- silences of 5 ms or more (the device or the server ran dry) where the
  movie's own sound is not quiet: the first 10 ms found may begin in that
  quiet start, which is the movie's, not a break, and
- skips: the movie's sound going on more than 5 ms further (or back) than
  the recording did, less the silence between.

Prints one line: "breaks N silence TOTAL_MS longest LONGEST_MS skips M
skipped SKIPPED_MS heard HEARD_S", then one line per break ("break AT_S
SILENCE_MS SKIP_MS", AT_S the place in the movie).
"""
import array
import sys

RATE = 44100
WINDOW = 441
QUIET = 256
SHORTEST = RATE * 5 // 1000


def read_left(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples[0::2]


def quiet_in(reference, at, length):
    """The samples of the movie's own sound that are quiet from `at` on:
    where the recording is as quiet, nothing was lost."""
    stretch = reference[max(at, 0):max(at + length, 0)]
    return sum(1 for x in stretch if abs(x) < QUIET)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    left = read_left(sys.argv[1])
    reference = read_left(sys.argv[3])
    placed = []
    for line in open(sys.argv[2]):
        words = line.split()
        if len(words) == 4 and int(words[1]) >= 0:
            placed.append((int(words[0]), int(words[1])))
    if not placed:
        print("breaks - nothing of the movie's sound was found")
        return 1
    start, end = placed[0][0], placed[-1][0] + WINDOW
    silences, quiet = [], 0
    for i in range(start, min(end, len(left))):
        if abs(left[i]) < QUIET:
            quiet += 1
            continue
        if quiet >= SHORTEST:
            silences.append((i - quiet, quiet))
        quiet = 0
    breaks = []  # (recording sample, silence, skip)
    si = 0
    for a, b in zip(placed, placed[1:]):
        silent = 0
        while si < len(silences) and silences[si][0] < b[0]:
            if silences[si][0] >= a[0]:
                silent += silences[si][1] - quiet_in(reference, a[1] + silences[si][0] - a[0], silences[si][1])
            si += 1
        if silent < SHORTEST:
            silent = 0
        skip = (b[1] - a[1]) - (b[0] - a[0] - silent)
        if silent or abs(skip) > SHORTEST:
            breaks.append((a[1] + WINDOW, silent, skip if abs(skip) > SHORTEST else 0))
    # A silence the tracer's windows do not straddle (windows left out as
    # silent) is counted by the loop above where it lies between two placed
    # windows; all do, between the first and the last.
    ms = lambda n: n * 1000.0 / RATE
    dry = [s for _, s, _ in breaks if s]
    skips = [k for _, _, k in breaks if k]
    print("breaks %d silence %.1f longest %.1f skips %d skipped %.1f heard %.1f"
          % (len(breaks), ms(sum(dry)), ms(max(dry, default=0)), len(skips), ms(sum(abs(k) for k in skips)),
             (placed[-1][1] - placed[0][1]) / RATE))
    for place, silent, skip in breaks:
        print("break %.3f %.1f %.1f" % (place / RATE, ms(silent), ms(skip)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
