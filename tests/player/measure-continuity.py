#!/usr/bin/env python3
"""Whether the whole of a movie's sound was heard, once, through what a user
does with it: volume changes, a drag of the volume control, a pause and its
resume, a click on the bar and the stop.

    measure-continuity.py [--loaded] SCREEN MONITOR MONITOR_TIMES REFERENCE TRACE FRAMES

The files are those of launch-sync-test.sh with pause-noise-12s.avi (or
.mp4), whose sound is a steady tone under noise that tells each moment of
it from every other and whose pictures show their number, and TRACE is what
tools/sound-trace made of the recording and ffmpeg's decode of the movie:
where each 10 ms of the recording lies in the movie's sound, and at which
volume. FRAMES lists the time of each of the movie's pictures as ffprobe
gives them, in order, one a line: where ffmpeg puts a picture against its
decode of the sound is where the picture belongs (with the file's own
offsets, such as an empty chunk in a picture's slot, and the encoder's
delay). The recording is then cut into stretches that each play the movie
on without a break. Fails (exit 1) where

- a stretch ends or begins otherwise than a pause, its resume, the click on
  the bar or the stop explains: sound skipped or heard twice over 5 ms, or
  5 ms of silence while the movie plays;
- the resume does not go on where the sound stopped (within 5 ms);
- the sound after the click on the bar does not begin with the first sample
  of the picture it shows (within 5 ms), or that picture does not come with
  its sound (the picture on the screen as that sound began, or one of the
  first shown after the click; a picture that looks as the one there did
  counts as it, the numbers repeating every 28 pictures, and so does one
  that may have come and gone while the probe, waiting for the processor,
  did not read the screen);
- the sound goes on more than 150 ms after a pause, the click or the stop;
- a volume change (the last of the drag too) is heard later than 150 ms
  after it was made;
- the pictures are not in step with the sound heard: the median of each
  stretch over 10 ms, or a picture over 40 ms, off it; or no stretch had
  pictures enough to tell (the screen was not read).

With --loaded (the machine busy on twice its cores) the sound may go on
400 ms after a pause or the click (not the stop: the player drops what
its device holds there, whatever the load), and a volume change may be
heard 400 ms after it was made (the player keeps 250 ms of sound in the
device there, so that it does not run dry; 150 ms beyond what it kept
where it kept more, under the heaviest load: ZEMB_WRITER_FILL_MS), single pictures are
not held to a bound (the X server, and the probe reading it, wait for the
processor as much as the player), and the median of a stretch may be 50
ms off (measured here: within 10 ms in 6 runs of 6 since the sound clock
holds the OSS library's delay near the queue; before, 20 to 76 ms in a
third of the stretches after volume changes, the library's delay drifting
off the server on both sinks); all else holds as on an idle machine.

Exits 77 where the recording gives no timeline.
"""
import os
import statistics
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure_recording import pause, sync  # noqa: E402

RATE = sync.RATE
WINDOW = 441
QUIET = 256
SILENCE_RUN = RATE * 5 // 1000
QUIET_EDGE = RATE // 1000
LARGEST_JUMP = RATE * 5 // 1000
LONGEST_TAIL_MS = 150.0
# The stop drops what the device holds: heard within this on any machine.
LONGEST_STOP_MS = 150.0
LONGEST_VOLUME_MS = 150.0
LARGEST_MEDIAN_MS = 10.0
LARGEST_OFF_MS = 40.0
ENDING = ("pause", "seek", "stop")
PICTURE_S = 0.04  # a picture's time in the movies measured
ELSEWHERE = RATE // 10  # a seek lands this far or more from where the sound stood


def ms(samples):
    return samples * 1000.0 / RATE


def read_frames(path):
    """Each picture's place in the decode of the sound, in samples."""
    return [round(float(line.split(",")[0]) * RATE) for line in open(path) if line.strip()]


