#!/usr/bin/env python3
"""How long after each command its change was heard, found by content:

    command-times.py EVENTS MONITOR MONITOR_TIMES REFERENCE TRACE

EVENTS holds the commands sent ("NANOSECONDS send TEXT", as sync-probe or
drive-commands.py write them), MONITOR the sink's monitor recorded while
pause-noise-12s.avi (a tone under noise that tells each moment) played,
MONITOR_TIMES when each piece of it arrived (sync-probe record), REFERENCE
ffmpeg's decode of the movie's sound and TRACE what tools/sound-trace made
of the two. The recording is put on the clock and cut into stretches as
tests/player/measure-continuity.py does. Prints one line per command:

    pause   the movie's sound ended          MS after the command
    play    the resumed sound began          MS (and where it went on, against where it stopped)
    volume  the sound's level past halfway from the old level to the new
    seek    the sound of the new place began MS (the old one's end too)
    stop    the movie's sound ended          MS

then any break no command explains (a silence of 5 ms or more, or sound
skipped or heard twice), as measure-continuity.py prints it. The times
are those of 10 ms windows placed in the movie's sound: within 5 ms.
"""
import importlib.util
import os
import statistics
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
player_tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "player")
sys.path.insert(0, player_tests)
from measure_recording import pause, sync  # noqa: E402

found = importlib.util.spec_from_file_location("measure_continuity", os.path.join(player_tests, "measure-continuity.py"))
continuity = importlib.util.module_from_spec(found)
found.loader.exec_module(continuity)

RATE = sync.RATE
WINDOW = continuity.WINDOW


def level_change(windows, start, before_s=0.3, settled_s=(0.6, 1.2)):
    """Milliseconds from recording sample `start` until the sound's level
    was past halfway from the level before it to the level it settled at;
    also the two levels. None where the trace tells neither."""
    old = [gain for at, place, gain in windows if place >= 0 and start - before_s * RATE <= at < start - WINDOW]
    new = [gain for at, place, gain in windows
           if place >= 0 and start + settled_s[0] * RATE <= at < start + settled_s[1] * RATE]
    if not old or not new:
        return None
    old, new = statistics.median(old), statistics.median(new)
    half = (old + new) / 2
    for at, place, gain in windows:
        if at >= start - WINDOW // 2 and place >= 0 and (gain - half) * (new - old) > 0:
            return continuity.ms(at + WINDOW // 2 - start), old, new
    return None


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    events, monitor, times, reference_path, trace = sys.argv[1:]
    recording = sync.read_recording(monitor, times, reference_path)
    if recording is None:
        print("no timeline: the recording cannot be put on the clock")
        return 1
    buckets, samples, reference = recording
    timeline = continuity.Timeline(buckets)
    sends, _ = pause.read_screen(events)
    windows = pause.read_trace(trace)
    runs = [run for run in continuity.stretches(windows) if run[2] - run[0] >= 2 * WINDOW]
    if not runs:
        print("nothing of the movie's sound was found in the recording")
        return 1
    for at, command in sends:
        word = command.split()[0]
        start = timeline.sample_at(at)
        if start is None or word == "quit":
            continue
        if word in ("pause", "stop"):
            tail = continuity.tail_of(runs, samples, reference, start)
            print("%-10s %s" % (command, "no sound was playing" if tail is None else "%.1f ms" % tail))
        elif word == "play":
            # The first stretch that begins after the command: the resume.
            k = next((k for k, run in enumerate(runs) if run[0] + WINDOW >= start and k > 0), None)
            if k is None:
                print("%-10s no sound after it" % command)
                continue
            ended, began = continuity.seam(samples, reference, runs[k - 1], runs[k])
            jump = (runs[k][1] + began - runs[k][0]) - (runs[k - 1][1] + ended - runs[k - 1][0])
            print("%-10s %.1f ms  went on %+.1f ms from where it stopped"
                  % (command, continuity.ms(began - start), continuity.ms(jump)))
        elif word == "volume":
            change = level_change(windows, start)
            print("%-10s %s" % (command, "not heard" if change is None else
                                "%.1f ms  level %.2f -> %.2f" % change))
        elif word == "seek":
            k = continuity.landing_of(runs, start)
            if k is None:
                print("%-10s no new place heard" % command)
                continue
            ended, began = (continuity.seam(samples, reference, runs[k - 1], runs[k]) if k > 0
                            else (start, continuity.quiet_edges(samples, runs[k])[0]))
            print("%-10s %.1f ms  the old sound ended after %.1f ms, landed at %.3f s"
                  % (command, continuity.ms(began - start), continuity.ms(ended - start),
                     (runs[k][1] + began - runs[k][0]) / RATE))
    failures = []
    continuity.check_seams(runs, samples, reference, sends, timeline, failures)
    print("continuity faults: %d" % sum(1 for f in failures if f))
    return 0


if __name__ == "__main__":
    sys.exit(main())
