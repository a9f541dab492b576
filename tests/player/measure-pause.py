#!/usr/bin/env python3
"""How a pause, its resume and a stop of pause-noise-12s.avi (or .mp4) are
heard and seen.

    measure-pause.py [--busy] [--pipewire] SCREEN MONITOR MONITOR_TIMES REFERENCE FRAMES TRACE

The files are those of launch-sync-test.sh (see measure-sync.py, whose
timeline of the recording this uses): sync-probe watch's log of the
window's grey level and the commands sent, the sink's monitor and when
each piece of it arrived, all on the monotonic clock, and ffmpeg's decode
of the movie's sound, FRAMES the time of each of the movie's pictures as
ffprobe gives them, in order, one a line (where ffmpeg puts a picture
against its decode of the sound is where it belongs), and TRACE what
tools/sound-trace made of the recording and the decode: where each 10 ms
of the recording lies in the movie's sound. The place of the sound heard
before a pause is taken from it, wherever the movie was started or sought
to (a pause after a seek is judged from where the seek landed), and
found to the sample in the decode from there.

The movie's tone never goes quiet, so its sound has stopped where 5 ms of
quiet begin. Over the tone lies noise, which tells each moment of the sound
from every other: the last 20 ms heard before the pause and the first 20 ms
after the resume are found in the decode, and the resume must go on from
where the sound stopped, neither skipping nor repeating more than 10 ms.
Its pictures show their number (luma 16 + 7 (n mod 28)).
Prints, for the pause and the stop, how long after the command the sound
was still heard; for the resume, how long after the command its sound was
heard and where it went on; the picture that stood at the pause against
the picture of the moment the sound stopped; the steps between the numbers
of the picture that stood and the first five shown after the resume; and
how far the first of them came from its sound. Exits 1 when the sound went
on for more than 150 ms after either command, the resume was heard more
than 150 ms after its command or skipped or repeated more than 10 ms, the
picture that stood was not the one of the sound's last moment (the picture
stopped before the sound, or ran on after it), a step was not 1 (a picture
passed over or standing again), or the first picture after the resume came
more than 10 ms from its sound (with --pipewire: more than 10 ms off the
step the pictures kept before the pause, see through_pipewire()); 77
where the recording gives no timeline.
With --busy (the sound writer found the machine busy and kept 250 ms or more
of sound in the device, as a busy machine needs) the bounds are 400 ms for
the pause and the resume (the stop keeps its 150 ms: the player drops what
its device holds there, whatever the load; 150 ms beyond the writer's fill where it kept more, under
the heaviest load: ZEMB_WRITER_FILL_MS), a step of 10, a picture that stood within 10 of the sound's,
and 100 ms between the first picture and its sound.
"""
import array
import importlib.util
import math
import operator
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location("measure_sync", os.path.join(here, "measure-sync.py"))
sync = importlib.util.module_from_spec(found)
found.loader.exec_module(sync)

RATE = sync.RATE
QUIET = 1024  # an eighth of the tone's level
QUIET_RUN = RATE * 5 // 1000
LONGEST_MS = 150.0
BUSY_LONGEST_MS = sync.busy_command_ms()
NUMBER_STEP = 7 * 255 / 219  # one number's step of the grey level on screen
NUMBERS = 28
LARGEST_STEP = 1
BUSY_LARGEST_STEP = 10  # pictures: 400 ms
FPS = 25
FRAME_MS = 1000.0 / FPS
# The first picture after the resume against its sound, either way.
NEAREST_MS = 10.0
BUSY_NEAREST_MS = 100.0
WINDOW = RATE * 20 // 1000  # samples of sound placed in the decode
TRACE_WINDOW = 441  # samples of each window of tools/sound-trace
SEARCH = RATE * 150 // 1000  # how far from where it is looked for
LARGEST_JUMP_MS = 10.0


