#!/usr/bin/env python3
"""Damage at scale: seeded damaged variants of AVI movies of numbered
pictures, each played by two builds of zemb-play and decoded by ffmpeg.

    avi-damage-scale.py --new build/tools/zemb-play/zemb-play \
        --old /path/to/other/zemb-play --seeds 1000-1199 --jobs 4 \
        base1.avi base2.avi ...

The base movies are those of tests/fixtures/make-player-media.sh whose
pictures show their number (the top 16 rows of picture n grey of luma
32 + 7 (n mod 28), 160 x 120, 25 a second): each picture shown is known by
its number, and so whether it came at its time. Each seed picks a base and
one damage (a renamed chunk, a flipped bit, a hole, random bytes, a cut, a
lying size, a chunk written twice, a renamed list type, a decoy that begins
like a picture, zeros at the start, the first RIFF size set to the file's);
--unindexed adds, for each base, the same movie without its index.

For each variant it prints one line: the damage, ffmpeg's pictures, and for
each build the pictures shown, those at their time, and the note (a crash
is a signal, a hang a run past --timeout). At the end: how many variants the
new build plays better or worse than the old (pictures at their time), its
crashes and hangs, and the files where it shows fewer pictures than ffmpeg
by more than 2. Not part of the player.
"""

import argparse
import concurrent.futures
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 160, 120
PICTURE_BYTES = WIDTH * HEIGHT * 3 // 2


def read32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def movi_chunks(avi):
    """(position, name, size) of the chunks of the first movi list."""
    at = avi.find(b"movi")
    if at < 8:
        return []
    end = min(len(avi), at + read32(avi, at - 4))
    out = []
    pos = at + 4
    while pos + 8 <= end:
        size = read32(avi, pos + 4)
        out.append((pos, avi[pos:pos + 4], size))
        pos += 8 + size + (size & 1)
    return out


def without_index(avi):
    at = avi.rfind(b"idx1")
    if at < 0:
        return avi
    out = bytearray(avi[:at])
    out[4:8] = le32(len(out) - 8)
    return bytes(out)


def insert(avi, at, data):
    """Inserts bytes inside the movi list, keeping the RIFF and movi sizes."""
    movi = avi.find(b"movi")
    out = bytearray(avi[:at] + data + avi[at:])
    out[4:8] = le32(len(out) - 8)
    out[movi - 4:movi] = le32(read32(avi, movi - 4) + len(data))
    return bytes(out)


