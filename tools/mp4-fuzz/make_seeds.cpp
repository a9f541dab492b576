// Writes the seeds of the MP4 box reader's fuzz target that the tests' box
// writer makes, too large to keep in git: a movie of a thousand tracks
// (640 KB), which the reader refuses beyond its track cap, and a movie of
// 64k picture samples whose tables leave gaps (a decoding time entry for
// every sample, every other one a long pause; the chunks of 16 samples
// apart in the file), under a megabyte, with a sound track after them: the tables, packing and pairing
// of 64k rows, read to the end after each move and again with the tracks
// repeated; two files that start with zeros, whose movie box is found
// back from their end, with 16k pairs of decoy box headers after it; and a
// movie with 8,192 pairs of empty "mdat" and "moov" boxes after it, which
// the plain reading of the boxes read one by one.
//
//   mp4-fuzz-seeds CORPUS_DIR
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "BoxWriter.h"

namespace {

using namespace mp4_test;

constexpr uint32_t kGapSamples = 65536;

// The size field of the last box of the type before `before`, changed by
// `by` (modulo 2^32: a box that shrinks).
bool grow(std::string& bytes, const std::string& type, size_t before, uint32_t by) {
    const size_t at = bytes.rfind(type, before);
    if (at == std::string::npos || at < 4) return false;
    uint32_t size = 0;
    for (size_t i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at - 4 + i]);
    bytes.replace(at - 4, 4, u32(size + by));
    return true;
}

// The first `from` in the movie box (the picture track's, which comes
// first) written over by `to`, the boxes around it resized.
bool replaceInVideoTrack(std::string& movie, const std::string& from, const std::string& to) {
    const size_t at = movie.find(from);
    if (at == std::string::npos) return false;
    movie.replace(at, from.size(), to);
    const auto by = static_cast<uint32_t>(to.size() - from.size());
    for (const char* type : {"stbl", "minf", "mdia", "trak"}) {
        if (!grow(movie, type, at, by)) return false;
    }
    return true;
}

std::string gapsFile() {
    TrackSpec video;
    video.sampleCount = kGapSamples;
    video.duration = kGapSamples * 512u * 17u;
    video.sizeBase = 2;
    video.sizeSpread = 1;
    video.samplesPerChunk = 16;
    video.chunkStride = 48;
    video.syncEvery = 250;
    // Past the movie box, however large its tables make it.
    video.firstChunkOffset = 600000;
    TrackSpec sound;
    sound.video = false;
    sound.trackId = 2;
    sound.objectTypeIndication = 0x6B;
    sound.sampleCount = 500;
    sound.sizeBase = 200;
    sound.sizeSpread = 1;
    sound.chunkStride = 200;
    sound.firstChunkOffset = static_cast<uint32_t>(sampleOffset(video, kGapSamples - 1) + 64);
    std::string movie = movieBox({video, sound});
    // The picture track's single decoding time entry becomes one entry a
    // sample, every other one 32 pictures long.
    std::string times;
    for (uint32_t k = 0; k < kGapSamples; ++k) times += u32(1) + u32(k % 2 == 0 ? 512 : 512 * 32);
    const std::string gaps = fullBox("stts", 0, 0, u32(kGapSamples) + times);
    const std::string plain = fullBox("stts", 0, 0, u32(1) + u32(kGapSamples) + u32(512));
    // One size for every sample, which the sample size table then gives
    // once: the file stays under a megabyte.
    std::string sizes;
    for (uint32_t k = 0; k < kGapSamples; ++k) sizes += u32(video.sizeBase);
    const std::string listed = fullBox("stsz", 0, 0, u32(0) + u32(kGapSamples) + sizes);
    const std::string fixed = fullBox("stsz", 0, 0, u32(video.sizeBase) + u32(kGapSamples));
    if (!replaceInVideoTrack(movie, plain, gaps) || !replaceInVideoTrack(movie, listed, fixed)) return std::string();
    movie.replace(0, 4, u32(movie.size()));
    std::string file = box("ftyp", "isom" + u32(512) + "isomiso2mp41") + movie;
    const uint64_t end = sampleOffset(sound, sound.sampleCount - 1) + sampleSize(sound, sound.sampleCount - 1);
    if (file.size() + 8 > video.firstChunkOffset) return std::string();
    const uint64_t dataStart = file.size() + 8;
    file += u32(end - file.size()) + "mdat";
    for (uint64_t position = dataStart; position < end; ++position) file += static_cast<char>(patternByte(position));
    return file;
}

bool write(const std::string& folder, const std::string& name, const std::string& bytes) {
    if (bytes.empty()) {
        std::fprintf(stderr, "mp4-fuzz-seeds: %s could not be made\n", name.c_str());
        return false;
    }
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const bool tracks = write(argv[1], "many-tracks.mp4", manyTracksFile(1000));
    const bool gaps = write(argv[1], "64k-gaps.mp4", gapsFile());
    // A movie box found back from the end of a file of zeros, 16k pairs of
    // decoy headers past the end after it, and boxes of nothing after it.
    const bool decoys = write(argv[1], "zero-start-decoys.mp4", zeroStartWithDecoys(Decoys::pastTheEndAfter, 16384));
    const bool empty = write(argv[1], "zero-start-empty-boxes.mp4", zeroStartWithDecoys(Decoys::emptyBoxesAfter, 16384));
    TrackSpec sound;
    sound.video = false;
    sound.trackId = 2;
    sound.objectTypeIndication = 0x6B;
    std::string pairs;
    for (int k = 0; k < 8192; ++k) pairs += box("mdat", "") + box("moov", "");
    const bool after = write(argv[1], "empty-pairs-after.mp4", movieFile({TrackSpec(), sound}) + pairs);
    return tracks && gaps && decoys && empty && after ? 0 : 1;
}
