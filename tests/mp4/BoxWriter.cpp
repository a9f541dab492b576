/*
 * Builds MP4 boxes as strings from the inside out: a payload is complete before box puts its size
 * and type in front. A TrackSpec drives the larger builders, with trackBox combining headers,
 * sample entry and tables, movieBox joining the tracks, and movieFile adding the media data. The
 * tables and movieFile both rely on sampleSize and on the same chunk layout, so a change to that
 * layout must be made in sampleOffset and sampleTables alike. The functions share no state, and
 * the same arguments give the same bytes.
 */
#include "BoxWriter.h"

#include <algorithm>

namespace mp4_test {

namespace {

// Fills from the last byte back, low byte first. Bits above the given width are dropped without
// notice: 0x12345 in 2 bytes is 23 45.
std::string bigEndian(uint64_t value, int bytes) {
    std::string out(static_cast<size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return out;
}

// Nine words, 36 bytes. The first two columns are 16.16, where 1.0 is 0x00010000, and the last is
// 2.30, where 1.0 is 0x40000000.
std::string identityMatrix() {
    return u32(0x00010000) + u32(0) + u32(0) + u32(0) + u32(0x00010000) + u32(0) + u32(0) + u32(0) +
           u32(0x40000000);
}

// Flags 3 mark the track as enabled and used in the movie. The duration is in the movie's time
// scale, not the track's. Sound gets volume 1.0 (8.8) and no size, video the reverse, with pixels
// shifted into 16.16: 320 becomes 0x01400000.
std::string trackHeader(const TrackSpec& track, uint32_t movieDuration) {
    return fullBox("tkhd", 0, 3,
                   u32(0) + u32(0) + u32(track.trackId) + u32(0) + u32(movieDuration) + zeros(8) + u16(0) +
                       u16(0) + u16(track.video ? 0 : 0x0100) + u16(0) + identityMatrix() +
                       u32(static_cast<uint32_t>(track.video ? track.width : 0) << 16) +
                       u32(static_cast<uint32_t>(track.video ? track.height : 0) << 16));
}

// Stream type 4 is visual and 5 is audio, and must agree with the entry type chosen below. The
// u16(1) after six zeros points to the first data reference, the one that trackBox writes. The
// sound rate is the upper half of a 16.16 number, hence the u16(0) after it.
std::string sampleEntry(const TrackSpec& track) {
    const std::string esds = esdsBox(track.objectTypeIndication, track.video ? 4 : 5, track.avgBitrate,
                                     track.decoderSpecificInfo);
    if (track.video) {
        return box("mp4v", zeros(6) + u16(1) + zeros(16) + u16(track.width) + u16(track.height) +
                               u32(0x00480000) + u32(0x00480000) + u32(0) + u16(1) + zeros(32) + u16(24) +
                               u16(0xFFFF) + esds);
    }
    return box("mp4a", zeros(6) + u16(1) + zeros(8) + u16(track.channels) + u16(16) + u32(0) +
                           u16(track.sampleRate) + u16(0) + esds);
}

std::string entries(uint32_t count, const std::string& body) { return u32(count) + body; }

// Rounds up so that a last, partly filled chunk counts: 250 samples at 4 a chunk give 253 / 4 =
// 63. samplesPerChunk must not be 0.
uint32_t chunkCount(const TrackSpec& track) {
    return (track.sampleCount + track.samplesPerChunk - 1) / track.samplesPerChunk;
}

}  // namespace

// Sizes run from sizeBase up and start again after sizeSpread samples: by default sample 976 has
// 1976 bytes and sample 977 has 1000. sizeSpread must not be 0.
uint32_t sampleSize(const TrackSpec& track, uint32_t sample) { return track.sizeBase + sample % track.sizeSpread; }

// Finds the chunk, then adds the sizes of the samples before this one in it. With 3 samples a
// chunk and the other defaults, sample 7 is in chunk 2 at 4096 + 2 * 4096 = 12288, and sample 6
// takes 1006 bytes, which gives 13294.
uint64_t sampleOffset(const TrackSpec& track, uint32_t sample) {
    const uint32_t chunk = sample / track.samplesPerChunk;
    uint64_t offset = track.firstChunkOffset + uint64_t{chunk} * track.chunkStride;
    for (uint32_t before = chunk * track.samplesPerChunk; before < sample; ++before) offset += sampleSize(track, before);
    return offset;
}

std::string sampleTables(const TrackSpec& track) {
    std::string table = fullBox("stts", 0, 0, entries(1, u32(track.sampleCount) + u32(track.sampleDelta)));
    if (track.syncEvery > 0) {
        std::string syncs;
        uint32_t count = 0;
        // Sample numbers in the table count from 1. With 250 samples and a key sample every 12,
        // the entries are 1, 13, up to 241, which is 21 of them.
        for (uint32_t sample = 0; sample < track.sampleCount; sample += track.syncEvery, ++count) {
            syncs += u32(sample + 1);
        }
        table += fullBox("stss", 0, 0, entries(count, syncs));
    }
    if (track.compositionOffsets) {
        std::string offsets;
        offsets.reserve(static_cast<size_t>(track.sampleCount) * 8);
        // Each sample gets its own run of length 1, so the table has as many entries as samples.
        // With a delta of 512 the offsets go 1536, 0, 0 and repeat.
        for (uint32_t sample = 0; sample < track.sampleCount; ++sample) {
            offsets += u32(1) + u32(sample % 3 == 0 ? 3 * track.sampleDelta : 0);
        }
        table += fullBox("ctts", 0, 0, entries(track.sampleCount, offsets));
    }
    // One entry serves all chunks from the first on. A shorter last chunk needs no entry of its
    // own, since the sample count in "stsz" ends the track.
    table += fullBox("stsc", 0, 0, entries(1, u32(1) + u32(track.samplesPerChunk) + u32(1)));
    std::string sizes;
    sizes.reserve(static_cast<size_t>(track.sampleCount) * 4);
    for (uint32_t sample = 0; sample < track.sampleCount; ++sample) sizes += u32(sampleSize(track, sample));
    // The leading 0 says that there is no common size, so a size for each sample follows the
    // count.
    table += fullBox("stsz", 0, 0, u32(0) + entries(track.sampleCount, sizes));
    const uint32_t chunks = chunkCount(track);
    std::string offsets;
    offsets.reserve(static_cast<size_t>(chunks) * 4);
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) offsets += u32(track.firstChunkOffset + chunk * track.chunkStride);
    table += fullBox("stco", 0, 0, entries(chunks, offsets));
    return table + track.extraTables;
}

std::string u8(uint32_t value) { return bigEndian(value, 1); }
std::string u16(uint32_t value) { return bigEndian(value, 2); }
std::string u24(uint32_t value) { return bigEndian(value, 3); }
// Takes 64 bits so that size_t sums pass without a cast, but keeps only the low 32.
std::string u32(uint64_t value) { return bigEndian(value, 4); }
std::string u64(uint64_t value) { return bigEndian(value, 8); }
std::string zeros(size_t count) { return std::string(count, '\0'); }

std::string box(const std::string& type, const std::string& payload) {
    return u32(8 + payload.size()) + type + payload;
}

// A size field of 1 announces a 64-bit size after the type, which makes the header 16 bytes,
// counted in the size.
std::string wideBox(const std::string& type, const std::string& payload) {
    return u32(1) + type + u64(16 + payload.size()) + payload;
}

std::string fullBox(const std::string& type, uint8_t version, uint32_t flags, const std::string& payload) {
    return box(type, u8(version) + u24(flags) + payload);
}

// The size is split into groups of 7 bits, highest first, with the top bit set on each byte but
// the last. A payload of 200 bytes gives 81 48. A larger sizeBytes pads with 80, so 5 in four
// bytes is 80 80 80 05; one too small for the payload loses the high bits.
std::string descriptor(uint8_t tag, const std::string& payload, int sizeBytes) {
    const uint32_t size = static_cast<uint32_t>(payload.size());
    if (sizeBytes == 0) {
        sizeBytes = 1;
        while (sizeBytes < 4 && (size >> (7 * sizeBytes)) != 0) ++sizeBytes;
    }
    std::string out = u8(tag);
    for (int i = sizeBytes - 1; i >= 0; --i) {
        const uint32_t bits = (size >> (7 * i)) & 0x7F;
        out += static_cast<char>(i > 0 ? (bits | 0x80) : bits);
    }
    return out + payload;
}

// The stream type sits above two flag bits, the lowest set to 1: type 4 gives 0x11 and type 5
// gives 0x15. The decoder specific descriptor is written even when its content is empty.
std::string esdsBox(uint8_t objectTypeIndication, uint8_t streamType, uint32_t avgBitrate,
                    const std::string& decoderSpecificInfo) {
    const std::string config =
        descriptor(0x04, u8(objectTypeIndication) + u8(static_cast<uint32_t>(streamType) << 2 | 1) + u24(0) +
                             u32(avgBitrate) + u32(avgBitrate) + descriptor(0x05, decoderSpecificInfo));
    const std::string es = descriptor(0x03, u16(1) + u8(0) + config + descriptor(0x06, u8(2)));
    return fullBox("esds", 0, 0, es);
}

std::string trackBox(const TrackSpec& track) { return trackBox(track, sampleTables(track)); }

std::string trackBox(const TrackSpec& track, const std::string& tables) {
    const std::string mediaHeader = fullBox("mdhd", 0, 0, u32(0) + u32(0) + u32(track.timeScale) +
                                                              u32(track.duration) + u16(0x55C4) + u16(0));
    // A length of 13 takes the 12 letters and the terminating zero of the literal.
    const std::string handler =
        fullBox("hdlr", 0, 0, u32(0) + (track.video ? "vide" : "soun") + zeros(12) +
                                  (track.video ? std::string("VideoHandler", 13) : std::string("SoundHandler", 13)));
    const std::string mediaKind = track.video ? fullBox("vmhd", 0, 1, zeros(8)) : fullBox("smhd", 0, 0, zeros(4));
    // Flag 1 on "url " says that the media data is in this same file, so no location follows.
    const std::string dataInfo = box("dinf", fullBox("dref", 0, 0, u32(1) + fullBox("url ", 0, 1, "")));
    const std::string media = box("mdia", mediaHeader + handler + box("minf", mediaKind + dataInfo +
                                                             box("stbl", box("stsd", u32(0) + u32(1) + sampleEntry(track)) + tables)));
    // Converts to the movie's 1000 units a second: 128000 * 1000 / 12800 = 10000. The product is
    // taken in 64 bits as it can pass 32, and a time scale of 0 gives 0 instead of a division by
    // zero.
    const uint32_t movieDuration = track.timeScale == 0 ? 0 : static_cast<uint32_t>(
        static_cast<uint64_t>(track.duration) * 1000 / track.timeScale);
    return box("trak", trackHeader(track, movieDuration) + track.edits + media);
}

std::string movieBox(const std::vector<TrackSpec>& tracks) {
    uint32_t longest = 0;
    for (const TrackSpec& track : tracks) {
        if (track.timeScale != 0) {
            longest = std::max<uint32_t>(
                longest, static_cast<uint32_t>(static_cast<uint64_t>(track.duration) * 1000 / track.timeScale));
        }
    }
    // The next track id is the track count plus one, which is free when the tracks are numbered
    // from 1 without gaps.
    std::string movie = fullBox("mvhd", 0, 0, u32(0) + u32(0) + u32(1000) + u32(longest) + u32(0x00010000) +
                                                  u16(0x0100) + zeros(10) + identityMatrix() + zeros(24) +
                                                  u32(static_cast<uint32_t>(tracks.size() + 1)));
    for (const TrackSpec& track : tracks) movie += trackBox(track);
    return box("moov", movie);
}

// Depends on the position alone, so chunks of different tracks may overlap and still agree.
// Without the division the bytes would repeat every 256 positions, since 7 * 256 is a multiple of
// 256.
unsigned char patternByte(uint64_t position) { return static_cast<unsigned char>(position * 7 + position / 251); }

std::string movieFile(const std::vector<TrackSpec>& tracks) {
    std::string file = box("ftyp", "isom" + u32(512) + "isomiso2mp41") + movieBox(tracks);
    // Starts just past the 8-byte "mdat" header, so a movie without samples still gets a valid,
    // empty box.
    uint64_t end = file.size() + 8;
    for (const TrackSpec& track : tracks) {
        // With no samples, sampleCount - 1 would wrap to the largest 32-bit number.
        if (track.sampleCount == 0) continue;
        const uint32_t last = track.sampleCount - 1;
        end = std::max<uint64_t>(end, sampleOffset(track, last) + sampleSize(track, last));
    }
    // Must be taken before the header is appended, as file.size() changes with it.
    const uint64_t dataStart = file.size() + 8;
    file += u32(end - file.size()) + "mdat";
    file.reserve(end);
    for (uint64_t position = dataStart; position < end; ++position) file += static_cast<char>(patternByte(position));
    return file;
}

std::string shortenedFile(const std::string& file, size_t size) {
    std::string bytes = file.substr(0, size);
    // The size field lies 4 bytes before the type, so the cut must leave the whole "mdat" header
    // in place. The search from the end meets no false match in the pattern, where neighbouring
    // bytes rise by 7 or 8, modulo 256, and "m" to "d" does not.
    const size_t data = bytes.rfind("mdat") - 4;
    bytes.replace(data, 4, u32(size - data));
    return bytes;
}

std::string manyTracksFile(size_t tracks) {
    std::vector<TrackSpec> all(tracks);
    for (size_t i = 0; i < tracks; ++i) {
        TrackSpec& track = all[i];
        track.trackId = static_cast<uint32_t>(i + 1);
        track.sampleCount = i == 0 ? 100 : 10;
        track.sizeBase = 300;
        track.sizeSpread = 17;
        // Samples have 300 to 316 bytes, so with one a chunk each fits in its 320.
        track.chunkStride = 320;
        // The samples lie after the movie box (510 bytes a track).
        track.firstChunkOffset = static_cast<uint32_t>(4096 + tracks * 600);
        if (i == 0) {
            track.duration = 100 * 512;
            track.syncEvery = 30;
            continue;
        }
        track.video = false;
        track.objectTypeIndication = 0x6B;
        track.timeScale = 1000;
        track.sampleDelta = 100;
        track.duration = 1000;
        track.avgBitrate = 32000;
        track.decoderSpecificInfo.clear();
        track.syncEvery = 0;
        // Sound chunks begin half a stride after the video ones and overlap them.
        track.firstChunkOffset += 160;
    }
    return movieFile(all);
}

std::string zeroStartWithDecoys(Decoys decoys, size_t pairs) {
    TrackSpec video;
    video.sampleCount = 100;
    video.duration = 100 * 512;
    TrackSpec sound;
    sound.video = false;
    sound.trackId = 2;
    sound.objectTypeIndication = 0x6B;
    sound.sampleCount = 100;
    sound.syncEvery = 0;
    sound.firstChunkOffset = 2048;
    const std::string pastTheEnd = u32(0xFFFFFFF0u) + "moov" + u32(8) + "mvhd";
    const std::string empty = u32(8) + "mdat" + u32(8) + "moov";
    std::string decoy;
    decoy.reserve(pairs * 16);
    // Either pair is two 8-byte headers, the 16 bytes reserved above.
    for (size_t i = 0; i < pairs; ++i) decoy += decoys == Decoys::emptyBoxesAfter ? empty : pastTheEnd;
    const std::string movie = movieBox({video, sound});
    // 512 KiB. The last video sample ends at 409600 + 1099 = 410699, so the samples of both tracks
    // lie inside the zeros.
    const std::string start = zeros(512u << 10);
    return decoys == Decoys::pastTheEndBefore ? start + decoy + movie : start + movie + decoy;
}

}  // namespace mp4_test
