#!/usr/bin/env python3
"""tools/busy-sound/count-breaks.py on small recordings made here:

    count-breaks-test.py SOURCE_DIR

A movie's sound that starts quiet (an MP3 encoder's delay leaves the first
22 ms under the counter's silence level) recorded whole, the first 10 ms
found beginning in that quiet: no break. The same recording with 8 ms of
the loud sound after it replaced by silence, and with 8 ms cut out: one
break each, of that length. Exits 0 when all hold.
"""
import array
import math
import os
import subprocess
import sys
import tempfile

RATE = 44100
WINDOW = 441
QUIET_START = 972  # samples, as ffmpeg's decode of the busy tone begins


def reference_sound(seconds):
    left = []
    for i in range(int(RATE * seconds)):
        left.append(0 if i < QUIET_START else int(6000 + 4000 * math.sin(2 * math.pi * 440 * i / RATE)))
    return left


def stereo_bytes(left):
    samples = array.array("h")
    for x in left:
        samples.extend((x, x))
    return samples.tobytes()


def trace_of(recording_offset, placed):
    """Lines as sound-trace writes them: recording sample, movie sample."""
    return "".join("%d %d 1.0000 1.000\n" % (recording_offset + r, m) for r, m in placed)


def count(folder, name, recording, trace, reference):
    paths = [os.path.join(folder, name + suffix) for suffix in (".raw", ".txt", "-reference.raw")]
    with open(paths[0], "wb") as f:
        f.write(stereo_bytes(recording))
    with open(paths[1], "w") as f:
        f.write(trace)
    with open(paths[2], "wb") as f:
        f.write(stereo_bytes(reference))
    script = os.path.join(sys.argv[1], "tools", "busy-sound", "count-breaks.py")
    out = subprocess.run([sys.executable, script] + paths, capture_output=True, text=True, check=True).stdout
    return out.splitlines()[0].split()


def main():
    reference = reference_sound(0.5)
    lead_in = [0] * 6615  # the stream's 150 ms of silence
    first = 691  # the first 10 ms found begin 281 samples before the loud sound
    placed = [(first + k * WINDOW, first + k * WINDOW) for k in range(30)]
    failures = []

    whole = lead_in + reference
    words = count(folder, "whole", whole, trace_of(len(lead_in), placed), reference)
    if words[1] != "0":
        failures.append("the movie's own quiet start counted as a break: " + " ".join(words))

    gap = 353  # 8 ms
    at = first + 3 * WINDOW + 100
    dry = list(whole)
    dry[len(lead_in) + at:len(lead_in) + at + gap] = [0] * gap
    dry_placed = [p for p in placed if not (at - WINDOW < p[0] < at + gap)]
    words = count(folder, "dry", dry, trace_of(len(lead_in), dry_placed), reference)
    if words[1] != "1" or abs(float(words[5]) - 8.0) > 0.1:
        failures.append("8 ms of the sound replaced by silence: " + " ".join(words))

    cut = whole[:len(lead_in) + at] + whole[len(lead_in) + at + gap:]
    cut_placed = [(r if r < at else r - gap, m) for r, m in placed if not (at - WINDOW < r < at + gap)]
    words = count(folder, "cut", cut, trace_of(len(lead_in), cut_placed), reference)
    if words[1] != "1" or words[3] != "0.0" or abs(float(words[9]) - 8.0) > 0.1:
        failures.append("8 ms of the sound skipped: " + " ".join(words))

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as folder:
        sys.exit(main())