def stretches(windows):
    """Runs of windows placed one after another in the movie's sound, each
    [first recording sample, reference sample there, recording sample past
    the end, volume heard at the start, volume heard at the end]."""
    runs = []
    for at, place, gain in windows:
        if place < 0:
            continue
        if runs and runs[-1][2] == at and abs((at - runs[-1][0]) - (place - runs[-1][1])) <= 2:
            runs[-1][2] = at + WINDOW
            runs[-1][4] = gain
        else:
            runs.append([at, place, at + WINDOW, gain, gain])
    return runs


def quiet_edges(samples, run):
    """Where the run's sound begins and ends in the recording (its windows
    lie on a grid of their own) where silence lies around it: the end of
    the last stretch of quiet (1 ms or more, which the tone never has)
    before its first whole window, and the start of the first one after
    its last."""
    def quiet_before(at, limit):
        quiet = 0
        while at > limit:
            quiet = quiet + 1 if abs(samples[at - 1]) < QUIET else 0
            if quiet >= QUIET_EDGE:
                return at - 1 + quiet
            at -= 1
        return limit

    def quiet_after(at, limit):
        quiet = 0
        while at < limit:
            quiet = quiet + 1 if abs(samples[at]) < QUIET else 0
            if quiet >= QUIET_EDGE:
                return at + 1 - quiet
            at += 1
        return limit

    began = quiet_before(run[0] + WINDOW, max(run[0] - WINDOW, 0))
    ended = quiet_after(run[2] - WINDOW, min(run[2] + WINDOW, len(samples)))
    return began, ended


def misfit(samples, reference, run, gain, at):
    """How far recording sample `at` is from the run's sound there."""
    place = run[1] + at - run[0]
    expected = gain * reference[place] if 0 <= place < len(reference) else 0.0
    return abs(samples[at] - expected)


def best_cut(costs_before, costs_after):
    """The cut that makes the first costs before it and the second after it
    smallest: an index into the lists."""
    total = sum(costs_after)
    best, best_at, running = total, 0, total
    for k in range(len(costs_before)):
        running += costs_before[k] - costs_after[k]
        if running < best:
            best, best_at = running, k + 1
    return best_at


def seam(samples, reference, before, after):
    """Where the sound of `before` ends and that of `after` begins in the
    recording, to the sample: each fits the recording up to its edge, and
    what lies between is quiet. Where two stretches meet without silence
    between them (the old sound of a click on the bar runs on into the
    new), no quiet tells the edge; their fit does."""
    _, ended = quiet_edges(samples, before)
    began, _ = quiet_edges(samples, after)
    lo, hi = before[2] - WINDOW, min(before[2] + WINDOW, len(samples))
    if ended >= hi - 1 or began <= after[0] - WINDOW:
        span = range(lo, hi)
        old = [misfit(samples, reference, before, before[4], i) for i in span]
        rest = [min(misfit(samples, reference, after, after[3], i), abs(samples[i])) for i in span]
        ended = lo + best_cut(old, rest)
        lo, hi = max(after[0] - WINDOW, 0), after[0] + WINDOW
        span = range(lo, hi)
        rest = [min(misfit(samples, reference, before, before[4], i), abs(samples[i])) for i in span]
        new = [misfit(samples, reference, after, after[3], i) for i in span]
        began = max(lo + best_cut(rest, new), ended)
    return ended, began


def silences(samples, start, end):
    """Silences of 5 ms or more within [start, end): (first sample, length)."""
    found, quiet = [], 0
    for i in range(start, end):
        if abs(samples[i]) < QUIET:
            quiet += 1
        else:
            if quiet >= SILENCE_RUN:
                found.append((i - quiet, quiet))
            quiet = 0
    if quiet >= SILENCE_RUN:
        found.append((end - quiet, quiet))
    return found


class Timeline:
    def __init__(self, buckets):
        self.buckets = buckets

    def sample_at(self, at):
        zero = sync.zero_near(self.buckets, at)
        return None if zero is None else int((at - zero) * RATE)

    def time_of(self, sample, near):
        zero = sync.zero_near(self.buckets, near)
        return None if zero is None else zero + sample / RATE


