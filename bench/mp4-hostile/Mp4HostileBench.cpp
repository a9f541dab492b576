#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BoxWriter.h"
#include "Mp4ModelHarness.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "tools/FileUtility.h"

namespace {

using namespace mp4_model_test;
using namespace mp4_test;

// The file's kind as the player asks it, then the MP4 reader's open (the
// model and its chain made outside the time).
void openAsThePlayerDoes(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        state.PauseTiming();
        auto media = std::make_unique<Mp4Media>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(FileUtility::getFileType(path));
        try {
            benchmark::DoNotOptimize(media->open(path));
        } catch (const ZembException&) {
        }
        state.PauseTiming();
        media.reset();
        state.ResumeTiming();
    }
}

void decoys(benchmark::State& state, Decoys kind) {
    TempFolder folder;
    const std::string path = folder.write("decoys.mp4", zeroStartWithDecoys(kind, 16384));
    openAsThePlayerDoes(state, path);
}

void BM_DecoysPastTheEndAfterTheMovieBox(benchmark::State& state) { decoys(state, Decoys::pastTheEndAfter); }
void BM_DecoysPastTheEndBeforeTheMovieBox(benchmark::State& state) { decoys(state, Decoys::pastTheEndBefore); }
void BM_EmptyBoxesAfterTheMovieBox(benchmark::State& state) { decoys(state, Decoys::emptyBoxesAfter); }

std::string gigabyteOfZeros(benchmark::State& state, const TempFolder& folder) {
    const std::string path = folder.file("zeros.mp4");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, int64_t{1} << 30) != 0) state.SkipWithError("no sparse file");
    if (fd >= 0) ::close(fd);
    return path;
}

// What the player does with it: its kind, from the first bytes and the
// search for a movie box in the last 64 MiB, says it is no movie.
void BM_GigabyteOfZerosKind(benchmark::State& state) {
    TempFolder folder;
    const std::string path = gigabyteOfZeros(state, folder);
    for (auto _ : state) benchmark::DoNotOptimize(FileUtility::getFileType(path));
}

// The kind, then the MP4 reader's open all the same (which searches again
// and refuses it), as a caller that opens it regardless would.
void BM_GigabyteOfZerosOpened(benchmark::State& state) {
    TempFolder folder;
    openAsThePlayerDoes(state, gigabyteOfZeros(state, folder));
}

BENCHMARK(BM_DecoysPastTheEndAfterTheMovieBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoysPastTheEndBeforeTheMovieBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyBoxesAfterTheMovieBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GigabyteOfZerosKind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GigabyteOfZerosOpened)->Unit(benchmark::kMillisecond);

}  // namespace
