/*
 * Gets test movies from bash scripts, has ffprobe and ffmpeg report on them as a reference, and
 * runs the same files or bytes through the player's own read chain. Both filters of that chain
 * draw on one pool, to which chunk memory must go back. indexPass and next move the same source,
 * so a pass after indexPass has to seek first, as playPass does from the header that indexPass
 * keeps.
 */
#include "AviTestMedia.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "players/media/FileSourceFilter.h"
#include "players/media/ReadRequest.h"
#include "players/media/StreamSourceFilter.h"

namespace avi_test {

// A file of zero bytes counts as missing and is made again. A non-empty one is taken as it is, so
// a changed script shows only after the old file is deleted.
std::string moviePath(const std::string& name) {
    const std::string folder = std::string(ZEMB_BINARY_DIR) + "/test-media/media";
    const std::string path = folder + "/" + name;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && status.st_size > 0) return path;
    const std::string script = std::string(ZEMB_SOURCE_DIR) + "/tests/fixtures/make-avi.sh";
    if (runProgram({"bash", script, folder, name}, nullptr) != 0 || stat(path.c_str(), &status) != 0) {
        std::fprintf(stderr, "could not make the test file %s\n", name.c_str());
        return std::string();
    }
    return path;
}

// Unlike moviePath, this runs the script on each call and goes by its exit status alone.
std::string mp4ClipPath(const std::string& name) {
    const std::string folder = std::string(ZEMB_BINARY_DIR) + "/test-media/mp4";
    const std::string script = std::string(ZEMB_SOURCE_DIR) + "/tests/fixtures/make-mp4.sh";
    if (runProgram({"bash", script, folder, name}, nullptr) != 0) return std::string();
    return folder + "/" + name;
}

std::string mp4ClipBytes(const std::string& name) {
    const std::string path = mp4ClipPath(name);
    return path.empty() ? std::string() : readFile(path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each line is one stream: codec_type=video|width=160 becomes two map entries. The exit status of
// ffprobe is not looked at, and no output gives an empty list.
std::vector<std::map<std::string, std::string>> probeStreams(const std::string& path) {
    std::string text;
    runProgram({"ffprobe", "-v", "error", "-show_entries",
                "stream=codec_type,codec_tag_string,nb_frames,duration,width,height,sample_rate,channels", "-of",
                "compact=p=0", path},
               &text);
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '|')) {
            const size_t eq = part.find('=');
            if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
        }
        if (!fields.empty()) streams.push_back(fields);
    }
    return streams;
}

// A line such as 12,K__ yields 12; the K is looked for only after the comma.
std::vector<int64_t> probeKeyFrames(const std::string& path) {
    std::string text;
    runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=dts,flags", "-of",
                "csv=p=0", path},
               &text);
    std::vector<int64_t> keys;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos && line.find('K', comma) != std::string::npos) {
            keys.push_back(std::stoll(line.substr(0, comma)));
        }
    }
    return keys;
}

// The final - sends the copied stream to stdout, where it is caught in `bytes`; -nostdin keeps
// ffmpeg off the test's own input.
std::string copyStream(const std::string& path, const std::string& map, const std::string& format) {
    std::string bytes;
    runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", map, "-c", "copy", "-f", format, "-"},
               &bytes);
    return bytes;
}

// Steps from header to header and stops at the first bytes that are no Layer III header, so a tag
// in front yields no frames at all.
std::vector<std::string> mp3Frames(const std::string& bytes) {
    static const int kMpeg1Rates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kMpeg2Rates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int kSampleRates[4] = {44100, 48000, 32000, 0};
    std::vector<std::string> frames;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const auto* h = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || ((h[1] >> 1) & 3) != 1) break;
        const int version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        const bool mpeg1 = version == 3;
        const int bitRate = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[h[2] >> 4];
        int sampleRate = kSampleRates[(h[2] >> 2) & 3];
        if (version == 2) sampleRate /= 2;
        if (version == 0) sampleRate /= 4;
        // The tables hold 0 for indexes without a usable rate; leaving here also keeps the next
        // line from dividing by 0.
        if (bitRate == 0 || sampleRate == 0) break;
        // MPEG-1 at 128 kbit/s and 44100 Hz: 144000 * 128 / 44100 is 417 in whole numbers, 418
        // with the padding bit.
        const size_t length = static_cast<size_t>((mpeg1 ? 144000 : 72000) * bitRate / sampleRate + ((h[2] >> 1) & 1));
        if (at + length > bytes.size()) break;
        frames.push_back(bytes.substr(at, length));
        at += length;
    }
    return frames;
}

// The links are raw pointers; `pool` and `source` are declared before the filters and so are
// destroyed after them.
Chain::Chain(std::unique_ptr<SourceFilter> byteSource) : source(std::move(byteSource)) {
    chunks.setInputFilter(source.get());
    chunks.setPool(&pool.pool);
    indexFilter.setInputFilter(&chunks);
    indexFilter.setPool(&pool.pool);
    indexFilter.setIndexAVI(&index);
}

Chain::~Chain() = default;

// Goes round the index filter, so `index` gains nothing. The chunk should end in release(), which
// has the pool, as in playPass.
std::unique_ptr<AVIChunk> Chain::next() {
    ReadRequest request(CHUNK, 1);
    chunks.read(request);
    if (request.getReturnedSize() != 1) return nullptr;
    return std::unique_ptr<AVIChunk>(dynamic_cast<AVIChunk*>(request.getChunk()));
}

std::vector<std::string> Chain::indexPass() {
    std::vector<std::string> types;
    for (;;) {
        ReadRequest request(CHUNK, 1);
        indexFilter.read(request);
        if (request.getReturnedSize() != 1) return types;
        auto* chunk = dynamic_cast<AVIChunk*>(request.getChunk());
        types.push_back(chunk->getType());
        // The header is kept after the pass, so its buffer goes back to the pool now and its
        // pointer is cleared. `continue` skips release(), which would give up the chunk that
        // `header` now owns.
        if (auto* headerChunk = dynamic_cast<HeaderChunk*>(chunk)) {
            pool.pool.release(headerChunk->getMemoryBuffer());
            headerChunk->setMemoryBuffer(nullptr);
            header.reset(headerChunk);
            continue;
        }
        release(chunk);
    }
}

std::unique_ptr<Chain> fileChain(const std::string& path) {
    auto source = std::make_unique<FileSourceFilter>();
    source->open(path);
    return std::make_unique<Chain>(std::move(source));
}

// The string stream holds its own copy, so `bytes` need not outlive the call.
std::unique_ptr<Chain> bytesChain(const std::string& bytes, int32_t maxBufferSize, bool bufferReads) {
    auto stream = std::make_unique<std::istringstream>(bytes);
    return std::make_unique<Chain>(
        std::make_unique<StreamSourceFilter>(nullptr, std::move(stream), maxBufferSize, bufferReads));
}

}  // namespace avi_test
