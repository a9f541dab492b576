#!/usr/bin/env python3
"""Damage at scale for MP4: seeded damaged variants of base movies, each
played by zemb-play (--no-video --keep-late --pictures) beside ffmpeg's
decode and beside a reference build of zemb-play (the release before), and
counted: pictures against ffmpeg's, better or worse than the reference,
refusals, crashes, hangs, and the peak memory of a play.

    tools/mp4-damage/mp4-damage.py --zemb-play build/tools/zemb-play/zemb-play \
        [--reference OTHER/zemb-play] [--seed 1] [--per-kind 4] [--jobs 4] [--keep DIR]

The base movies are made with ffmpeg into the work folder: 10 s of numbered
pictures (their top rows grey of luma 32 + 7 (n mod 28)) with MP3 sound, the
movie box first and last, and a remux of ffmpeg's other MPEG-4 encoder's AVI
(tests/fixtures/mpeg4-encoders.sh names it). Each kind of damage makes
--per-kind variants of each base, drawn from --seed, so a run is repeatable:
a hole of zeros, zeros to the end, random bytes, bit flips, a cut, a box
renamed, a box whose size lies, a box duplicated, two boxes swapped. A
variant is "short" where zemb-play shows more than 2 pictures fewer than
ffmpeg decodes; "better" or "worse" where its count is nearer to or further
from ffmpeg's than the reference's. Not part of the player.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"edts", b"dinf", b"udta"}
SECONDS = 10


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args], check=True)


def other_encoder():
    out = subprocess.run(["ffmpeg", "-hide_banner", "-encoders"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        words = line.split()
        if len(words) > 2 and words[0].startswith("V") and words[1] != "mpeg4" and "(codec mpeg4)" in line:
            return words[1]
    return None


def make_bases(folder):
    pictures = ("testsrc2=size=160x120:rate=25:duration=%d,format=yuv420p,"
                "geq=lum='if(lt(Y\\,16)\\,32+7*mod(N\\,28)\\,lum(X\\,Y))':cb='cb(X\\,Y)':cr='cr(X\\,Y)'" % SECONDS)
    sound = "sine=frequency=440:sample_rate=44100:duration=%d" % SECONDS
    common = ["-f", "lavfi", "-i", pictures, "-f", "lavfi", "-i", sound]
    codecs = ["-c:v", "mpeg4", "-g", "12", "-q:v", "4", "-c:a", "libmp3lame", "-ac", "2", "-b:a", "64k"]
    bases = {}
    first = os.path.join(folder, "moov-first.mp4")
    ffmpeg(*common, *codecs, "-movflags", "+faststart", first)
    bases["moov-first"] = first
    last = os.path.join(folder, "moov-last.mp4")
    ffmpeg(*common, *codecs, last)
    bases["moov-last"] = last
    encoder = other_encoder()
    if encoder:
        avi = os.path.join(folder, "other.avi")
        ffmpeg(*common, "-c:v", encoder, "-g", "12", "-c:a", "libmp3lame", "-ac", "2", "-b:a", "64k", avi)
        remux = os.path.join(folder, "other-remux.mp4")
        ffmpeg("-i", avi, "-c", "copy", remux)
        bases["other-remux"] = remux
    return bases


def walk(data, start, end, depth=0, found=None):
    """Every box as (offset, size, type, depth), containers descended."""
    if found is None:
        found = []
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size < 8 or at + size > end:
            break
        found.append((at, size, kind, depth))
        if kind in CONTAINERS:
            walk(data, at + 8, at + size, depth + 1, found)
        at += size
    return found


def box_bytes(data, box):
    return data[box[0]:box[0] + box[1]]


def hole(data, draw):
    at = draw.randrange(len(data))
    size = draw.choice([64, 1024, 8192, 65536])
    data[at:at + size] = bytes(len(data[at:at + size]))


def zeros_to_end(data, draw):
    at = draw.randrange(len(data) // 4, len(data))
    data[at:] = bytes(len(data) - at)


def random_bytes(data, draw):
    at = draw.randrange(len(data))
    size = draw.choice([16, 256, 4096])
    data[at:at + size] = bytes(draw.randrange(256) for _ in range(len(data[at:at + size])))


def bit_flips(data, draw):
    for _ in range(draw.choice([1, 4, 16])):
        at = draw.randrange(len(data))
        data[at] ^= 1 << draw.randrange(8)


def cut(data, draw):
    del data[draw.randrange(len(data) // 8, len(data)):]


def renamed_box(data, draw):
    box = draw.choice(walk(data, 0, len(data)))
    names = [b"free", b"moov", b"mdat", b"\x00\x00\x00\x00", bytes(draw.randrange(32, 127) for _ in range(4))]
    data[box[0] + 4:box[0] + 8] = draw.choice(names)


def lying_size(data, draw):
    box = draw.choice(walk(data, 0, len(data)))
    size = draw.choice([0, 1, 7, box[1] - 1, box[1] + 1, box[1] + 100, box[1] ^ (1 << draw.randrange(32)), 0xFFFFFFFF])
    data[box[0]:box[0] + 4] = struct.pack(">I", size & 0xFFFFFFFF)


def duplicated_box(data, draw):
    box = draw.choice([b for b in walk(data, 0, len(data)) if b[3] > 0] or walk(data, 0, len(data)))
    data[box[0]:box[0]] = box_bytes(data, box)


def swapped_boxes(data, draw):
    boxes = walk(data, 0, len(data))
    draw.shuffle(boxes)
    for one in boxes:
        for other in boxes:
            if one[3] == other[3] and one[0] + one[1] <= other[0]:
                first, second = box_bytes(data, one), box_bytes(data, other)
                middle = data[one[0] + one[1]:other[0]]
                data[one[0]:other[0] + other[1]] = second + middle + first
                return


KINDS = {
    "hole": hole,
    "zeros": zeros_to_end,
    "random": random_bytes,
    "bitflips": bit_flips,
    "cut": cut,
    "renamed": renamed_box,
    "size": lying_size,
    "duplicated": duplicated_box,
    "swapped": swapped_boxes,
}


def ffmpeg_pictures(movie):
    run = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "quiet", "-i", movie, "-map", "0:v:0",
                          "-fps_mode", "passthrough", "-f", "framemd5", "-"], capture_output=True, text=True,
                         timeout=120)
    return sum(1 for line in run.stdout.splitlines() if line and not line.startswith("#"))


def play(tool, movie, folder):
    """zemb-play's pictures, the length and note it showed, how it ended and
    its peak resident memory (its own, from wait4)."""
    fd, pictures = tempfile.mkstemp(dir=folder, suffix=".yuv")
    os.close(fd)
    env = dict(os.environ, ZEMB_AUDIO_DEVICE="null:")
    with tempfile.TemporaryFile(dir=folder) as out, tempfile.TemporaryFile(dir=folder) as err:
        started = time.monotonic()
        process = subprocess.Popen([tool, "--no-video", "--keep-late", "--pictures", pictures, movie],
                                   stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env)
        hang = threading.Event()

        def kill():
            hang.set()
            process.kill()

        timer = threading.Timer(3 * SECONDS + 60, kill)
        timer.start()
        _, status, usage = os.wait4(process.pid, 0)
        timer.cancel()
        process.returncode = os.waitstatus_to_exitcode(status)
        result = {"hang": hang.is_set(), "seconds": time.monotonic() - started, "status": process.returncode,
                  "peak_mb": usage.ru_maxrss / 1024.0}
        out.seek(0)
        err.seek(0)
        text = out.read().decode(errors="replace")
        errors = err.read().decode(errors="replace")
    result["crash"] = process.returncode < 0 and not result["hang"]
    shown = re.search(r"^frames shown: (\d+)", text, re.M)
    result["shown"] = int(shown.group(1)) if shown else 0
    opened = re.search(r"^opened: (.*)$", text, re.M)
    result["opened"] = opened.group(1) if opened else "no"
    result["notes"] = re.findall(r"^note: (.*)$", text, re.M)
    failure = re.search(r"^first failure: (.*)$", text, re.M)
    result["failure"] = failure.group(1) if failure else ""
    # The terminal holds the report and the notes on the movie alone (the
    # sound left out is told there too): anything else on it is a finding.
    result["terminal"] = [line for line in errors.splitlines()
                          if line and not line.startswith("log:") and movie + ": " not in line]
    for leftover in (pictures, pictures + ".times"):
        try:
            os.unlink(leftover)
        except OSError:
            pass
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zemb-play", required=True)
    parser.add_argument("--reference")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--per-kind", type=int, default=4)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", help="a folder to keep the variants and bases in")
    options = parser.parse_args()

    folder = options.keep or tempfile.mkdtemp(prefix="mp4-damage-")
    os.makedirs(folder, exist_ok=True)
    bases = make_bases(folder)
    draw = random.Random(options.seed)
    variants = []
    for base, path in sorted(bases.items()):
        whole = open(path, "rb").read()
        for kind, damage in KINDS.items():
            for n in range(options.per_kind):
                data = bytearray(whole)
                damage(data, draw)
                if bytes(data) == whole:
                    continue
                name = os.path.join(folder, "%s-%s-%d.mp4" % (base, kind, n))
                with open(name, "wb") as out:
                    out.write(data)
                variants.append((base, kind, name))

    def judge(variant):
        base, kind, name = variant
        row = {"base": base, "kind": kind, "file": name, "ffmpeg": ffmpeg_pictures(name)}
        row["new"] = play(options.zemb_play, name, folder)
        if options.reference:
            row["old"] = play(options.reference, name, folder)
        return row

    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        rows = list(pool.map(judge, variants))

    def tally(key):
        plays = [row[key] for row in rows]
        short = [row for row in rows if row[key]["shown"] < row["ffmpeg"] - 2]
        return {
            "crashes": sum(p["crash"] for p in plays),
            "hangs": sum(p["hang"] for p in plays),
            "refused": sum(p["opened"] == "no" for p in plays),
            "refused where ffmpeg plays": sum(row[key]["opened"] == "no" and row["ffmpeg"] > 0 for row in rows),
            "short of ffmpeg by more than 2": len(short),
            "terminal lines": sum(len(p["terminal"]) for p in plays),
            "peak MB": max(p["peak_mb"] for p in plays),
        }

    print("%d variants of %d bases, seed %d" % (len(rows), len(bases), options.seed))
    for key in ("new", "old") if options.reference else ("new",):
        print("%s: %s" % (key, ", ".join("%s %s" % (k, ("%.1f" % v) if isinstance(v, float) else v)
                                          for k, v in tally(key).items())))
    if options.reference:
        better = [r for r in rows if abs(r["new"]["shown"] - r["ffmpeg"]) < abs(r["old"]["shown"] - r["ffmpeg"])]
        worse = [r for r in rows if abs(r["new"]["shown"] - r["ffmpeg"]) > abs(r["old"]["shown"] - r["ffmpeg"])]
        print("better than the reference: %d, worse: %d" % (len(better), len(worse)))
        # The same pictures may come with another length or note (a cut
        # told, the length that plays shown).
        told = [r for r in rows if r["new"]["notes"] != r["old"]["notes"] or r["new"]["opened"] != r["old"]["opened"]]
        print("the same pictures, told otherwise: %d" % len(told))
        for row in told:
            print("  %s: opened %s (was %s), notes %s (were %s)" % (
                os.path.basename(row["file"]), row["new"]["opened"], row["old"]["opened"],
                [n.split(": ", 1)[-1] for n in row["new"]["notes"]], [n.split(": ", 1)[-1] for n in row["old"]["notes"]]))
        for row in worse:
            print("  worse: %s ffmpeg %d, new %d (%s), old %d (%s)" % (
                os.path.basename(row["file"]), row["ffmpeg"], row["new"]["shown"], row["new"]["opened"],
                row["old"]["shown"], row["old"]["opened"]))
    print("findings (a crash, a hang, a line on the terminal, pictures short of ffmpeg's by more than 2):")
    for row in rows:
        new = row["new"]
        if new["crash"] or new["hang"] or new["terminal"] or new["shown"] < row["ffmpeg"] - 2:
            print("  %s: ffmpeg %d, shown %d, opened %s, notes %s, failure %s%s%s%s" % (
                os.path.basename(row["file"]), row["ffmpeg"], new["shown"], new["opened"],
                [n.split(": ", 1)[-1] for n in new["notes"]], new["failure"], " CRASH" if new["crash"] else "",
                " HANG" if new["hang"] else "", " terminal: %s" % new["terminal"] if new["terminal"] else ""))
    if not options.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if any(r["new"]["crash"] or r["new"]["hang"] for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
