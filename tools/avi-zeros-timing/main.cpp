// How long the player takes to tell a file whose start is zeros: the kind
// the opening asks for (FileUtility::getFileType: the MP4 movie box looked
// for back from the end, the AVI movie data after the zeros), the reason a
// refusal gives (FileUtility::whyNotAMovie) and the AVI model's look past
// the zeros (AviLostStart::repair, over the file as the model reads it).
//
//   avi-zeros-timing FILE [REPEATS]
//
// Runs each REPEATS times (default 5) and prints the fastest and slowest run
// of each in milliseconds of wall time, and what each answered. A file of
// gigabytes of zeros is made in a moment with `truncate -s 2G FILE` (its
// blocks are not on the disk, so the reads measure the search, not the
// disk). Not part of the player.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "players/media/AviLostStart.h"
#include "tools/FileUtility.h"

namespace {

void timed(const char* what, int repeats, const std::function<std::string()>& run) {
    double fastest = 1e300;
    double slowest = 0.0;
    std::string answer;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        answer = run();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        fastest = std::min(fastest, ms);
        slowest = std::max(slowest, ms);
    }
    std::printf("%-26s %9.1f ms fastest %9.1f ms slowest: %s\n", what, fastest, slowest, answer.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: avi-zeros-timing FILE [REPEATS]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        std::fprintf(stderr, "avi-zeros-timing: %s cannot be read\n", path.c_str());
        return 2;
    }
    const auto size = static_cast<int64_t>(info.st_size);
    timed("getFileType", repeats, [&path] { return std::to_string(FileUtility::getFileType(path)); });
    timed("  movieBoxAfterZeros", repeats,
          [&path] { return std::to_string(FileUtility::movieBoxAfterZeros(path)); });
    timed("  aviDataAfterZeros", repeats,
          [&path] { return std::to_string(FileUtility::aviDataAfterZeros(path).firstChunk); });
    timed("whyNotAMovie", repeats, [&path] { return FileUtility::whyNotAMovie(path); });
    const AviByteReader read = [fd](int64_t position, unsigned char* bytes, int64_t count) {
        int64_t got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd, bytes + got, static_cast<size_t>(count - got), position + got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += n;
        }
        return true;
    };
    timed("AviLostStart::repair", repeats, [&read, size] {
        const AviLostStart::Repair repair = AviLostStart::repair(read, size);
        return repair.patches != nullptr ? "repaired: " + repair.leftOut : "refused: " + repair.refusal;
    });
    ::close(fd);
    return 0;
}
