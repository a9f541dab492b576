// Throughput of the byte sources over one large file that sits in the page
// cache, beside `cat FILE > /dev/null` timed in the same run. Without an
// argument a 256 MiB file is made in a private folder under /tmp and removed
// at the end; with one, that file is read.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "players/media/FileSourceFilter.h"
#include "players/media/ReadRequest.h"
#include "players/media/StreamSourceFilter.h"
#include "players/media/StreamSourceThreadedFilter.h"

// POSIX leaves this declaration to the program. runCat passes it on, so the child process gets the
// same environment as the bench.
extern char** environ;

namespace {

// 268,435,456 bytes, a whole number of the 1 MiB blocks makeFile writes, so its loop ends after
// 256 blocks with no partial one.
constexpr int64_t kFileSize = int64_t{256} << 20;

// The steady clock cannot jump when the system time is set. The byte count goes out through the
// pointer because the return value carries the time.
double seconds(const std::function<int64_t()>& run, int64_t* bytes) {
    const auto start = std::chrono::steady_clock::now();
    *bytes = run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// MB here means 1,000,000 bytes, not 1 MiB: 268,435,456 bytes in 0.1 s print as 2684.4 MB/s.
void report(const std::string& what, int64_t bytes, double time) {
    std::printf("%-58s %8.1f MB/s  (%.3f s, %lld bytes)\n", what.c_str(), static_cast<double>(bytes) / time / 1e6,
                time, static_cast<long long>(bytes));
}

// `cat FILE > /dev/null`, run without a shell.
int64_t runCat(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens /dev/null as its own standard output; the bench's stays as it is for the
    // table.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    int status = 0;
    // The order matters: waitpid needs the child id of a successful spawn, and status means
    // something only once waitpid has succeeded.
    if (posix_spawnp(&child, "cat", &actions, nullptr, argv, environ) != 0 || waitpid(child, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cat failed\n");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    // cat's output is not counted; the file's size stands in for it, since an exit status of 0
    // means the whole file was copied.
    return static_cast<int64_t>(std::filesystem::file_size(path));
}

// Opening the source is part of the measured time, as is allocating the buffer. The limit reaches
// only a StreamSourceFilter or a class derived from it; for another source it is ignored, and 0
// leaves the source unlimited.
int64_t readThrough(SourceFilter& source, const std::string& path, int32_t request, int64_t limit) {
    source.open(path);
    if (auto* stream = dynamic_cast<StreamSourceFilter*>(&source); stream != nullptr && limit > 0) {
        stream->setReadLimit(limit);
    }
    std::vector<unsigned char> buffer(static_cast<size_t>(request));
    int64_t total = 0;
    for (;;) {
        // Each pass takes a new request, so no returned size is left over from the pass before,
        // while the one buffer serves them all.
        ReadRequest read(RAW_BYTES, request);
        read.setBuffer(buffer.data());
        source.read(read);
        // A short read does not end the loop; only a size of zero or below does. A negative size
        // therefore ends the run just as the end of the file would, and the printed byte count
        // shows how far it got.
        if (read.getReturnedSize() <= 0) break;
        total += read.getReturnedSize();
    }
    return total;
}

std::string makeFile(std::string* folder) {
    // mkdtemp writes the folder's name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zemb-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    *folder = pattern;
    const std::string path = *folder + "/movie.bin";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::vector<unsigned char> block(1 << 20);
    // The generator must start from a nonzero state, because shifts and exclusive-ors of zero give
    // zero forever. The fixed start makes the same file in each run.
    uint64_t state = 88172645463325252ull;
    for (int64_t written = 0; written < kFileSize; written += static_cast<int64_t>(block.size())) {
        for (size_t i = 0; i < block.size(); ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            block[i] = static_cast<unsigned char>(state);
        }
        std::fwrite(block.data(), 1, block.size(), out);
    }
    std::fclose(out);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    // folder stays empty when a file is named on the command line, and the removal at the end
    // depends on that: the user's own file is left alone.
    const std::string path = argc > 1 ? argv[1] : makeFile(&folder);
    int64_t bytes = 0;
    // This time is thrown away; without this pass the first measured cat could be waiting for the
    // disk.
    seconds([&] { return runCat(path); }, &bytes);  // into the page cache

    const double catTime = seconds([&] { return runCat(path); }, &bytes);
    report("cat FILE > /dev/null", bytes, catTime);

    // A case holds a factory rather than a source, so a source is made only when its turn comes
    // and carries nothing over from an earlier case.
    struct Case {
        std::string what;
        std::function<std::unique_ptr<SourceFilter>()> make;
        int32_t request;
        int64_t limit = 0;  // bytes to read; 0: the whole file
    };
    const int32_t k64 = 64 << 10;
    const int32_t m1 = 1 << 20;
    // The rows run and print in this order, and a row called "same" refers to the one above it, so
    // the two have to stay together.
    const std::vector<Case> cases = {
        {"FileSourceFilter, 64 KiB requests", [] { return std::make_unique<FileSourceFilter>(); }, k64},
        {"FileSourceFilter, 1 MiB requests", [] { return std::make_unique<FileSourceFilter>(); }, m1},
        {"StreamSourceFilter, 64 KiB requests", [] { return std::make_unique<StreamSourceFilter>(); }, k64},
        {"StreamSourceFilter, 1 MiB requests", [] { return std::make_unique<StreamSourceFilter>(); }, m1},
        {"StreamSourceThreadedFilter, 64 KiB blocks, 64 KiB requests",
         [=] { return std::make_unique<StreamSourceThreadedFilter>(nullptr, nullptr, k64, false); }, k64,
         int64_t{32} << 20},  // the first 32 MiB: the whole file takes most of a minute
        {"StreamSourceThreadedFilter, 1 MiB blocks, 64 KiB requests",
         [=] { return std::make_unique<StreamSourceThreadedFilter>(nullptr, nullptr, m1, false); }, k64},
        {"  same, bufferReads", [=] { return std::make_unique<StreamSourceThreadedFilter>(nullptr, nullptr, m1, true); },
         k64},
        {"StreamSourceThreadedFilter, 1 MiB blocks, 1 MiB requests",
         [=] { return std::make_unique<StreamSourceThreadedFilter>(nullptr, nullptr, m1, false); }, m1},
        {"  same, bufferReads", [=] { return std::make_unique<StreamSourceThreadedFilter>(nullptr, nullptr, m1, true); },
         m1},
        {"StreamSourceThreadedFilter, 4 MiB blocks, 1 MiB requests",
         [=] { return std::make_unique<StreamSourceThreadedFilter>(nullptr, nullptr, 4 * m1, false); }, m1},
    };
    for (const Case& c : cases) {
        // The source is made before the clock starts and destroyed after its row is printed;
        // neither counts.
        std::unique_ptr<SourceFilter> source = c.make();
        const double time = seconds([&] { return readThrough(*source, path, c.request, c.limit); }, &bytes);
        report(c.what, bytes, time);
    }
    // cat once more, so a busy machine shows in both ends of the table.
    report("cat FILE > /dev/null (again)", bytes, seconds([&] { return runCat(path); }, &bytes));

    if (!folder.empty()) std::filesystem::remove_all(folder);
    return 0;
}