def read_screen(path):
    """The commands sent and the grey levels shown, each (seconds, value)."""
    sends, levels = [], []
    for line in open(path):
        words = line.split()
        if len(words) < 3:
            continue
        at = int(words[0]) / sync.NS
        if words[1] == "send":
            sends.append((at, " ".join(words[2:])))
        elif words[1] == "pixel":
            levels.append((at, int(words[2])))
    return sends, levels


def index_at(samples, buckets, at):
    """The sample of the recording heard at `at`; None where the recording
    has no timeline."""
    zero = sync.zero_near(buckets, at)
    if zero is None:
        return None
    index = int((at - zero) * RATE)
    return index if 0 <= index < len(samples) else None


def stopped_at(samples, buckets, at):
    """The sample where the sound stopped after `at`; None when the sound
    was not playing then or the recording has no timeline there."""
    start = index_at(samples, buckets, at)
    if start is None or start <= QUIET_RUN:
        return None
    if all(abs(s) < QUIET for s in samples[start - QUIET_RUN:start]):
        return None  # quiet before the command: nothing to stop
    quiet = 0
    for i in range(start, len(samples)):
        quiet = quiet + 1 if abs(samples[i]) < QUIET else 0
        if quiet >= QUIET_RUN:
            return i - quiet + 1
    return None


def heard_after(samples, buckets, at):
    """Milliseconds from `at` until the sound stopped; None when the sound
    was not playing then or the recording has no timeline there."""
    stop = stopped_at(samples, buckets, at)
    if stop is None:
        return None
    return (stop / RATE + sync.zero_near(buckets, at) - at) * 1000


def sounded_from(samples, first):
    """The first sample from `first` on where sound is heard, or None."""
    for i in range(first, len(samples)):
        if abs(samples[i]) >= QUIET:
            return i
    return None


def changes(samples):
    """The sound's change from sample to sample: in it the tone all but
    vanishes (440 Hz changes little in a sample) and the noise, which tells
    one moment from another, remains."""
    return array.array("i", map(operator.sub, samples[1:], samples[:-1]))


def place(stretch, reference, around, span=SEARCH):
    """Where in the reference the stretch (of changes) lies best, looked for
    within `span` samples of `around`; None when it matches nowhere."""
    best, best_at = 0.0, None
    length = len(stretch)
    for k in range(max(around - span, 0), min(around + span, len(reference) - length) + 1):
        part = reference[k:k + length]
        energy = sum(map(operator.mul, part, part))
        if energy:
            score = sum(map(operator.mul, stretch, part)) / math.sqrt(energy)
            if score > best:
                best, best_at = score, k
    return best_at


def read_trace(path):
    """The windows: (recording sample, reference sample or -1 nowhere, -2 silent, gain)."""
    windows = []
    for line in open(path):
        words = line.split()
        if len(words) == 4:
            windows.append((int(words[0]), int(words[1]), float(words[2])))
    return windows