def reference_at(runs, sample):
    """Where the sound heard at a recording sample lies in the movie's, or None."""
    for start, place, end, _, _ in runs:
        if start <= sample < end:
            return place + sample - start
    return None


def read_pictures(path):
    """Each grey level seen on the screen: (when it appeared, level), taken
    halfway between the read that saw it and the read before, which did not."""
    pictures = []
    for line in open(path):
        words = line.split()
        if len(words) >= 4 and words[1] == "pixel":
            pictures.append(((int(words[0]) + int(words[3])) / 2 / sync.NS, int(words[2])))
    return pictures


def number_of(level):
    return round(level / pause.NUMBER_STEP) % pause.NUMBERS


def picture_near(frames, number, reference):
    """The picture of that number (mod 28) whose place lies nearest to
    `reference` in the decode: its index and place."""
    candidates = [(k, place) for k, place in enumerate(frames) if k % pause.NUMBERS == number]
    return min(candidates, key=lambda found: abs(found[1] - reference))


def check_seams(runs, samples, reference, sends, timeline, failures):
    """Every break between two stretches, explained by a command or not."""
    resumes = []
    for before, after in zip(runs, runs[1:]):
        stopped_end, began = seam(samples, reference, before, after)
        stopped_ref = before[1] + stopped_end - before[0]
        began_ref = after[1] + began - after[0]
        when = timeline.time_of(stopped_end, sends[0][0] if sends else 0)
        # The command that explains the break: the last one before it.
        cause = None
        for at, command in sends:
            if when is not None and at <= when + 0.01:
                cause = (at, command)
        word = cause[1].split()[0] if cause else "nothing"
        jump = began_ref - stopped_ref
        gap = began - stopped_end
        where = "%.2f s into the recording" % (stopped_end / RATE)
        if word == "pause":
            resumes.append((cause, jump))
            bad = abs(jump) > LARGEST_JUMP
            print("resume after the pause at %s: the sound went on %+.1f ms from where it stopped%s"
                  % (where, ms(jump), "  <- skipped or heard twice" if bad else ""))
            failures.append(bad)
        elif word == "seek":
            print("click on the bar at %s: the sound went from %.3f s to %.3f s of the movie"
                  % (where, stopped_ref / RATE, began_ref / RATE))
        else:
            kind = "silence of %.1f ms" % ms(gap) if gap >= SILENCE_RUN else "no silence"
            print("FAIL: the sound broke at %s after \"%s\": %s, %+.1f ms of the movie's sound %s"
                  % (where, cause[1] if cause else "nothing", kind, ms(jump),
                     "skipped" if jump > 0 else "heard twice"))
            failures.append(True)
    edges = [quiet_edges(samples, runs[0])[0]]
    for before, after in zip(runs, runs[1:]):
        edges.extend(seam(samples, reference, before, after))
    edges.append(quiet_edges(samples, runs[-1])[1])
    for began, ended in zip(edges[0::2], edges[1::2]):
        for first, length in silences(samples, began, ended):
            print("FAIL: %.1f ms of silence %.2f s into the recording while the movie played" % (ms(length), first / RATE))
            failures.append(True)
    return resumes


def check_tails(samples, sends, timeline, failures):
    """The movie's sound ends within 80 ms of a pause, a click on the bar or
    the stop (the click's new sound may follow at once: the old one is
    told from it by where it lies in the movie)."""
    for at, command in sends:
        word = command.split()[0]
        if word not in ENDING:
            continue
        start = timeline.sample_at(at)
        if start is None:
            continue
        yield word, at, start


def tail_of(runs, samples, reference, start):
    """Milliseconds from recording sample `start` to where the stretch
    playing then ended; None where none played."""
    for k, run in enumerate(runs):
        if run[0] <= start < run[2] + WINDOW:
            if k + 1 < len(runs):
                end, _ = seam(samples, reference, run, runs[k + 1])
            else:
                _, end = quiet_edges(samples, run)
            return ms(end - start)
    return None


