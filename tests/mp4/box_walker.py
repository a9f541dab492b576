#!/usr/bin/env python3
"""Reference reader of MP4 box trees for the MP4 container's tests.

Walks the boxes of each file given (and the object descriptors inside
"esds") on its own and prints, one per line,

    P <path>                               the file whose boxes follow
    B <depth> <offset> <size> <type>       a box or descriptor (a descriptor's
                                           type is its class name)
    F <offset> <name> <value>              a field of the box at that offset

Depth 1 is a top-level box. Integers are decimal, fixed-point values "%f",
texts as they stand; "all.hex" is the hexadecimal of a descriptor's payload.
"""
import struct
import sys

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"dinf", b"stbl", b"edts", b"udta", b"tref"}
DESCRIPTOR_CLASSES = {0x03: "ElementaryStreamDescriptor", 0x04: "DecoderConfigDescriptor",
                      0x05: "DecoderSpecificDescriptor", 0x06: "SLConfigDescriptor",
                      0x0E: "ES_ID_Inc", 0x10: "InitialObjectDescriptor"}


def out(*words):
    print(" ".join(str(w) for w in words))


def u(data, at, n):
    return int.from_bytes(data[at:at + n], "big")


def fixed(value, fraction_bits):
    return "%f" % (value / float(1 << fraction_bits))


def text(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def version_fields(offset, payload, names, after_version):
    """mvhd/tkhd/mdhd times: 64-bit in version 1. Answers the next position."""
    version = payload[0]
    at = 4
    for name in names:
        width = 8 if version == 1 and name in ("creationTime", "modificationTime", "duration") else 4
        if name in after_version:
            out("F", offset, name, u(payload, at, width))
        at += width
    return at


def atom_fields(kind, offset, payload):
    if kind in (b"mvhd", b"tkhd", b"mdhd", b"hdlr", b"stsd", b"dref", b"elst", b"stts", b"ctts",
                b"stss", b"stsc", b"stco", b"stsz", b"url ", b"vmhd", b"smhd"):
        out("F", offset, "version", payload[0])
        out("F", offset, "flags", u(payload, 1, 3))
    if kind == b"mvhd":
        at = version_fields(offset, payload, ["creationTime", "modificationTime", "timeScale", "duration"],
                            {"timeScale", "duration"})
        out("F", offset, "nextTrackId", u(payload, at + 4 + 2 + 10 + 36 + 24, 4))
    elif kind == b"tkhd":
        at = version_fields(offset, payload, ["creationTime", "modificationTime", "trackId", "reserved01",
                                              "duration"], {"trackId", "duration"})
        at += 8 + 2 + 2
        out("F", offset, "volume", fixed(u(payload, at, 2), 8))
        at += 2 + 2 + 36
        out("F", offset, "trackWidth", fixed(u(payload, at, 4), 16))
        out("F", offset, "trackHeight", fixed(u(payload, at + 4, 4), 16))
    elif kind == b"mdhd":
        at = version_fields(offset, payload, ["creationTime", "modificationTime", "timeScale", "duration"],
                            {"timeScale", "duration"})
        out("F", offset, "language", u(payload, at, 2))
    elif kind == b"hdlr":
        out("F", offset, "handlerType", text(payload[8:12]))
        out("F", offset, "name", text(payload[24:]))
    elif kind in (b"stsd", b"dref", b"elst", b"stts", b"ctts", b"stss", b"stsc", b"stco"):
        out("F", offset, "entryCount", u(payload, 4, 4))
    elif kind == b"stsz":
        out("F", offset, "sampleSize", u(payload, 4, 4))
        out("F", offset, "entryCount", u(payload, 8, 4))
    elif kind == b"mp4v":
        out("F", offset, "dataReferenceIndex", u(payload, 6, 2))
        out("F", offset, "width", u(payload, 24, 2))
        out("F", offset, "height", u(payload, 26, 2))
    elif kind == b"mp4a":
        out("F", offset, "dataReferenceIndex", u(payload, 6, 2))
        out("F", offset, "reserved02", u(payload, 16, 2))
        out("F", offset, "reserved03", u(payload, 18, 2))
        out("F", offset, "timeScale", u(payload, 24, 2))


class Bits:
    def __init__(self, data):
        self.data, self.bit = data, 0

    def take(self, n):
        value = 0
        for _ in range(n):
            byte = self.data[self.bit // 8] if self.bit // 8 < len(self.data) else 0
            value = (value << 1) | ((byte >> (7 - self.bit % 8)) & 1)
            self.bit += 1
        return value


def descriptor_fields(name, offset, payload):
    bits = Bits(payload)
    if name == "ElementaryStreamDescriptor":
        for field, width in (("esID", 16), ("streamDependencyFlag", 1), ("urlFlag", 1),
                             ("ocrStreamFlag", 1), ("streamPriority", 5)):
            out("F", offset, field, bits.take(width))
    elif name == "DecoderConfigDescriptor":
        for field, width in (("objectTypeIndication", 8), ("streamType", 6), ("upStream", 1),
                             ("reserved", 1), ("bufferSizeDB", 24), ("maxBitrate", 32), ("avgBitrate", 32)):
            out("F", offset, field, bits.take(width))
    elif name == "DecoderSpecificDescriptor":
        out("F", offset, "all.hex", payload.hex())
    elif name == "SLConfigDescriptor":
        out("F", offset, "predefined", payload[0])
    elif name == "ES_ID_Inc":
        out("F", offset, "trackId", u(payload, 0, 4))


def fixed_part(name):
    return {"ElementaryStreamDescriptor": 3, "DecoderConfigDescriptor": 13,
            "InitialObjectDescriptor": 7}.get(name)


def walk_descriptors(data, start, end, depth):
    at = start
    while at < end:
        tag = data[at]
        size, used = 0, 0
        while True:
            byte = data[at + 1 + used]
            used += 1
            size = size * 128 + (byte & 0x7F)
            if not byte & 0x80 or used == 4:
                break
        header = 1 + used
        name = DESCRIPTOR_CLASSES[tag]
        out("B", depth, at, header + size, name)
        payload = data[at + header:at + header + size]
        descriptor_fields(name, at, payload)
        nested = fixed_part(name)
        if nested is not None and nested < size:
            walk_descriptors(data, at + header + nested, at + header + size, depth + 1)
        at += header + size


def walk(data, start, end, depth):
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size, header = struct.unpack(">Q", data[at + 8:at + 16])[0], 16
        elif size == 0:
            size = len(data) - at
        out("B", depth, at, size, kind.decode("latin-1"))
        payload = data[at + header:at + size]
        atom_fields(kind, at, payload)
        children = {b"stsd": 8, b"dref": 8, b"mp4v": 78, b"mp4a": 28}.get(kind)
        if kind in CONTAINERS:
            children = 0
        if children is not None:
            walk(data, at + header + children, at + size, depth + 1)
        elif kind in (b"esds", b"iods"):
            walk_descriptors(data, at + header + 4, at + size, depth + 1)
        at += size


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        out("P", path)
        walk(data, 0, len(data), 1)


if __name__ == "__main__":
    main()
