// Writes MP4 boxes and descriptors byte by byte, for files no encoder writes
// (damaged, hostile, or very long ones).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mp4_test {

// Big-endian numbers.
std::string u8(uint32_t value);
std::string u16(uint32_t value);
std::string u24(uint32_t value);
std::string u32(uint64_t value);
std::string u64(uint64_t value);
std::string zeros(size_t count);

// A box with a 32-bit size, and one with a 64-bit size (size field 1).
std::string box(const std::string& type, const std::string& payload);
std::string wideBox(const std::string& type, const std::string& payload);
// Version and flags, then the payload.
std::string fullBox(const std::string& type, uint8_t version, uint32_t flags, const std::string& payload);
// A descriptor: tag, expandable size (in `sizeBytes` bytes, or as few as it
// needs when 0), payload.
std::string descriptor(uint8_t tag, const std::string& payload, int sizeBytes = 0);

// The esds payload of a track: an ES descriptor holding the decoder
// configuration (with the decoder specific information) and an SL
// configuration of predefined 2.
std::string esdsBox(uint8_t objectTypeIndication, uint8_t streamType, uint32_t avgBitrate,
                    const std::string& decoderSpecificInfo);

struct TrackSpec {
    bool video = true;
    uint32_t trackId = 1;
    uint32_t timeScale = 12800;
    uint32_t duration = 128000;
    uint16_t width = 320;
    uint16_t height = 240;
    uint16_t sampleRate = 44100;
    uint16_t channels = 2;
    uint8_t objectTypeIndication = 0x20;
    uint32_t avgBitrate = 128000;
    std::string decoderSpecificInfo = std::string("\x00\x00\x01\xb0\x01", 5);
    uint32_t sampleCount = 250;
    uint32_t sampleDelta = 512;
    // 0: no "ctts"; else composition offsets that vary per sample (B pictures).
    bool compositionOffsets = false;
    // 0: no "stss"; else a key sample every that many.
    uint32_t syncEvery = 12;
    uint32_t samplesPerChunk = 1;
    uint32_t firstChunkOffset = 4096;
    // Chunk c starts at firstChunkOffset + c * chunkStride.
    uint32_t chunkStride = 4096;
    // Sample s has sizeBase + s % sizeSpread bytes.
    uint32_t sizeBase = 1000;
    uint32_t sizeSpread = 977;
    // Boxes appended to the generated tables.
    std::string extraTables;
    // Boxes after the track header ("edts").
    std::string edits;
};

uint32_t sampleSize(const TrackSpec& track, uint32_t sample);
// The file offset of a sample as the track's tables place it.
uint64_t sampleOffset(const TrackSpec& track, uint32_t sample);

// A "trak" box with "tkhd", "mdia" ("mdhd", "hdlr", "minf" with the media
// header, "dinf" and "stbl" with every table) as ffmpeg lays them out.
std::string trackBox(const TrackSpec& track);
// The same with the given table boxes in place of the ones made from the
// track description (the sample description is kept).
std::string trackBox(const TrackSpec& track, const std::string& tables);
// The table boxes after "stsd", in ffmpeg's order: "stts", "stss", "ctts",
// "stsc", "stsz", "stco".
std::string sampleTables(const TrackSpec& track);
// "moov" with "mvhd" and the tracks.
std::string movieBox(const std::vector<TrackSpec>& tracks);

// The byte that a file made by movieFile holds at a position of its media data.
unsigned char patternByte(uint64_t position);
// "ftyp", the movie box, then "mdat" up to the end of the last sample, every
// byte after the movie box being patternByte of its position. The chunks
// must start after the movie box.
std::string movieFile(const std::vector<TrackSpec>& tracks);
// A file of one video track and `tracks` - 1 sound tracks of ten samples,
// about 600 bytes of movie box each (a thousand tracks in 640 KB).
std::string manyTracksFile(size_t tracks);
// The first `size` bytes of a file made by movieFile, its "mdat" shortened
// to end there: a file whose tables place samples beyond its end.
std::string shortenedFile(const std::string& file, size_t size);

// Hostile files under a megabyte: a movie box (a video and a sound track of
// 100 samples, in the zeros) found back from the end of a file whose first
// 512 KiB are zeros (a download not completed), with `pairs` pairs of decoy
// box headers: a "moov" header whose size runs far past the end of the
// file and an empty movie header ("mvhd" of 8 bytes), after the movie box or
// before it, or media data and movie boxes of 8 bytes each (boxes that hold
// nothing) after it.
enum class Decoys { pastTheEndAfter, pastTheEndBefore, emptyBoxesAfter };
std::string zeroStartWithDecoys(Decoys decoys, size_t pairs);

}  // namespace mp4_test
