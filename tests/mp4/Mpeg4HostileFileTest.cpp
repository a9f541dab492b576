// Hostile files are played or refused within bounded memory: decoy box
// headers around a movie box found back from the end of a file that starts
// with zeros (16k pairs, under a megabyte), and a file of 1 GB of zeros
// (sparse). Decoy movie boxes of sizes past the end after the movie box
// were each fitted to the file, and the file refused at its box cap holding
// 54 MB more than before it opened (70 MB in zemb-play); boxes of nothing
// after it held 46 MB before the file was refused at the box cap, their
// fields uncounted. The movie plays now, the decoys passed over. Their
// times are bench/mp4-hostile's.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "BoxWriter.h"
#include "Mp4ModelHarness.h"
#include "PeakMemory.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "tools/FileUtility.h"

using namespace mp4_model_test;
using namespace mp4_test;

namespace {

constexpr long kMostKib = 64L << 10;
constexpr size_t kPairs = 16384;

// How the open ended: "" where the movie opened, else the words it was
// refused with.
std::string openEnding(const std::string& path) {
    Mp4Media media;
    try {
        return media.open(path) ? "" : "not opened";
    } catch (const ZembException& e) {
        return e.getMessage();
    }
}

}  // namespace

TEST(Mpeg4HostileFileTest, DecoysAroundAMovieBoxFoundFromTheEndCostLittle) {
    const struct {
        const char* what;
        Decoys decoys;
        const char* ending;
    } cases[] = {
        {"past the end, after the movie box", Decoys::pastTheEndAfter, ""},
        {"past the end, before the movie box", Decoys::pastTheEndBefore, ""},
        {"boxes of nothing after the movie box", Decoys::emptyBoxesAfter, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string bytes = zeroStartWithDecoys(c.decoys, kPairs);
        ASSERT_LT(bytes.size(), 1u << 20);
        const std::string path = folder.write("decoys.mp4", bytes);
        EXPECT_EQ(FileUtility::getFileType(path), FileUtility::mp4File);
        std::string ending;
        const long peak = test_support::peakRiseKib([&] { ending = openEnding(path); });
        EXPECT_EQ(ending, c.ending);
        EXPECT_LT(peak, kMostKib * test_support::sanitizerChurnPeakFactor);
    }
}

// A download of 1 GB of which nothing has come: no movie box stands in the
// last 64 MiB, so it is no MP4 file to the player, and the MP4 reader,
// asked all the same, refuses it as one without a description of its
// pictures; neither holds more than its search's block.
TEST(Mpeg4HostileFileTest, AGigabyteOfZerosIsRefusedWithinBoundedMemory) {
    TempFolder folder;
    const std::string path = folder.file("zeros.mp4");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, int64_t{1} << 30), 0);
    ::close(fd);
    int kind = -1;
    std::string ending;
    const long peak = test_support::peakRiseKib([&] {
        kind = FileUtility::getFileType(path);
        ending = openEnding(path);
    });
    EXPECT_EQ(kind, FileUtility::otherFile);
    EXPECT_EQ(ending, "the file holds no description of its pictures and sound: it is incomplete or not an MP4 movie");
    EXPECT_LT(peak, kMostKib * test_support::sanitizerPeakFactor);
}
