// The open of AVI files of the extended format through the play model of
// the configuration fragment (tests/media/avi-chain.xml), as the player
// opens them:
//
// - ManyParts: a small movie followed by thousands of "AVIX" parts, as
//   hostile or broken files hold them (each under 1 MB up to 16,000 parts):
//   each part a picture chunk whose size claims 4 GB (damaged_sizes), an
//   empty movi list (empty_parts), or a movi list with a small picture
//   after a form header of 12 damaged bytes (damaged_headers), or a form
//   and movi list whose sizes are 0 with a small picture (unsized). The open
//   should grow with the parts, not with their square. Counters: the parts
//   found and the log lines written.
// - CutShort: a movie of 1.1 GB in three parts with its indexes ("idx1",
//   a standard index per stream and part), whole and cut at 70 % (in the
//   second part, whose standard indexes lie past the cut), warm cache.
//   Counters: the pictures indexed and the length shown in seconds.
//
// The files are written once per shape into a private folder under /tmp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "AviModelHarness.h"
#include "RiffWriter.h"
#include "TempFolder.h"
#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"
#include "players/media/AviChunkFilter.h"
#include "players/media/IndexAVI.h"

namespace {

using riff_test::chunk;
using riff_test::chunkHeader;
using riff_test::le16;
using riff_test::le32;
using riff_test::list;

// Counts the log lines instead of writing them.
class CountingLog : public EnvironmentInterface, public LoggerContextInterface {
public:
    CountingLog() { setInstance(this); }
    LoggerContextInterface* getLoggerContext() override { return this; }
    void enableFileLogging() override {}
    void clearLog() override {}
    void reopenLog() override {}
    void logError(const std::string& error, const std::string&, int) override { log(error); }
    void log(const std::string&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++lines_;
    }
    void setApplicationName(const std::string&) override {}
    int64_t take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(lines_, 0);
    }

private:
    std::mutex mutex_;
    int64_t lines_ = 0;
};

CountingLog& countingLog() {
    static CountingLog log;
    return log;
}

TempFolder& folder() {
    static TempFolder made;
    return made;
}

const std::string& manyParts(int shape, int parts) {
    static std::map<std::pair<int, int>, std::string> paths;
    const auto found = paths.find({shape, parts});
    if (found != paths.end()) return found->second;
    const std::string bytes = riff_test::manyPartsMovie(static_cast<riff_test::PartShape>(shape), parts);
    const std::string name = "parts-" + std::to_string(shape) + "-" + std::to_string(parts) + ".avi";
    return paths[{shape, parts}] = folder().write(name, bytes);
}

