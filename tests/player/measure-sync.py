#!/usr/bin/env python3
"""How far the sound of each flash of sync-22s.avi is heard from its picture.

    measure-sync.py [--loaded] SCREEN MONITOR MONITOR_TIMES SINK_LATENCY REFERENCE

SCREEN is sync-probe watch's log (grey level changes of the window's middle
and the commands sent, on the monotonic clock in nanoseconds). MONITOR is
the sink's monitor as parec recorded it (signed 16-bit stereo, 44.1 kHz),
MONITOR_TIMES sync-probe record's log of when each piece arrived.
SINK_LATENCY holds the sink's latency as pactl reported it while the movie
played ("NOW CONFIGURED" in microseconds a line). REFERENCE is ffmpeg's
decode of the movie's sound.

When a sample is heard: the null sink mixes its sound in blocks of its
configured latency, each at the moment the block's first sample is due to
play, and hands each block to its monitor at once; it counts a sample as
played at its place in that steady stream. So the first sample of a block
is heard when the block arrives, and every sample is heard at a fixed
instant plus its place in the recording over the rate. That instant is the
earliest of "arrival - place" over the blocks of a stretch of the
recording (a late recorder only makes a block arrive later), taken per
half second and then the median over two seconds around each click (the
odd block the sink mixes again after a stream joined it cannot pull it
early). The blocks are checked to be as long as the latency the server
reports; elsewhere the measurement cannot be made (exit 77).

What a picture's sound is: ffmpeg's decode places each click at some
offset from its flash's picture (the encoder's delay among it); the sound
is in step when the click is heard at that offset from the moment the
flash appeared on the screen.

Prints each flash's offset (positive: the sound comes after the picture)
by how playing began (open, seek, fast forward then play, pause then
resume) and exits 1 when one lies outside -45 ms to +60 ms or a flash's
click is not heard at all. With --loaded (the machine busy on twice its
cores) a single flash may lie up to 100 ms either way, as the X server and
the probe reading it wait for the processor as much as the player
(measured: 2 or 3 flashes of 9 at -47 to -54 ms in 2 runs of 5, the others
within -24 to +7 ms), and the median of all flashes must lie within the
idle bounds; the sound's breaks are checked as on an idle machine.

The movie's quiet tone runs through its sound, so a break shows in the
recording: from the moment the sound sets in after the start, a seek,
playing on after fast forward and a resume, until the next command, no
5 ms may pass without it. After a seek and after fast forward the sound
server first plays out what the player's stream still held of the old
position (up to the writer's fill, 500 ms at most), and a silence may
stand between that and the new position's sound (what the player fed the
stream while the seek paused it, or fast forward's own silence): the one
silence that begins within 400 ms of the command (150 ms beyond the
writer's fill where it kept more: ZEMB_WRITER_FILL_MS) and across which the
440 Hz tone's phase jumps (the sound after it is not the sound before it
going on) is where the old position gave way to the new, and the new sound
sets in at its end. Any other silence of 5 ms, one across which the tone
goes on in phase (the same sound, broken off), fails from the command on.
"""
import array
import math
import os
import statistics
import sys

RATE = 44100
FRAME_BYTES = 4
FLASH = 224  # screen level of a flash
GREY_STEP = 8 * 255 / 219  # one second's step of the grey level on screen
CLICK_AT = 0.48  # the flash's time within its second
EARLIEST, LATEST = -45.0, 60.0  # ms: sound before / after its picture
LOADED_MOST = 100.0  # ms either way for a single flash on a busy machine
QUIET = 512  # below a quarter of the tone's level: no sound
BREAK = RATE * 5 // 1000  # samples of quiet that make a break
NS = 1e9
TONE = 2 * math.pi * 440 / RATE  # the tone's phase step per sample
TONE_MOST = 2300  # above the tone's own level: a click is in the way
FIT = RATE // 100  # samples a phase is fitted over
JUMP = 0.05  # radians: a phase step across a silence above this is a junction