def offset_before(windows, stop):
    """Where the recording stood in the decode just before `stop` (the
    decode's sample less the recording's) as the trace placed its last
    window there: wherever the movie was started or sought to. None where
    it placed none within the last half second."""
    placed = [(at, where) for at, where, _ in windows
              if where >= 0 and stop - RATE // 2 <= at and at + TRACE_WINDOW <= stop]
    if not placed:
        return None
    at, where = placed[-1]
    return where - at


def resumed_places(samples, reference, buckets, windows, pause_at, play_at):
    """Where the sound stopped at the pause and went on at the resume, as
    places in the decode, and the recording's sample where it went on;
    None where the recording does not tell."""
    recorded, decoded = changes(samples), changes(reference)
    stop = stopped_at(samples, buckets, pause_at)
    resume_from = index_at(samples, buckets, play_at)
    if stop is None or resume_from is None or stop < WINDOW:
        return None
    resume = sounded_from(samples, resume_from)
    offset = offset_before(windows, stop)
    if resume is None or offset is None:
        return None
    # The trace places each window to the sample; a window's width covers
    # where the stretch before the stop lies against it.
    stopped = place(recorded[stop - WINDOW:stop], decoded, stop - WINDOW + offset, TRACE_WINDOW)
    if stopped is None:
        return None
    stopped += WINDOW
    went_on = place(recorded[resume:resume + WINDOW], decoded, stopped)
    if went_on is None:
        return None
    return stop, stopped, went_on, resume


def picture_of(frames, number, near):
    """The movie's picture showing `number` (mod 28) whose time lies
    nearest the decode's sample `near`; None where the movie has none."""
    return min((k for k in range(len(frames)) if k % NUMBERS == number),
               key=lambda k: abs(frames[k] - near), default=None)


def pictures_offset_before(levels, frames, zero, stop, stopped, at):
    """How far the pictures shown in the second before the pause came from
    their sound (ms, the median; negative: before it), where the sound ran
    on unbroken up to the stop; None where fewer than three were shown."""
    offsets = []
    for when, level in levels:
        if not at - 1.0 <= when < at:
            continue
        heard = stopped - int((at - when) * RATE)
        picture = picture_of(frames, round(level / NUMBER_STEP) % NUMBERS, heard)
        if picture is None or frames[picture] > stopped:
            continue
        offsets.append((when - (zero + (stop + frames[picture] - stopped) / RATE)) * 1000)
    return sorted(offsets)[len(offsets) // 2] if len(offsets) >= 3 else None


def shown_after(levels, at, count=5):
    """The numbers (mod 28) of the picture standing at `at` and of the
    first `count` shown after it, each with when it appeared."""
    before = [(when, level) for when, level in levels if when < at]
    after = [(when, level) for when, level in levels if when >= at][:count]
    if not before:
        return []
    return [(when, round(level / NUMBER_STEP) % NUMBERS) for when, level in [before[-1]] + after]


def through_pipewire():
    """--pipewire: the recording is of PipeWire's null sink, whose monitor
    is no clock of when a picture's sound is heard (see measure-sync.py,
    which measures no step there): the pictures before the pause came
    7-25 ms before their sound by it, mpv's 7-9 on the same server, where
    on PulseAudio both came within 2 ms. There the first picture after the
    resume is judged against the step the pictures kept with the sound in
    the second before the pause: a resume keeps that step."""
    return "--pipewire" in sys.argv[1:]


def arguments():
    """The command line's files; a leading --busy or --pipewire is taken
    off (see busy() and through_pipewire())."""
    return [a for a in sys.argv[1:] if a not in ("--busy", "--pipewire")]


def read_arguments(doc, count=4):
    """The screen log and the recording the command line names (its first
    four files of `count`); the recording is None, with the exit code,
    where the arguments or the recording give nothing to measure."""
    if len(arguments()) != count:
        print(doc)
        return None, None, 2
    screen, monitor, times, decode = arguments()[:4]
    recording = sync.read_recording(monitor, times, decode)
    if recording is None:
        print("skip: the recording has no timeline")
        return screen, None, 77
    return screen, recording, 0


def read_frames(path):
    """Each picture's place in the decode of the sound, in samples, from
    ffprobe's times of the pictures, one a line."""
    return [round(float(line.split(",")[0]) * RATE) for line in open(path) if line.strip()]


def busy():
    """--busy: the sound writer found the machine busy and kept more sound in
    the device (250 ms, up to 500 under the heaviest load), as a busy machine needs; the sound may then
    go on as long as that after a command, and a picture due while the
    player waited for the processor may be passed over."""
    return "--busy" in sys.argv[1:]


def check_resume(samples, reference, buckets, windows, levels, frames, paused_at, at):
    """The resume's checks (see the module's text): the number of failures."""
    failures = 0
    places = resumed_places(samples, reference, buckets, windows, paused_at, at)
    if places is None:
        print("FAIL: the resumed sound was not found in the movie's")
        return 1
    stop, stopped, went_on, resume = places
    jump = (went_on - stopped) * 1000 / RATE
    bad = abs(jump) > LARGEST_JUMP_MS
    print("resume: the sound went on %+.1f ms from where it stopped%s"
          % (jump, "  <- skipped or heard twice" if bad else ""))
    failures += bad
    zero = sync.zero_near(buckets, at)
    heard = (zero + resume / RATE - at) * 1000
    late = heard > (BUSY_LONGEST_MS if busy() else LONGEST_MS)
    print("resume: its sound heard %.1f ms after the command%s" % (heard, "  <- too late" if late else ""))
    failures += late
    shown = shown_after(levels, at)
    if len(shown) < 2:
        print("FAIL: no picture was shown after the resume")
        return failures + 1
    # The picture that stood, against the sound's last moment before the
    # pause: that moment falls in its time (the measurement's own step,
    # a few milliseconds, allowed either way). Each picture's time is
    # ffprobe's (the file's own offsets among it).
    stood_number = shown[0][1]
    stood = min((k for k in range(len(frames)) if k % NUMBERS == stood_number),
                key=lambda k: abs(frames[k] - stopped), default=None)
    if stood is None or stood + 1 >= len(frames):
        print("FAIL: the picture that stood is none of the movie's")
        return failures + 1
    # Positive: the sound ran on after the picture's time (the picture
    # stopped first); negative: the picture ran on after the sound.
    start, end = frames[stood], frames[stood + 1]
    off = stopped - end if stopped > end else (stopped - start if stopped < start else 0)
    off = off * 1000 / RATE
    bad = abs(off) > (FRAME_MS if busy() else NEAREST_MS)
    print("pause: picture %d stood; the sound stopped at %.1f ms, %+.1f ms from its time%s"
          % (stood, stopped * 1000 / RATE, off, "  <- not where the sound stopped" if bad else ""))
    failures += bad
    steps = [(b - a) % NUMBERS for (_, a), (_, b) in zip(shown, shown[1:])]
    largest = BUSY_LARGEST_STEP if busy() else LARGEST_STEP
    bad = len(steps) < 5 or max(steps) > largest or min(steps) < 1
    print("resume: steps of the first pictures %s%s" % (steps, "  <- skipped or stood" if bad else ""))
    failures += bad
    # The first picture after the resume: the next one after that of the
    # sound's last moment, counted from it; its sound is heard where the
    # resumed sound reaches its time.
    first_at, first_number = shown[1]
    picture = stood + (first_number - stood_number) % NUMBERS
    if picture >= len(frames):
        print("FAIL: the first picture after the resume is none of the movie's")
        return failures + 1
    sound_at = zero + (resume + frames[picture] - went_on) / RATE
    off = (first_at - sound_at) * 1000
    judged, against = off, ""
    if through_pipewire():
        before = pictures_offset_before(levels, frames, sync.zero_near(buckets, paused_at), stop, stopped, paused_at)
        if before is not None:
            judged, against = off - before, " (%+.1f ms before the pause)" % before
    bad = abs(judged) > (BUSY_NEAREST_MS if busy() else NEAREST_MS)
    print("resume: picture %d came %+.1f ms from its sound%s%s"
          % (picture, off, against, "  <- not with its sound" if bad else ""))
    return failures + bad


def main():
    screen, recording, code = read_arguments(__doc__, 6)
    longest_ms = BUSY_LONGEST_MS if busy() else LONGEST_MS
    if recording is None:
        return code
    buckets, samples, reference = recording
    sends, levels = read_screen(screen)
    frames = read_frames(arguments()[4])
    windows = read_trace(arguments()[5])
    failures = 0
    last = None
    paused_at = None
    for at, command in sends:
        if command == "pause":
            paused_at = at
        if command == "play" and last == "pause":
            failures += check_resume(samples, reference, buckets, windows, levels, frames, paused_at, at)
        if command in ("pause", "stop"):
            heard = heard_after(samples, buckets, at)
            if heard is None:
                print("FAIL: no sound was stopped by %s" % command)
                failures += 1
            else:
                too_long = heard > (LONGEST_MS if command == "stop" else longest_ms)
                print("%-6s sound heard %.1f ms after the command%s" % (command, heard, "  <- too long" if too_long else ""))
                failures += too_long
        last = command
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
