#!/usr/bin/env python3
"""measure-end.py's --server-log on small traces and server logs made here:

    measure-end-test.py SOURCE_DIR

A 3 s movie's sound heard whole from its start, then with one PipeWire
cycle (1024 samples at 48 kHz) of silence after 1 s. The silence passes
where the server's log says it missed that cycle for the player's node
(its own stream's, or libpulsedsp's); it
fails where the log says nothing, where the log names another node only,
where it lasts longer than the cycles missed, and where the player's own
stream ran dry (UNDERFLOW) before its last second. A skip (the recording
holds more of the movie than its length) passes only where the log says
the recorder's node missed that cycle. A single window the tracer put
seconds away, between two that agree, is not a break.
Exits 0 when all hold.
"""
import array
import os
import subprocess
import sys
import tempfile

RATE = 44100
WINDOW = 441
SECONDS = 3
CYCLE = 1024 * RATE // 48000  # one 21.3 ms cycle in the movie's samples

PLAYER_FORMAT = ("[I][11389.82] mod.protocol-pulse | [  pulse-server.c: 1222 stream_param_changed()] "
                 "[OSS Emulation[zemb-play]] got format:S16LE rate:44100 channels:2\n")
PLAYER_LATE = ("[I][11393.95] pw.node      | [     impl-node.c: 1058 dump_states()] "
               "(OSS Emulation[zemb-play]-52) client too slow! rate:1024/48000 pos:359424 status:triggered\n")
OWN_STREAM_FORMAT = ("[I][11389.82] mod.protocol-pulse | [  pulse-server.c: 1222 stream_param_changed()] "
                     "[Zemb Player] got format:S16LE rate:44100 channels:2\n")
OWN_STREAM_LATE = ("[I][11393.95] pw.node      | [     impl-node.c: 1058 dump_states()] "
                   "(Zemb Player-51) client too slow! rate:1024/48000 pos:359424 status:triggered\n")
RECORDER_LATE = ("[I][11393.95] pw.node      | [     impl-node.c: 1058 dump_states()] "
                 "(parec-43) client too slow! rate:1024/48000 pos:359424 status:triggered\n")


def player_dry(seconds):
    return ("[I][11208.36] mod.protocol-pulse | [        stream.c:  234 stream_send_underflow()] "
            "[OSS Emulation[zemb-play]]: UNDERFLOW channel:0 offset:%d\n" % (int(seconds * RATE) * 4))


def reference_bytes():
    # A sound loud to its last sample, so that its end is where it stops.
    samples = array.array("h", [8000] * (RATE * SECONDS * 2))
    return samples.tobytes()


def trace(silence_at=None, silence=0, skip=0):
    """Windows as sound-trace writes them, the recording's place then the
    movie's: after SILENCE_AT samples of the movie, SILENCE samples of the
    recording hold nothing of it (or SKIP samples of it are not heard)."""
    lines = []
    for movie in range(0, RATE * SECONDS - WINDOW + 1, WINDOW):
        if silence_at is not None and movie >= silence_at + skip:
            shifted = movie - skip
            lines.append("%d %d 1.0000 1.000\n" % (shifted + silence, movie))
        elif silence_at is not None and silence_at <= movie < silence_at + skip:
            continue
        else:
            lines.append("%d %d 1.0000 1.000\n" % (movie, movie))
    return "".join(lines)


def stray(trace_text, index, away):
    """The trace with its window `index` placed `away` samples later in the
    movie, as the tracer now and then misplaces one in a noise."""
    lines = trace_text.splitlines(True)
    words = lines[index].split()
    lines[index] = "%s %d %s %s\n" % (words[0], int(words[1]) + away, words[2], words[3])
    return "".join(lines)


def run(folder, source_dir, trace_text, log_text):
    paths = {}
    for name, text in (("trace.txt", trace_text), ("server.log", log_text)):
        paths[name] = os.path.join(folder, name)
        with open(paths[name], "w") as f:
            f.write(text)
    reference = os.path.join(folder, "reference.raw")
    with open(reference, "wb") as f:
        f.write(reference_bytes())
    result = subprocess.run([sys.executable, os.path.join(source_dir, "tests/player/measure-end.py"), "--whole",
                             "--server-log", paths["server.log"], reference, paths["trace.txt"]],
                            stdout=subprocess.PIPE, universal_newlines=True)
    return result.returncode, result.stdout


def main():
    source_dir = sys.argv[1]
    one_cycle = trace(silence_at=RATE, silence=CYCLE)
    cases = [
        ("heard whole, a quiet log", trace(), PLAYER_FORMAT, 0),
        ("a cycle's silence the server missed for the player", one_cycle, PLAYER_FORMAT + RECORDER_LATE + PLAYER_LATE, 0),
        ("a cycle's silence the server missed for the player's own stream", one_cycle,
         OWN_STREAM_FORMAT + RECORDER_LATE + OWN_STREAM_LATE, 0),
        ("a cycle's silence the log does not name", one_cycle, PLAYER_FORMAT, 1),
        ("a cycle's silence the log names for the recorder only", one_cycle, PLAYER_FORMAT + RECORDER_LATE, 1),
        ("a silence of three cycles for one missed", trace(silence_at=RATE, silence=3 * CYCLE),
         PLAYER_FORMAT + PLAYER_LATE, 1),
        ("the player's stream dry mid-way", one_cycle, PLAYER_FORMAT + PLAYER_LATE + player_dry(1.0), 1),
        ("the player's stream dry at its end", trace(), PLAYER_FORMAT + player_dry(SECONDS - 0.1), 0),
        ("a skip of a cycle the log names for the player only", trace(silence_at=RATE, skip=CYCLE + 2),
         PLAYER_FORMAT + PLAYER_LATE, 1),
        ("a skip of a cycle the server missed for the recorder", trace(silence_at=RATE, skip=CYCLE + 2),
         PLAYER_FORMAT + RECORDER_LATE, 0),
        ("a window the tracer put seconds away", stray(trace(), 100, 2 * RATE), PLAYER_FORMAT, 0),
        ("a silence after which the sound stays moved", trace(silence_at=RATE, silence=2 * RATE), PLAYER_FORMAT, 1),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, trace_text, log_text, expected in cases:
            status, output = run(folder, source_dir, trace_text, log_text)
            verdict = "ok" if status == expected else "WRONG"
            failures += status != expected
            print("%s: %s (exit %d, expected %d)" % (verdict, name, status, expected))
            if status != expected:
                print(output)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