def heard_volume(windows, timeline, at, percent):
    """Milliseconds after `at` until the sound is heard at `percent`."""
    start = timeline.sample_at(at)
    if start is None:
        return None
    target = percent / 100.0
    for sample, place, gain in windows:
        if sample >= start and place >= 0 and abs(gain - target) <= 0.04:
            return ms(sample + WINDOW - start)
    return None


def check_volumes(windows, sends, timeline, failures):
    volumes = [(at, int(command.split()[1])) for at, command in sends if command.startswith("volume")]
    for k, (at, percent) in enumerate(volumes):
        following = volumes[k + 1][0] if k + 1 < len(volumes) else None
        if following is not None and following - at < 0.15:
            continue  # within the drag: only its last change must be heard in time
        heard = heard_volume(windows, timeline, at, percent)
        late = heard is None or heard > LONGEST_VOLUME_MS
        print("volume %d heard %s after the command%s"
              % (percent, "never" if heard is None else "%.1f ms" % heard, "  <- too late" if late else ""))
        failures.append(late)


def check_pictures(runs, levels, sends, timeline, frames, failures):
    """Each picture against the sound heard as it appeared, per stretch
    between commands."""
    phases = [0.0] + [at for at, _ in sends] + [float("inf")]
    measured = 0
    for begin, end in zip(phases, phases[1:]):
        offsets = []
        for when, level in levels:
            # Pictures shown within 300 ms of a command may still be its.
            if not (begin + 0.3 <= when < end):
                continue
            sample = timeline.sample_at(when)
            heard = None if sample is None else reference_at(runs, sample)
            if heard is None:
                continue
            _, place = picture_near(frames, number_of(level), heard)
            offsets.append(ms(heard - place))
        if len(offsets) < 5:
            continue
        measured += 1
        median = statistics.median(offsets)
        bad = abs(median) > LARGEST_MEDIAN_MS or max(abs(o) for o in offsets) > LARGEST_OFF_MS
        label = next((c for a, c in sends if a == begin), "open")
        print("after %-12s %3d pictures: sound %+.1f ms from the picture (median), %+.1f .. %+.1f%s"
              % (label, len(offsets), median, min(offsets), max(offsets), "  <- out of step" if bad else ""))
        failures.append(bad)
    if measured == 0:
        print("FAIL: no picture was measured against the sound (%d read from the screen)" % len(levels))
        failures.append(True)


def read_blind(path):
    """Where the screen was not read for longer than a picture lasts, each
    (last read before, read that saw a change), in seconds: the probe waits
    for the processor too, and a picture shown only then went unseen. (A
    stretch after which the screen showed what it showed before hid no
    picture but one that looks alike.)"""
    blind = []
    for line in open(path):
        words = line.split()
        if len(words) >= 4 and words[1] == "pixel":
            seen, before = int(words[0]) / sync.NS, int(words[3]) / sync.NS
            if seen - before > PICTURE_S:
                blind.append((before, seen))
    return blind


def shown_after(levels, at, heard_at, blind=(), count=3):
    """What may have been on the screen first after `at`, as (picture number,
    how it was seen): the picture on the screen as the landing sound began
    (at `heard_at`; the numbers repeat every 28 pictures, so a picture of
    the old position may look as the landing one does), the first pictures
    shown after `at`, and before each the pictures that could have come and
    gone while the screen was not read."""
    on_screen = [level for when, level in levels if when <= heard_at][-1:] if heard_at is not None else []
    candidates = [(number_of(level), "on the screen as its sound began") for level in on_screen]
    for when, level in [(when, level) for when, level in levels if when > at][:count]:
        number = number_of(level)
        for before, seen in blind:
            if seen == when:
                unseen = int((seen - max(before, at)) / PICTURE_S)
                candidates += [((number - k) % pause.NUMBERS, "not read for %.0f ms" % ((seen - before) * 1000))
                               for k in range(1, unseen + 1)]
        candidates.append((number, "shown first"))
    return candidates


