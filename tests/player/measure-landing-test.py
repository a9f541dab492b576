#!/usr/bin/env python3
"""The landing check of measure-continuity.py (the first sound after a
click on the bar is the first of the picture shown) on a small recording
made here:

    measure-landing-test.py SOURCE_DIR

The movie's sound from 4.50 s, a click on the bar at 0.45 s into the
recording, and from 0.60 s the sound of picture 225 (9.00 s), whose
picture shows its number mod 28 as pause-noise-12s.avi's do. The check
holds where picture 225 was seen, where the picture on the screen as its
sound began looks as 225 does (141, standing since before the click: the
numbers repeat every 28 pictures) and where the screen was not read while
225 stood; it holds too where the old position's last sound breaks after
the click (that piece is no landing); it fails where 226 was seen first,
the screen read all along (after 141 and 142 too). Exits 0 when all hold.
"""
import io
import os
import random
import sys
import types
from contextlib import redirect_stdout

sys.dont_write_bytecode = True  # nothing written into the source tree

RATE = 44100
WINDOW = 441
PICTURE = RATE * 40 // 1000  # samples a picture lasts at 25 a second
OLD = 198450  # 4.50 s into the movie's sound
KEY = 225 * PICTURE  # 9.00 s
CLICK = 0.45  # s into the recording


def load(source_dir):
    path = os.path.join(source_dir, "tests", "player", "measure-continuity.py")
    # Its file name is no module name: read and run it as one.
    module = types.ModuleType("measure_continuity")
    module.__file__ = path
    sys.modules[module.__name__] = module
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


class Timeline:
    """The recording's sample 0 at 0 s."""

    def sample_at(self, at):
        return int(at * RATE)

    def time_of(self, sample, near):
        return sample / RATE


def movie_sound(seconds):
    """A tone under noise that never goes quiet, as the movie's."""
    noise = random.Random(90)
    return [int(6000 * (1 if (i // 50) % 2 else -1) + noise.randint(-2000, 2000)) for i in range(int(RATE * seconds))]


def recording(reference, pieces, length):
    """Silence, with each (recording sample, movie sample, samples) of the movie's sound in it."""
    samples = [0] * length
    for at, place, count in pieces:
        samples[at:at + count] = reference[place:place + count]
    return samples


def level(number):
    return round(number * 7 * 255 / 219)


def check(module, reference, pieces, shown, blind=None):
    """Whether the landing check holds: `pieces` the sound heard, `shown` the
    grey levels read, (s, number), the first being the one standing at the
    click; `blind` where the screen was not read."""
    samples = recording(reference, pieces, RATE + RATE // 2)
    runs = [[at, place, at + count, 1.0, 1.0] for at, place, count in pieces]
    levels = [(when, level(number)) for when, number in shown]
    frames = [k * PICTURE for k in range(300)]
    failures = []
    extra = {} if blind is None else {"blind": blind}
    out = io.StringIO()
    with redirect_stdout(out):
        module.check_landing(runs, samples, reference, levels, [(CLICK, "seek 75")], Timeline(), frames, failures,
                             **extra)
    return not any(failures), out.getvalue().strip()


def main():
    module = load(sys.argv[1])
    reference = movie_sound(10.0)
    heard = [(0, OLD, 50 * WINDOW), (60 * WINDOW, KEY, 50 * WINDOW)]
    # The old position's sound breaks for 10 ms after the click, then plays
    # on for 20 ms.
    broken = [(0, OLD, 48 * WINDOW), (49 * WINDOW, OLD + 49 * WINDOW, 2 * WINDOW), (60 * WINDOW, KEY, 50 * WINDOW)]
    after_key = [(0.64, 2), (0.68, 3), (0.72, 4)]
    cases = [
        ("225 seen", heard, [(0.0, 24), (0.47, 1)] + after_key, None, True),
        ("226 seen first, read all along", heard, [(0.0, 24)] + after_key, None, False),
        ("141 standing, alike 225", heard, [(0.0, 1)] + after_key, None, True),
        ("141 standing, then 142 and 226", heard, [(0.0, 1), (0.47, 2), (0.68, 3)], None, False),
        ("225 standing while the screen was not read", heard, [(0.0, 24)] + after_key, [(0.40, 0.64)], True),
        ("not read for 30 ms only", heard, [(0.0, 24)] + after_key, [(0.61, 0.64)], False),
        ("the old sound broken after the click", broken, [(0.0, 24), (0.47, 1)] + after_key, None, True),
    ]
    wrong = 0
    for name, pieces, shown, blind, expected in cases:
        try:
            holds, said = check(module, reference, pieces, shown, blind)
        except Exception as e:  # an older check that cannot take the case
            holds, said = None, "raised %r" % e
        ok = holds == expected
        wrong += not ok
        print("%s: %s (%s)%s" % (name, {True: "holds", False: "fails", None: "no answer"}[holds], said,
                                 "" if ok else "  <- expected it to %s" % ("hold" if expected else "fail")))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