def busy_command_ms():
    """How long after a command its change may be heard on a busy machine:
    150 ms, as on an idle machine, through the player's own stream on the
    server, which it holds, empties or sets the volume of at once, whatever
    sound it keeps queued there. Through the OSS device and the server's OSS
    library (ZEMB_LAUNCH_DEVICE=oss) 400 ms (the writer's busy fill, 250 ms,
    with the server's latency), or 150 ms beyond the most the writer kept in
    the device where it kept more (ZEMB_WRITER_FILL_MS, from its log: under
    the heaviest load)."""
    if os.environ.get("ZEMB_LAUNCH_DEVICE") != "oss":
        return 150.0
    try:
        fill = float(os.environ.get("ZEMB_WRITER_FILL_MS", "0"))
    except ValueError:
        fill = 0.0
    return max(400.0, fill + 150.0)


# s after the command: where the old position can still be heard (within
# the writer's fill, with the server's latency)
JUNCTION_WITHIN = busy_command_ms() / 1000


def left_channel(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples[0::2]


def onsets(samples, threshold):
    """Frame indices where a click starts (at least 0.3 s apart)."""
    found = []
    i = 0
    n = len(samples)
    while i < n:
        if abs(samples[i]) >= threshold:
            found.append(i)
            i += RATE * 3 // 10
        else:
            i += 1
    return found


def read_screen(path):
    """Flashes as (seconds on the monotonic clock, second of the movie,
    what began playing before it), and the commands sent."""
    flashes = []
    sends = []
    level = 0
    grey = 0
    phase = "open"
    last_command = None
    for line in open(path):
        words = line.split()
        if len(words) < 3:
            continue
        at = int(words[0]) / NS
        if words[1] == "send":
            command = " ".join(words[2:])
            sends.append((at, command))
            if command.startswith("seek"):
                phase = "seek"
            elif command == "play" and last_command == "ff":
                phase = "fast forward, play"
            elif command == "play" and last_command == "pause":
                phase = "pause, resume"
            elif command in ("ff", "rew", "pause"):
                phase = None  # trick play is silent; a paused picture stands
            last_command = command.split()[0]
        elif words[1] == "pixel":
            now = int(words[2])
            previous_read = int(words[3]) / NS
            if now >= FLASH > level and phase is not None:
                # It changed between the read before and this one.
                flashes.append(((at + previous_read) / 2, grey, phase, (at - previous_read) / 2))
            if now < FLASH:
                grey = round(now / GREY_STEP)
            level = now
    return flashes, sends


def read_arrivals(path):
    """(start byte, arrival in seconds) of each delivery from the monitor:
    reads within 3 ms of the one before continue a delivery."""
    deliveries = []
    previous_end = 0
    previous_at = None
    for line in open(path):
        end, at = (int(x) for x in line.split())
        at /= NS
        if previous_at is None or at - previous_at > 0.003:
            deliveries.append((previous_end, at, end))
        else:
            start, first_at, _ = deliveries[-1]
            deliveries[-1] = (start, first_at, end)
        previous_end = end
        previous_at = at
    return deliveries


def heard_zero(deliveries):
    """Per half second of arrivals: the earliest arrival - place."""
    buckets = {}
    for start, at, _ in deliveries:
        zero = at - start / FRAME_BYTES / RATE
        key = int(at * 2)
        buckets[key] = min(buckets.get(key, zero), zero)
    return buckets


def tone_phase(samples, start, toward):
    """The 440 Hz tone's phase (as A cos(TONE i - phase)) fitted over FIT
    samples from `start` on, moved away from the silence (`toward` -1 or
    +1) past any click; None where the sound there is not the tone."""
    for _ in range(10):
        if start < 0 or start + FIT > len(samples):
            return None
        window = samples[start:start + FIT]
        if max(abs(v) for v in window) <= TONE_MOST:
            break
        start += toward * FIT
    else:
        return None
    cc = ss = cs = yc = ys = 0.0
    for i in range(start, start + FIT):
        c, s, y = math.cos(TONE * i), math.sin(TONE * i), samples[i]
        cc += c * c
        ss += s * s
        cs += c * s
        yc += y * c
        ys += y * s
    det = cc * ss - cs * cs
    a, b = (yc * ss - ys * cs) / det, (ys * cc - yc * cs) / det
    if math.hypot(a, b) < QUIET:
        return None
    return math.atan2(b, a)


def is_junction(samples, first, length):
    """Whether the sound after the silence of `length` samples from `first`
    is not the sound before it going on: the tone's phase steps there.
    The same sound broken off goes on in phase once the silence is cut out."""
    before = tone_phase(samples, first - FIT, -1)
    after = tone_phase(samples, first + length, 1)
    if before is None or after is None:
        return True  # no tone on one side: not a break in it
    step = (after - (before + TONE * length) + math.pi) % (2 * math.pi) - math.pi
    return abs(step) > JUMP


def breaks(samples, buckets, sends, junctions=None):
    """Breaks in the sound while it played: (phase, seconds after the
    sound set in, milliseconds). Where the old position gave way to the
    new after a jump is added to `junctions` as (phase, seconds after the
    command, milliseconds of silence)."""
    found = []
    last = None
    begun = ("open", None, False)
    plays = []
    for at, command in sends:
        word = command.split()[0]
        if begun is not None:
            plays.append((begun[0], begun[1], at, begun[2]))
            begun = None
        if word == "seek":
            begun = ("seek", at, True)
        elif word == "play" and last == "ff":
            begun = ("fast forward, play", at, True)
        elif word == "play" and last == "pause":
            begun = ("pause, resume", at, False)
        last = word
    for phase, start, end, jump in plays:
        zero_end = zero_near(buckets, end)
        if zero_end is None:
            continue
        last_frame = min(int((end - zero_end) * RATE), len(samples))
        first = 0
        junction_by = 0
        if start is not None:
            zero_start = zero_near(buckets, start)
            if zero_start is None:
                continue
            first = max(int((start - zero_start) * RATE), 0)
            junction_by = first + int(JUNCTION_WITHIN * RATE)
        while first < last_frame and abs(samples[first]) < QUIET:
            first += 1
        onset = first
        silences = []
        quiet = 0
        for i in range(first, last_frame):
            if abs(samples[i]) < QUIET:
                quiet += 1
                continue
            if quiet >= BREAK:
                silences.append((i - quiet, quiet))
            quiet = 0
        if quiet >= BREAK:
            silences.append((last_frame - quiet, quiet))
        for at, length in silences:
            if jump and at < junction_by and is_junction(samples, at, length):
                # The old position's sound ends here; the new one sets in.
                jump = False
                onset = at + length
                if junctions is not None:
                    junctions.append((phase, (at - junction_by) / RATE + JUNCTION_WITHIN, length * 1000 / RATE))
                continue
            found.append((phase, (at - onset) / RATE, length * 1000 / RATE))
    return found


def read_recording(monitor, times, decode):
    """The timeline of the recording, its left channel and the reference's;
    None where the recording gives no timeline."""
    buckets = heard_zero(read_arrivals(times))
    if not buckets:
        return None
    return buckets, left_channel(monitor), left_channel(decode)


def zero_near(buckets, at):
    near = [z for key, z in buckets.items() if abs(key / 2 - at) <= 2.0]
    return statistics.median(near) if near else None


def main():
    arguments = sys.argv[1:]
    loaded = bool(arguments) and arguments[0] == "--loaded"
    if loaded:
        arguments = arguments[1:]
    if len(arguments) != 5:
        print(__doc__)
        return 2
    screen, monitor, times, latency_file, reference = arguments
    earliest, latest = (-LOADED_MOST, LOADED_MOST) if loaded else (EARLIEST, LATEST)

    configured = [int(l.split()[1]) for l in open(latency_file) if len(l.split()) == 2]
    if not configured:
        print("skip: the server reported no sink latency")
        return 77
    latency_ms = statistics.median(configured) / 1000
    deliveries = read_arrivals(times)
    lengths = sorted((end - start) / FRAME_BYTES / RATE * 1000 for start, _, end in deliveries)
    typical = statistics.median(lengths)
    print("sink latency %.1f ms (pactl), monitor blocks of %.1f ms (median)" % (latency_ms, typical))
    if abs(typical - latency_ms) > 2.0:
        print("skip: the monitor's blocks are not as long as the sink's latency; this server hands out its "
              "sound otherwise than this measurement assumes")
        return 77
    buckets = heard_zero(deliveries)
    zeros = sorted(buckets.values())
    spread = [z - statistics.median(zeros) for z in zeros]
    print("timeline: half-second earliest arrivals within %+.1f .. %+.1f ms of their median "
          "(quartiles %+.2f, %+.2f ms)" % (spread[0] * 1000, spread[-1] * 1000,
                                           statistics.quantiles(spread, n=4)[0] * 1000,
                                           statistics.quantiles(spread, n=4)[2] * 1000))

    reference_left = left_channel(reference)
    threshold = max(abs(s) for s in reference_left) // 4
    reference_clicks = onsets(reference_left, threshold)
    # Click k of the decode belongs to the flash of second k.
    click_offset = [c / RATE - (k + CLICK_AT) for k, c in enumerate(reference_clicks)]
    recording = left_channel(monitor)
    recorded = onsets(recording, threshold)

    flashes, sends = read_screen(screen)
    if not flashes:
        print("FAIL: no flash was seen on the screen")
        return 1
    failures = 0
    by_phase = {}
    print("%-20s %6s %10s %9s" % ("began by", "second", "offset ms", "+/- ms"))
    for shown, second, phase, uncertainty in flashes:
        if second >= len(click_offset):
            print("FAIL: a flash of second %d, beyond the clicks of the sound" % second)
            failures += 1
            continue
        expected = shown + click_offset[second]
        best = None
        zero = zero_near(buckets, expected)
        for frame in recorded if zero is not None else ():
            at = zero + frame / RATE
            if abs(at - expected) <= 0.4 and (best is None or abs(at - expected) < abs(best)):
                best = at - expected
        if best is None:
            print("%-20s %6d %10s" % (phase, second, "no click"))
            failures += 1
            continue
        offset = best * 1000
        by_phase.setdefault(phase, []).append(offset)
        inside = earliest <= offset <= latest
        print("%-20s %6d %+10.1f %9.1f%s" % (phase, second, offset, uncertainty * 1000, "" if inside else "  <- outside"))
        if not inside:
            failures += 1
    offsets = [offset for found in by_phase.values() for offset in found]
    if loaded and offsets:
        median = statistics.median(offsets)
        print("median of the flashes: %+.1f ms" % median)
        if not EARLIEST <= median <= LATEST:
            print("FAIL: the flashes' median lies outside %+.0f to %+.0f ms" % (EARLIEST, LATEST))
            failures += 1
    junctions = []
    for phase, after, length in breaks(recording, buckets, sends, junctions):
        print("FAIL: the sound broke off for %.0f ms, %.3f s after it set in (%s)" % (length, after, phase))
        failures += 1
    for phase, after, length in junctions:
        print("the old position gave way to the new %.3f s after the command, %.0f ms of silence between (%s)"
              % (after, length, phase))
    trick = any(command == "ff" for _, command in sends)
    for phase in ("open", "seek", "fast forward, play", "pause, resume"):
        if phase == "fast forward, play" and not trick:
            continue  # a run without fast forward (ZEMB_LAUNCH_TRICK=0)
        if phase not in by_phase:
            print("FAIL: no flash was measured after: %s" % phase)
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