void ManyParts(benchmark::State& state) {
    const std::string& path = manyParts(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    avi_model_test::AviMedia media;
    countingLog().take();
    size_t found = 0;
    for (auto _ : state) {
        if (!media.open(path)) state.SkipWithError("the movie did not open");
        found = media.playModel()->getChunkFilter()->getMoviParts().size();
        media.context->close();
    }
    state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1000.0;
    state.counters["parts_found"] = static_cast<double>(found);
    state.counters["log_lines"] =
        benchmark::Counter(static_cast<double>(countingLog().take()), benchmark::Counter::kAvgIterations);
}

// The extended movie of 1.1 GB: 25 pictures a second of 200,000 bytes (a
// key picture every 25), each followed by its MP3 sound chunk of 418
// bytes, in three parts of 2,000 pictures each, as a muxer writes it: an
// "idx1" after the first part's movi list, a standard index per stream at
// the end of each, a super index per stream naming them.
constexpr int kPartFrames = 2000;
constexpr int kParts = 3;
constexpr size_t kPictureBytes = 200000;
constexpr size_t kSoundBytes = 418;

std::string superIndex(const std::string& id) {
    return le16(4) + std::string(2, '\0') + le32(0) + id + std::string(12, '\0') + std::string(16 * kParts, '\0');
}

std::string standardIndex(const std::string& id, uint64_t base, const std::vector<uint64_t>& positions, uint32_t size,
                          bool video) {
    std::string out = le16(2) + std::string(1, '\0') + std::string(1, '\x01') +
                      le32(static_cast<uint32_t>(positions.size())) + id + le32(static_cast<uint32_t>(base)) +
                      le32(static_cast<uint32_t>(base >> 32)) + le32(0);
    for (size_t k = 0; k < positions.size(); ++k) {
        const bool key = !video || k % 25 == 0;
        out += le32(static_cast<uint32_t>(positions[k] + 8 - base)) + le32(size | (key ? 0u : 0x80000000u));
    }
    return out;
}

std::string extendedMovie(double cutAt) {
    const std::string name = cutAt < 1.0 ? "extended-cut.avi" : "extended.avi";
    const std::string path = folder().file(name);
    riff_test::AviLayout layout = riff_test::plainMovie(1, 24, 25, 1, kSoundBytes);
    layout.video.length = kPartFrames * kParts;
    layout.audio.length = kPartFrames * kParts;
    layout.audio.scale = 1;
    layout.audio.rate = 25;
    const std::string video = riff_test::videoStreamList(layout.video, layout.video.length);
    const std::string audio = riff_test::audioStreamList(layout.audio, layout.audio.length);
    // Each stream list with its super index after the format.
    const std::string videoList = list("strl", video.substr(12) + chunk("indx", superIndex("00dc")));
    const std::string audioList = list("strl", audio.substr(12) + chunk("indx", superIndex("01wb")));
    const std::string odml = list("odml", chunk("dmlh", le32(kPartFrames * kParts) + std::string(244, '\0')));
    const std::string hdrl = list("hdrl", chunk("avih", std::string(56, '\0')) + videoList + audioList + odml);
    // "RIFF" size "AVI " "LIST" size "hdrl" "avih" ... "strl": where the
    // super indexes' entries begin.
    const size_t avih = 12 + 12 + 8 + 56;
    const std::vector<size_t> superAt = {avih + 12 + (video.size() - 12) + 8 + 24,
                                         avih + videoList.size() + 12 + (audio.size() - 12) + 8 + 24};
    std::string file = "RIFF" + le32(0) + "AVI " + hdrl;
    std::vector<std::vector<uint64_t>> indexAt(2);
    std::vector<std::vector<uint32_t>> indexSize(2);
    const std::string picture = riff_test::mpeg4Picture(false, kPictureBytes);
    const std::string key = riff_test::mpeg4Picture(true, kPictureBytes);
    const std::string sound = chunk("01wb", std::string(kSoundBytes, 'a'));
    std::ofstream out(path, std::ios::binary);
    uint64_t written = 0;
    const auto put = [&](const std::string& bytes) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        written += bytes.size();
    };
    put(file);
    std::vector<uint64_t> forms;
    std::vector<uint64_t> moviSizes;
    for (int p = 0; p < kParts; ++p) {
        forms.push_back(written);
        if (p > 0) put("RIFF" + le32(0) + "AVIX");
        const uint64_t movi = written;
        put("LIST" + le32(0) + "movi");
        std::vector<uint64_t> pictures;
        std::vector<uint64_t> sounds;
        std::string entries;
        for (int f = 0; f < kPartFrames; ++f) {
            pictures.push_back(written);
            entries += "00dc" + le32(f % 25 == 0 ? 0x10u : 0u) + le32(static_cast<uint32_t>(written - movi - 8)) +
                       le32(kPictureBytes);
            put(chunk("00dc", f % 25 == 0 ? key : picture));
            sounds.push_back(written);
            entries += "01wb" + le32(0x10u) + le32(static_cast<uint32_t>(written - movi - 8)) + le32(kSoundBytes);
            put(sound);
        }
        indexAt[0].push_back(written);
        const std::string videoIndex = chunk("ix00", standardIndex("00dc", movi, pictures, kPictureBytes, true));
        indexSize[0].push_back(static_cast<uint32_t>(videoIndex.size()));
        put(videoIndex);
        indexAt[1].push_back(written);
        const std::string audioIndex = chunk("ix01", standardIndex("01wb", movi, sounds, kSoundBytes, false));
        indexSize[1].push_back(static_cast<uint32_t>(audioIndex.size()));
        put(audioIndex);
        moviSizes.push_back(written - movi - 8);
        if (p == 0) put(chunk("idx1", entries));
    }
    const uint64_t end = written;
    const auto patch = [&](uint64_t at, const std::string& bytes) {
        out.seekp(static_cast<std::streamoff>(at));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    for (int p = 0; p < kParts; ++p) {
        const uint64_t formEnd = p + 1 < kParts ? forms[static_cast<size_t>(p) + 1] : end;
        patch(forms[static_cast<size_t>(p)] + 4, le32(static_cast<uint32_t>(formEnd - forms[static_cast<size_t>(p)] - 8)));
        const uint64_t movi = forms[static_cast<size_t>(p)] + (p == 0 ? file.size() : 12);
        patch(movi + 4, le32(static_cast<uint32_t>(moviSizes[static_cast<size_t>(p)])));
    }
    for (size_t s = 0; s < 2; ++s) {
        patch(superAt[s] - 24 + 4, le32(kParts));
        for (size_t p = 0; p < kParts; ++p) {
            patch(superAt[s] + 16 * p, le32(static_cast<uint32_t>(indexAt[s][p])) +
                                           le32(static_cast<uint32_t>(indexAt[s][p] >> 32)) + le32(indexSize[s][p]) +
                                           le32(kPartFrames));
        }
    }
    out.close();
    if (cutAt < 1.0) std::filesystem::resize_file(path, static_cast<uintmax_t>(static_cast<double>(end) * cutAt));
    return path;
}

const std::string& extendedPath(bool cut) {
    static std::map<bool, std::string> paths;
    const auto found = paths.find(cut);
    if (found != paths.end()) return found->second;
    return paths[cut] = extendedMovie(cut ? 0.7 : 1.0);
}

void CutShort(benchmark::State& state) {
    const std::string& path = extendedPath(state.range(0) != 0);
    avi_model_test::AviMedia media;
    // A first open warms the cache.
    if (!media.open(path)) state.SkipWithError("the movie did not open");
    media.context->close();
    int32_t pictures = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        if (!media.open(path)) state.SkipWithError("the movie did not open");
        pictures = media.playModel()->getIndexAVI()->getVideoCount();
        seconds = media.model()->duration(0);
        media.context->close();
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["pictures"] = pictures;
    state.counters["length_s"] = seconds;
}

}  // namespace

BENCHMARK(ManyParts)
    ->ArgNames({"shape", "parts"})
    ->ArgsProduct({{static_cast<int>(riff_test::PartShape::damagedSize), static_cast<int>(riff_test::PartShape::empty),
                    static_cast<int>(riff_test::PartShape::damagedHeader),
                    static_cast<int>(riff_test::PartShape::unsized)},
                   {1000, 4000, 16000, 64000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CutShort)->ArgName("cut")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
