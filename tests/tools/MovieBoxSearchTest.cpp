// The search for the movie box of an MP4 file whose start is zeros (a
// download not completed): back from the end, at most 64 MiB, the box
// nearest the end that opens with the movie header or ends the file.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TempFolder.h"
#include "tools/FileUtility.h"
#include "tools/MovieBoxSearch.h"

namespace {

std::string u32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A movie box of `size` bytes opening with a movie header.
std::string movieBox(uint32_t size = 124) { return u32(size) + "moov" + u32(size - 8) + "mvhd"; }

// A sparse file of zeros of that size with `bytes` written at `at`.
std::string sparseFile(const TempFolder& folder, int64_t size, int64_t at, const std::string& bytes) {
    const std::string path = folder.file("download.mp4");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    return path;
}

}  // namespace

// The bound: a movie box that starts just beyond the 64 MiB before the end
// is not looked at (neither by the file kind nor by the search), one that
// starts at it is found. Sparse files: nothing is written but the box.
TEST(MovieBoxSearch, LooksNoFurtherThan64MiBBackFromTheEnd) {
    TempFolder folder;
    const int64_t size = MovieBoxSearch::searched + (int64_t{1} << 20);
    const int64_t bound = size - MovieBoxSearch::searched;
    const struct {
        int64_t at;
        bool found;
    } cases[] = {{bound, true}, {bound - 1, false}, {bound - 16, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        const std::string path = sparseFile(folder, size, c.at, movieBox());
        EXPECT_EQ(FileUtility::movieBoxAfterZeros(path), c.found ? c.at : -1);
        EXPECT_EQ(FileUtility::getFileType(path), c.found ? FileUtility::mp4File : FileUtility::otherFile);
    }
}

// The candidates, as the search meets them back from the end: the nearest
// one that fits the file wins; one that runs past the end, or is shorter
// than two headers, is passed over; one without the movie header counts
// only where it ends the file; a header across two of the search's blocks
// (1 MiB) is found.
TEST(MovieBoxSearch, TakesTheNearestMovieBoxThatFitsTheFile) {
    const int64_t size = int64_t{3} << 20;
    const int64_t blockEdge = size - (int64_t{1} << 20);
    std::string file(static_cast<size_t>(size), '\0');
    const auto place = [&](int64_t at, const std::string& bytes) {
        file.replace(static_cast<size_t>(at), bytes.size(), bytes);
    };
    const auto search = [&] {
        return MovieBoxSearch::findFromEnd(
            [&](int64_t position, unsigned char* bytes, int64_t count) {
                std::copy(file.begin() + position, file.begin() + position + count, bytes);
                return count;
            },
            size);
    };
    EXPECT_EQ(search(), -1);
    place(1000, movieBox());
    EXPECT_EQ(search(), 1000);
    place(5000, movieBox());
    EXPECT_EQ(search(), 5000);
    // Past the end of the file, and too short: passed over.
    place(size - 200, movieBox(300));
    place(size - 400, movieBox(12));
    EXPECT_EQ(search(), 5000);
    // Without the movie header: only where it ends the file.
    place(size - 1000, u32(100) + "moov" + u32(92) + "trak");
    EXPECT_EQ(search(), 5000);
    place(size - 100, u32(100) + "moov" + u32(92) + "trak");
    EXPECT_EQ(search(), size - 100);
    // Its type on one side of a block's edge, its size on the other.
    file.replace(static_cast<size_t>(size - 100), 100, std::string(100, '\0'));
    place(blockEdge - 6, movieBox());
    EXPECT_EQ(search(), blockEdge - 6);
}
