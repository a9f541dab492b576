#!/usr/bin/env python3
"""Finds a movie's sound in a recording of a sound server's output.

    compare-tones.py REFERENCE RECORDING

Both are raw signed 16-bit little-endian stereo PCM at 44.1 kHz: REFERENCE
is ffmpeg's decode of the movie's sound (a steady tone on each channel),
RECORDING what the server played while the movie ran, silence around it.

The server mixes, may resample nothing here (same rate and format as the
sink) and may insert silence when a client falls behind, so the comparison
is by what a listener hears rather than sample by sample:

- the loud stretch of the recording lasts as long as the reference, within
  a tenth of a second short (the last fragment still on its way when the
  program closes the device) and half a second long (silences the server
  inserts on a loaded machine);
- on each channel, the tone's frequency holds nearly all of the stretch's
  energy (at least 90 %; a swapped channel or noise falls far below);
- its level is the reference's within 1 dB (the server plays at 100 %, so a
  halved or doubled volume, 6 dB, is far outside).

Exits 0 when all hold, 1 otherwise, printing the figures.
"""
import math
import struct
import sys

RATE = 44100
TONES = (440.0, 660.0)  # left, right
SILENCE = 64  # below this a sample counts as silence (an eighth of full scale is 4096)


def channels(path):
    data = open(path, "rb").read()
    count = len(data) // 4
    samples = struct.unpack("<%dh" % (count * 2), data[: count * 4])
    return samples[0::2], samples[1::2]


def loud_span(left, right):
    loud = [i for i in range(len(left)) if abs(left[i]) > SILENCE or abs(right[i]) > SILENCE]
    if not loud:
        return 0, 0
    return loud[0], loud[-1] + 1


def tone_share(samples, frequency):
    """The share of the samples' energy at the frequency (Goertzel)."""
    n = len(samples)
    if n == 0:
        return 0.0
    coefficient = 2.0 * math.cos(2.0 * math.pi * frequency / RATE)
    s1 = s2 = 0.0
    for x in samples:
        s0 = x + coefficient * s1 - s2
        s2, s1 = s1, s0
    power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
    energy = sum(x * x for x in samples)
    # A pure tone over n samples gives power n/2 times its energy.
    return power / (energy * n / 2.0) if energy > 0 else 0.0


def level_db(samples):
    if not samples:
        return -math.inf
    mean_square = sum(x * x for x in samples) / len(samples)
    return 10.0 * math.log10(mean_square) if mean_square > 0 else -math.inf


def main():
    reference = channels(sys.argv[1])
    recording = channels(sys.argv[2])
    ref_start, ref_end = loud_span(*reference)
    rec_start, rec_end = loud_span(*recording)
    ref_seconds = (ref_end - ref_start) / RATE
    rec_seconds = (rec_end - rec_start) / RATE
    print("reference: %.3f s of sound; recording: %.3f s of sound in %.3f s"
          % (ref_seconds, rec_seconds, len(recording[0]) / RATE))
    ok = ref_seconds > 0 and ref_seconds - 0.1 <= rec_seconds <= ref_seconds + 0.5
    for side, tone, ref, rec in zip(("left", "right"), TONES, reference, recording):
        # Whole periods of the middle of each stretch: the edges hold the
        # encoder's fade-in and the device's last fragment.
        def middle(samples, start, end):
            margin = (end - start) // 8
            return samples[start + margin:end - margin]
        ref_middle = middle(ref, ref_start, ref_end)
        rec_middle = middle(rec, rec_start, rec_end)
        share = tone_share(rec_middle, tone)
        difference = level_db(rec_middle) - level_db(ref_middle)
        print("%s: %.0f Hz holds %.1f %% of the energy; level %+.2f dB against the reference"
              % (side, tone, 100.0 * share, difference))
        ok = ok and share >= 0.9 and abs(difference) <= 1.0
    print("ok" if ok else "FAIL: the recording does not hold the movie's sound")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
