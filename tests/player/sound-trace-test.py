#!/usr/bin/env python3
"""tools/sound-trace on a recording made here:

    sound-trace-test.py SOUND_TRACE

A movie's sound (a tone under noise, as the pause-noise movies carry)
recorded as a sound server that resamples as it follows its clock hands
it on: shifted by a fraction of a sample that drifts, so that no window
matches perfectly; 20 ms of it skipped at 1 s. Every window is placed
within two samples of where it lies, the skip shows as a jump of its
length, and only the first window and the one after the skip are looked
for beyond their predicted place (searching every window of a two-minute
recording for three seconds around it took minutes and timed the launch
cases out). Exits 0 when all hold.
"""
import array
import math
import os
import random
import subprocess
import sys
import tempfile

RATE = 44100
WINDOW = 441
LEAD_IN = 4410  # silence before the sound, as a stream starts
SKIP_AT = RATE  # the reference sample where the skip begins
SKIP = 882  # 20 ms
DRIFT = 1.00005  # reference samples a recorded sample moves on


def reference_sound(seconds):
    """A tone under noise with the noise's top octave softened, as an MP3
    decode carries it (the encoder leaves out what lies above 16 kHz)."""
    noise = random.Random(7)
    raw = [noise.uniform(-3000, 3000) for _ in range(int(RATE * seconds) + 2)]
    return [int(2000 * math.sin(2 * math.pi * 440 * i / RATE) + 0.25 * raw[i] + 0.5 * raw[i + 1] + 0.25 * raw[i + 2])
            for i in range(int(RATE * seconds))]


def recorded(reference):
    """The recording and, for each of its samples, the reference's place."""
    samples, places = [0] * LEAD_IN, [None] * LEAD_IN
    position = 0.5
    while position < len(reference) - 2:
        if SKIP_AT <= position < SKIP_AT + 1:
            position += SKIP
        i = int(position)
        fraction = position - i
        samples.append(int(reference[i] * (1 - fraction) + reference[i + 1] * fraction))
        places.append(position)
        position += DRIFT
    return samples, places


def stereo_bytes(left):
    out = array.array("h")
    for x in left:
        out.extend((x, x))
    return out.tobytes()


def main():
    reference = reference_sound(2.0)
    recording, places = recorded(reference)
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        paths = [os.path.join(folder, name) for name in ("recording.raw", "reference.raw")]
        for path, sound in zip(paths, (recording, reference)):
            with open(path, "wb") as f:
                f.write(stereo_bytes(sound))
        run = subprocess.run([sys.argv[1]] + paths, capture_output=True, text=True, check=True)
    jumps = 0
    last = None
    for line in run.stdout.splitlines():
        at, placed = (int(word) for word in line.split()[:2])
        if placed == -2:
            continue
        # A window's place is that of its first sample change.
        true = places[at]
        if placed == -1 or true is None or abs(placed - true) > 2:
            faults.append("the window at %d placed at %d, where it lies at %s" % (at, placed, true))
        if last is not None and placed - last[1] - (at - last[0]) > SKIP // 2:
            jumps += 1
        last = (at, placed)
    if jumps != 1:
        faults.append("the skip of 20 ms shows as %d jumps" % jumps)
    told = run.stderr.split()
    searched = int(told[1]) if len(told) > 1 and told[1].isdigit() else None
    if searched is None:
        faults.append("the tool does not tell how many windows it looked for: " + run.stderr.strip())
    elif searched > 2:
        faults.append("%d windows looked for beyond their predicted place, where 2 are (the first, after the skip)"
                      % searched)
    for fault in faults[:10]:
        print("FAIL: " + fault)
    if not faults:
        print("ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