def landing_of(runs, start):
    """The first stretch from recording sample `start` on that lies
    elsewhere in the movie than the sound before it: the old position's last
    sound may still play, and a break in it starts a stretch of its own."""
    for k, run in enumerate(runs):
        if run[0] < start:
            continue
        if k == 0 or abs(run[1] - (runs[k - 1][1] + runs[k - 1][2] - runs[k - 1][0])) > ELSEWHERE:
            return k
    return None


def check_landing(runs, samples, reference, levels, sends, timeline, frames, failures, blind=()):
    """The first sound after a click on the bar is the first of the picture
    it shows."""
    for at, command in sends:
        if not command.startswith("seek"):
            continue
        start = timeline.sample_at(at)
        k = None if start is None else landing_of(runs, start)
        if k is None or not [level for when, level in levels if when > at]:
            print("FAIL: nothing was heard or seen after \"%s\"" % command)
            failures.append(True)
            continue
        landing = runs[k]
        began = seam(samples, reference, runs[k - 1], landing)[1] if k > 0 else quiet_edges(samples, landing)[0]
        began_ref = landing[1] + began - landing[0]
        shown = shown_after(levels, at, timeline.time_of(began, at), blind)
        # The picture whose place lies nearest to where the sound begins,
        # among those that may have been on the screen first.
        (picture, place), how = min(((picture_near(frames, number, began_ref), how) for number, how in shown),
                                    key=lambda found: abs(found[0][1] - began_ref))
        off = began_ref - place
        bad = abs(off) > LARGEST_JUMP
        print("%s: the first sound heard is %+.1f ms from the start of picture %d, %s%s"
              % (command, ms(off), picture, how, "  <- not its first sample" if bad else ""))
        failures.append(bad)


def main():
    global LONGEST_TAIL_MS, LARGEST_OFF_MS, LARGEST_MEDIAN_MS, LONGEST_VOLUME_MS
    arguments = sys.argv[1:]
    if arguments and arguments[0] == "--loaded":
        arguments = arguments[1:]
        busy_ms = sync.busy_command_ms()
        LONGEST_TAIL_MS, LARGEST_OFF_MS, LARGEST_MEDIAN_MS, LONGEST_VOLUME_MS = busy_ms, float("inf"), 50.0, busy_ms
    if len(arguments) != 6:
        print(__doc__)
        return 2
    screen, monitor, times, reference, trace, frame_list = arguments
    frames = read_frames(frame_list)
    recording = sync.read_recording(monitor, times, reference)
    if recording is None:
        print("skip: the recording has no timeline")
        return 77
    buckets, samples, reference = recording
    timeline = Timeline(buckets)
    sends, levels = pause.read_screen(screen)
    windows = pause.read_trace(trace)
    runs = [run for run in stretches(windows) if run[2] - run[0] >= 2 * WINDOW]
    if not runs:
        print("FAIL: nothing of the movie's sound was found in the recording")
        return 1
    failures = []
    print("%d stretches of the movie's sound: %s" % (len(runs), ", ".join(
        "%.2f-%.2f s" % ((run[1]) / RATE, (run[1] + run[2] - run[0]) / RATE) for run in runs)))
    check_seams(runs, samples, reference, sends, timeline, failures)
    for word, at, start in check_tails(samples, sends, timeline, failures):
        tail = tail_of(runs, samples, reference, start)
        if tail is None:
            print("FAIL: no sound was playing at the %s" % word)
            failures.append(True)
            continue
        long = tail > (LONGEST_STOP_MS if word == "stop" else LONGEST_TAIL_MS)
        print("%-5s sound heard %.1f ms after the command%s" % (word, tail, "  <- too long" if long else ""))
        failures.append(long)
    check_volumes(windows, sends, timeline, failures)
    check_landing(runs, samples, reference, levels, sends, timeline, frames, failures, read_blind(screen))
    check_pictures(runs, read_pictures(screen), sends, timeline, frames, failures)
    return 1 if any(failures) else 0


if __name__ == "__main__":
    sys.exit(main())
