/*
 * Supplies decoder tests with clips, reference output and scripted input. Clips are made on demand
 * and kept on disk, while child processes decode them into samples or pictures that a test can
 * compare with its own results. The two filters stand in for a real input chain: one cuts a byte
 * string into chunks, the other hands out queued frames, both in buffers acquired from their pool.
 * Both signal the end by leaving the request untouched.
 */
#include "DecoderTestMedia.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "AviTestMedia.h"
#include "framework/ObjectPool.h"
#include "players/media/AVIChunk.h"
#include "players/media/ReadRequest.h"
#include "tools/MemoryBuffer.h"

namespace decoder_test {

namespace {

const std::string kTool = std::string(ZEMB_BINARY_DIR) + "/tools/tavlon-decode/tavlon-decode";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A pooled buffer holding `bytes` at `offset`.
MemoryBuffer* pooledBuffer(ObjectPool* pool, const std::string& bytes, size_t offset) {
    auto* buffer = static_cast<MemoryBuffer*>(pool->acquire());
    // The extra byte keeps the requested size above zero even for empty bytes at offset 0.
    ensureBufferSize(*buffer, static_cast<uint32_t>(offset + bytes.size() + 1));
    std::memcpy(buffer->getData() + offset, bytes.data(), bytes.size());
    return buffer;
}

}  // namespace

std::string clipPath(const std::string& name) {
    const std::string folder = std::string(ZEMB_BINARY_DIR) + "/test-media/codec";
    const std::string path = folder + "/" + name;
    struct stat status {};
    // A non-empty clip from an earlier run is reused, so a changed script takes effect only once
    // the old clip is deleted.
    if (stat(path.c_str(), &status) == 0 && status.st_size > 0) return path;
    const std::string script = std::string(ZEMB_SOURCE_DIR) + "/tests/fixtures/make-video.sh";
    if (avi_test::runProgram({"bash", script, folder, name}, nullptr) != 0 || stat(path.c_str(), &status) != 0) {
        std::fprintf(stderr, "could not make the clip %s\n", name.c_str());
        return std::string();
    }
    return path;
}

std::vector<int16_t> ffmpegPcm(const std::string& path) {
    std::string pcm;
    // The output is raw s16le without a header, so every byte of it belongs to a sample.
    avi_test::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-c:a", "mp3float", "-i", path, "-map", "0:a:0", "-f",
                          "s16le", "-"},
                         &pcm);
    return samples(pcm);
}

size_t pictureBytes(int32_t coreFormat, int32_t width, int32_t height) {
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    switch (coreFormat) {
        case 3:
        case 13:
            return w * h + h * w / 4 + (h / 2) * (w / 2);
        case 4:
        case 5:
        case 14:
            return 4 * w * h;
        case 6:
        case 7:
            // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
            return ((3 * w + 3) & ~size_t{3}) * h;
        default:
            return 2 * w * h;
    }
}

std::vector<std::string> toolPictures(const std::string& clip, int32_t coreFormat, int32_t width, int32_t height,
                                      int32_t level) {
    // The process id keeps test processes running side by side from overwriting each other's
    // output.
    const std::string out = std::string(ZEMB_BINARY_DIR) + "/test-media/codec/context-" + std::to_string(getpid()) +
                            "-" + std::to_string(coreFormat) + ".raw";
    std::vector<std::string> pictures;
    if (avi_test::runProgram({kTool, clip, out, "--pp", std::to_string(level), "--format", std::to_string(coreFormat)},
                             nullptr) != 0) {
        std::remove(out.c_str());
        return pictures;
    }
    const std::string bytes = readFile(out);
    std::remove(out.c_str());
    const size_t size = pictureBytes(coreFormat, width, height);
    // Only whole pictures are kept, and a shorter tail is ignored. Width and height must be
    // positive, since a size of 0 would never advance the loop.
    for (size_t at = 0; at + size <= bytes.size(); at += size) pictures.push_back(bytes.substr(at, size));
    return pictures;
}

// The halved size drops an odd last byte: 5 bytes give 2 samples.
std::vector<int16_t> samples(const std::string& pcm) {
    std::vector<int16_t> values(pcm.size() / 2);
    if (!values.empty()) std::memcpy(values.data(), pcm.data(), values.size() * 2);
    return values;
}

// Lists of different length give -1, so a caller checking only an upper bound would miss that
// case. Subtracting as int matters, since 32767 and -32768 differ by 65535.
int maxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    if (a.size() != b.size()) return -1;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

ByteChunkFilter::ByteChunkFilter(ObjectPool* pool, std::string bytes) : bytes_(std::move(bytes)) { setPool(pool); }

void ByteChunkFilter::read(ReadRequest& request) {
    // Counted before the checks, so refused requests and those at the end count too.
    ++reads;
    if (request.getType() != CHUNK || position_ >= bytes_.size() || request.getRequestedSize() <= 0) return;
    // With 10 bytes, requests for 4 return 4, 4 and 2, then nothing.
    const size_t size = std::min(static_cast<size_t>(request.getRequestedSize()), bytes_.size() - position_);
    auto* chunk = new Chunk();
    chunk->setMemoryBuffer(pooledBuffer(getPool(), bytes_.substr(position_, size), 0));
    chunk->setSize(static_cast<int32_t>(size));
    chunk->setFlag(1);
    position_ += size;
    request.setChunk(chunk);
    request.setReturnedSize(static_cast<int32_t>(size));
}

void FrameChunkFilter::read(ReadRequest& request) {
    if (request.getType() != CHUNK || frames_.empty()) return;
    // Copied, because pop_front destroys the queued element.
    const Frame frame = frames_.front();
    frames_.pop_front();
    auto* chunk = new VideoChunk();
    // The payload starts 8 bytes into the buffer, and the chunk's size leaves those 8 out.
    chunk->setMemoryBuffer(pooledBuffer(getPool(), frame.payload, 8));
    chunk->setSize(static_cast<int32_t>(frame.payload.size()));
    chunk->setTime(frame.time);
    request.setChunk(chunk);
    // Counts chunks here, whereas ByteChunkFilter returns a number of bytes.
    request.setReturnedSize(1);
}

}  // namespace decoder_test
