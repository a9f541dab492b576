#!/usr/bin/env python3
"""The resume check of measure-pause.py on small recordings made here:

    measure-pause-test.py SOURCE_DIR

The movie's sound from where play began (its start, or 5.00 s, where a
seek landed), paused 1.41 s into it and resumed a second later, the
pictures showing their number mod 28 as pause-noise-12s.avi's do: the one
of the sound's last moment standing through the pause, then the next five
each with its sound. The check holds where the resume goes on where the
sound stopped, from the start and after the seek; it fails where the resume
skipped 50 ms or played 50 ms again, and where its pictures came 15 ms
before their sound; on PipeWire, whose monitor is no clock of when a
picture's sound is heard, it holds where they came so before the pause as
well, and fails where only the resume put them so. (After a seek it judged the pause as
if play had begun at the movie's start, and found the sound nowhere or in
the wrong place.) Exits 0 when all hold.
"""
import io
import os
import random
import sys
from contextlib import redirect_stdout

sys.dont_write_bytecode = True  # nothing written into the source tree

RATE = 44100
TRACE_WINDOW = 441
PICTURE = RATE * 40 // 1000  # samples a picture lasts at 25 a second
BEGUN = 0.2  # s into the recording: the movie's sound sets in
HEARD = 1.41  # s of it heard before it stopped
PAUSE = 1.5  # s into the recording: the pause, heard 110 ms later
PLAY = 2.6  # s: the resume, heard 50 ms later
RESUMED = 2.65
AFTER = 1.0  # s heard after the resume


def load(source_dir):
    sys.path.insert(0, os.path.join(source_dir, "tests", "player"))
    from measure_recording import pause
    return pause


def movie_sound(seconds):
    """A tone under noise that never goes quiet, as the movie's."""
    noise = random.Random(98)
    return [int(6000 * (1 if (i // 50) % 2 else -1) + noise.randint(-2000, 2000)) for i in range(int(RATE * seconds))]


def sample(seconds):
    return int(round(seconds * RATE))


def level(number):
    return round(number * 7 * 255 / 219)


def play(reference, began, jump, step=0.0, step_after=None):
    """The recording, its trace and the grey levels shown: the movie's
    sound from `began` (s), then from where it stopped and `jump` (s) on.
    Each picture comes `step` (s) after its sound, after the resume
    `step_after` (the same where None)."""
    stopped = sample(began + HEARD)
    went_on = stopped + sample(jump)
    pieces = [(sample(BEGUN), sample(began), sample(HEARD)), (sample(RESUMED), went_on, sample(AFTER))]
    length = sample(RESUMED + AFTER + 0.5)
    samples = [0] * length
    for at, where, count in pieces:
        samples[at:at + count] = reference[where:where + count]
    windows = []
    for at in range(0, length - TRACE_WINDOW, TRACE_WINDOW):
        where = -2
        for start, origin, count in pieces:
            if start <= at and at + TRACE_WINDOW <= start + count:
                where = origin + at - start
        windows.append((at, where, 1.0))
    # Each picture up to the one of the sound's last moment comes with its
    # sound, and that one stands; after the resume each next one comes with
    # its sound.
    stood = stopped // PICTURE
    after = step if step_after is None else step_after
    levels = [(BEGUN + (k * PICTURE - sample(began)) / RATE + step, level(k % 28))
              for k in range(sample(began) // PICTURE + 1, stood + 1)]
    for k in range(1, 6):
        levels.append((RESUMED + ((stood + k) * PICTURE - went_on) / RATE + after, level((stood + k) % 28)))
    return samples, windows, levels


def check(module, reference, began, jump, step=0.0, step_after=None, options=()):
    """Whether the resume check holds, and what it said, with the
    measurement's `options` on its command line."""
    samples, windows, levels = play(reference, began, jump, step, step_after)
    sys.argv[1:] = list(options)
    buckets = {key: 0.0 for key in range(0, 20)}  # the recording's sample 0 at 0 s
    frames = [k * PICTURE for k in range(300)]
    out = io.StringIO()
    with redirect_stdout(out):
        failures = module.check_resume(samples, reference, buckets, windows, levels, frames, PAUSE, PLAY)
    return failures == 0, out.getvalue().strip()


def main():
    module = load(sys.argv[1])
    reference = movie_sound(10.0)
    # name, began, jump, the pictures' step before and after the resume,
    # the measurement's options, whether the check holds
    cases = [
        ("from the start, resumed where it stopped", 0.0, 0.0, 0.0, None, (), True),
        ("after a seek to 5 s, resumed where it stopped", 5.0, 0.0, 0.0, None, (), True),
        ("after a seek, the resume 50 ms on", 5.0, 0.05, 0.0, None, (), False),
        ("after a seek, 50 ms played again", 5.0, -0.05, 0.0, None, (), False),
        ("pictures 15 ms early throughout", 0.0, 0.0, -0.015, None, (), False),
        ("on PipeWire, the step before the pause kept", 0.0, 0.0, -0.015, None, ("--pipewire",), True),
        ("on PipeWire, 15 ms early after the resume only", 0.0, 0.0, 0.0, -0.015, ("--pipewire",), False),
        ("on PipeWire, the resume 50 ms on", 5.0, 0.05, -0.015, None, ("--pipewire",), False),
    ]
    wrong = 0
    for name, began, jump, step, step_after, options, expected in cases:
        try:
            holds, said = check(module, reference, began, jump, step, step_after, options)
        except Exception as e:  # an older check that cannot take the case
            holds, said = None, "raised %r" % e
        ok = holds == expected
        wrong += not ok
        print("%s: %s (%s)%s" % (name, {True: "holds", False: "fails", None: "no answer"}[holds],
                                 said.replace("\n", "; "),
                                 "" if ok else "  <- expected it to %s" % ("hold" if expected else "fail")))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