def damage(avi, rng):
    """One damage of the movie: (what, bytes)."""
    chunks = movi_chunks(avi) or [(len(avi) // 2, b"????", 0)]
    kind = rng.choice(["rename", "rename", "bitflip", "hole", "random", "cut", "size", "twice", "listtype",
                       "decoy", "decoys", "startzeros", "riffsize", "namebit"])
    b = bytearray(avi)
    pos, name, size = rng.choice(chunks)
    if kind == "rename":
        new = rng.choice([b"01dc", b"00db", b"00dc", b"01wb", b"00wb", b"idx1", b"RIFF", b"JUNK",
                          bytes(rng.randrange(256) for _ in range(4))])
        b[pos:pos + 4] = new
        return "chunk %s at %d named %r" % (name.decode("latin1"), pos, new), bytes(b)
    if kind == "namebit":
        bit = rng.randrange(32)
        b[pos + bit // 8] ^= 1 << (bit % 8)
        return "chunk %s at %d name bit %d flipped" % (name.decode("latin1"), pos, bit), bytes(b)
    if kind == "bitflip":
        at = rng.randrange(len(b))
        b[at] ^= 1 << rng.randrange(8)
        return "bit flipped at %d" % at, bytes(b)
    if kind == "hole":
        at = rng.randrange(len(b))
        n = rng.randrange(1, 65536)
        b[at:at + n] = bytes(len(b[at:at + n]))
        return "hole of %d at %d" % (n, at), bytes(b)
    if kind == "random":
        at = rng.randrange(len(b))
        n = rng.randrange(1, 4096)
        b[at:at + n] = bytes(rng.randrange(256) for _ in range(len(b[at:at + n])))
        return "%d random bytes at %d" % (n, at), bytes(b)
    if kind == "cut":
        at = rng.randrange(len(b) // 4, len(b))
        return "cut at %d" % at, bytes(b[:at])
    if kind == "size":
        value = rng.choice([0, 1, size + 2, size * 2, size // 2, 0x7FFFFFFF, 0xFFFFFFFF, rng.randrange(1 << 32)])
        b[pos + 4:pos + 8] = le32(value)
        return "chunk %s at %d claims %d" % (name.decode("latin1"), pos, value), bytes(b)
    if kind == "twice":
        total = 8 + size + (size & 1)
        return "chunk %s at %d written twice" % (name.decode("latin1"), pos), insert(avi, pos + total,
                                                                                  avi[pos:pos + total])
    if kind == "listtype":
        lists = [m.start() for m in re.finditer(b"LIST", avi)]
        at = rng.choice(lists) + 8 if lists else 12
        old = bytes(b[at:at + 4])
        new = rng.choice([b"movi", b"hdrX", b"strX", b"INFO", bytes(rng.randrange(256) for _ in range(4))])
        b[at:at + 4] = new
        return "list type %r at %d typed %r" % (old, at, new), bytes(b)
    if kind in ("decoy", "decoys"):
        out = avi
        count = 1 if kind == "decoy" else rng.randrange(2, 11)
        for _ in range(count):
            where = rng.choice(movi_chunks(out) or [(len(out) // 2, b"", 0)])[0]
            start = rng.choice([b"\x00\x00\x01\xb6", b"\x00\x00\x82\x0a"])
            payload = start + bytes(rng.randrange(256) for _ in range(rng.randrange(4, 200) * 2))
            decoy_name = bytes(rng.randrange(128, 256) for _ in range(4))
            out = insert(out, where, decoy_name + le32(len(payload)) + payload)
        return "%d decoys" % count, out
    if kind == "startzeros":
        n = rng.choice([65536, 131072, 262144])
        b[0:n] = bytes(min(n, len(b)))
        return "first %d bytes zeros" % n, bytes(b)
    b[4:8] = le32(len(b) - 8)
    return "first RIFF size is the file's", bytes(b)


def ffmpeg_pictures(path, timeout):
    """The pictures ffmpeg's MPEG-4 decoder makes of the file, each once
    as decoded; -1 when it hangs."""
    try:
        run = subprocess.run(["ffmpeg", "-nostdin", "-v", "quiet", "-c:v", "mpeg4", "-i", path, "-map", "0:v:0",
                              "-f", "rawvideo", "-pix_fmt", "yuv420p", "-fps_mode", "passthrough", "-"],
                             capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return -1
    return len(run.stdout) // PICTURE_BYTES


def numbers_shown(pictures_path):
    """(number mod 28, time ms) of each picture written by --pictures."""
    try:
        raw = open(pictures_path, "rb").read()
        times = [float(t) for t in open(pictures_path + ".times").read().split()]
    except OSError:
        return []
    out = []
    for k in range(min(len(raw) // PICTURE_BYTES, len(times))):
        top = raw[k * PICTURE_BYTES:k * PICTURE_BYTES + WIDTH * 16]
        mean = sum(top) / len(top)
        out.append((int(round((mean - 32) / 7)) % 28, times[k]))
    return out


def at_their_time(shown):
    """Distinct pictures shown whose number fits their time: the time of
    most of them less their number's place gives where the movie starts (a
    first picture held longer, or lost, does not move it)."""
    if not shown:
        return 0
    lags = {}
    for n, t in shown:
        lag = (int(round(t / 40.0)) - n) % 28
        lags[lag] = lags.get(lag, 0) + 1
    lag = max(lags, key=lambda k: lags[k])
    good = set()
    for n, t in shown:
        if (int(round(t / 40.0)) - n) % 28 == lag:
            good.add(int(round(t / 40.0)))
    return len(good)


def play(tool, path, folder, timeout):
    pictures = os.path.join(folder, os.path.basename(tool) + str(abs(hash(tool))) + ".yuv")
    env = dict(os.environ, ZEMB_AUDIO_DEVICE="null:")
    try:
        run = subprocess.run([tool, "--no-video", "--keep-late", "--pictures", pictures, path], capture_output=True,
                             timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        return {"state": "hang", "shown": 0, "timed": 0, "opened": ""}
    out = run.stdout.decode("utf-8", "replace")
    fields = dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)
    shown = numbers_shown(pictures)
    state = "crash" if run.returncode < 0 else "ok"
    return {"state": state, "shown": len(shown), "timed": at_their_time(shown), "opened": fields.get("opened", ""),
            "failure": fields.get("first failure", "")}


def one(seed, bases, args):
    rng = random.Random(seed)
    base = rng.choice(bases)
    with open(base, "rb") as f:
        avi = f.read()
    what, bytes_ = damage(avi, rng)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "damaged.avi")
        with open(path, "wb") as f:
            f.write(bytes_)
        ff = ffmpeg_pictures(path, args.timeout)
        new = play(args.new, path, folder, args.timeout)
        old = play(args.old, path, folder, args.timeout) if args.old else None
    return seed, os.path.basename(base), what, ff, new, old


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--new", required=True)
    parser.add_argument("--old")
    parser.add_argument("--seeds", default="0-99")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("--unindexed", action="store_true")
    parser.add_argument("bases", nargs="+")
    args = parser.parse_args()
    first, _, last = args.seeds.partition("-")
    seeds = range(int(first), int(last or first) + 1)
    bases = list(args.bases)
    if args.unindexed:
        folder = tempfile.mkdtemp()
        for base in args.bases:
            path = os.path.join(folder, "unindexed-" + os.path.basename(base))
            with open(base, "rb") as f, open(path, "wb") as out:
                out.write(without_index(f.read()))
            bases.append(path)
    better = worse = same = 0
    crashes = hangs = 0
    short = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for seed, base, what, ff, new, old in pool.map(lambda s: one(s, bases, args), seeds):
            line = "%d %s [%s] ffmpeg %d | new %s %d shown %d timed (%s)" % (
                seed, base, what, ff, new["state"], new["shown"], new["timed"], new["opened"] or new.get("failure"))
            if old is not None:
                line += " | old %s %d shown %d timed" % (old["state"], old["shown"], old["timed"])
                if new["timed"] > old["timed"]:
                    better += 1
                elif new["timed"] < old["timed"]:
                    worse += 1
                    line += "  WORSE"
                else:
                    same += 1
            crashes += new["state"] == "crash"
            hangs += new["state"] == "hang"
            if ff >= 0 and new["shown"] < ff - 2:
                short.append("%d %s [%s]: %d of ffmpeg's %d" % (seed, base, what, new["shown"], ff))
            print(line, flush=True)
    print("variants %d: better %d, worse %d, same %d; new build: %d crashes, %d hangs" %
          (len(seeds), better, worse, same, crashes, hangs))
    print("fewer pictures than ffmpeg by more than 2: %d" % len(short))
    for s in short:
        print("  " + s)
    return 0


if __name__ == "__main__":
    sys.exit(main())
