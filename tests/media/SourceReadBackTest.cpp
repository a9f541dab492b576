// Every byte source, with and without read-ahead and buffering, gives back
// the exact bytes of generated files of 0 bytes, 1 byte, an odd size and
// 64 MiB, read in requests of random sizes with random seeks between them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "TempFolder.h"
#include "players/media/FileSourceFilter.h"
#include "players/media/ReadRequest.h"
#include "players/media/SourceFilterException.h"
#include "players/media/StreamSourceFilter.h"
#include "players/media/StreamSourceThreadedFilter.h"

namespace {

// The value takes part in the seed of SetUp, so a changed order changes the random sequence of the
// cases. A new source needs its own case in name() and make(), where the default branch would
// otherwise take it for ReadAheadBuffered.
enum class Source { File, FileBuffered, Stream, StreamBuffered, ReadAhead, ReadAheadBuffered };

const char* name(Source source) {
    switch (source) {
        case Source::File: return "File";
        case Source::FileBuffered: return "FileBuffered";
        case Source::Stream: return "Stream";
        case Source::StreamBuffered: return "StreamBuffered";
        case Source::ReadAhead: return "ReadAhead";
        default: return "ReadAheadBuffered";
    }
}

// Gives back a source that is not open yet; SetUp opens it on the file of the case.
std::unique_ptr<SourceFilter> make(Source source) {
    switch (source) {
        case Source::File: return std::make_unique<FileSourceFilter>(nullptr, 65536, false);
        case Source::FileBuffered: return std::make_unique<FileSourceFilter>(nullptr, 65536, true);
        case Source::Stream: return std::make_unique<StreamSourceFilter>(nullptr, nullptr, 65536, false);
        case Source::StreamBuffered: return std::make_unique<StreamSourceFilter>(nullptr, nullptr, 65536, true);
        case Source::ReadAhead: return std::make_unique<StreamSourceThreadedFilter>(nullptr, nullptr, 1 << 20, false);
        default: return std::make_unique<StreamSourceThreadedFilter>(nullptr, nullptr, 1 << 20, true);
    }
}

// Read-ahead sources get fewer seeks in the large file and refuse a bad target with -1, where the
// others throw.
bool isReadAhead(Source source) { return source == Source::ReadAhead || source == Source::ReadAheadBuffered; }

// The large file is made once per build folder and shared by the cases:
// writing 64 MiB for every case would cost more than reading it.
std::string sharedLargeFile(size_t size) {
    const std::string folder = std::string(ZEMB_BINARY_DIR) + "/test-media";
    const std::string path = folder + "/source-" + std::to_string(size) + ".bin";
    std::error_code error;
    // Only the size decides whether an existing file is used again, not its content. SetUp reads
    // the expected bytes from this same file, so the comparison does not depend on which run wrote
    // it.
    if (std::filesystem::file_size(path, error) == size && !error) return path;
    std::filesystem::create_directories(folder, error);
    // The process id keeps test processes that run side by side from writing into one another's
    // unfinished file.
    const std::string temporary = path + ".part" + std::to_string(::getpid());
    const std::vector<unsigned char> bytes = media_test::patternBytes(size, 0x1234567 + size);
    {
        // The stream lives in a block of its own so that it is flushed and closed before the
        // rename; otherwise the final name could appear while bytes still wait in its buffer.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return std::string();
    }
    std::filesystem::rename(temporary, path, error);  // atomic: parallel cases see all of it or none
    // A successful rename clears the error left by the size check of a file that was not there
    // yet. An empty path means failure, and SetUp stops on it.
    return error ? std::string() : path;
}

std::vector<unsigned char> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(std::filesystem::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Cut to what was really read, so that a short read fails the size check in SetUp instead of
    // passing as zeros at the end.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

using Case = std::tuple<Source, size_t>;

// Each case gets a new fixture with its own source, file position and random sequence; no case
// depends on another having run.
class SourceReadBackTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        kind = std::get<0>(GetParam());
        size = std::get<1>(GetParam());
        // The limit is 16 MiB: the files of 0, 1 and 1000003 bytes are written anew into the
        // case's own folder, and only the one of 64 MiB is shared.
        if (size > (1u << 24)) {
            path = sharedLargeFile(size);
            ASSERT_FALSE(path.empty());
            expected = readWholeFile(path);
            ASSERT_EQ(expected.size(), size);
        } else {
            expected = media_test::patternBytes(size, 0x1234567 + size);
            path = folder.write("movie.bin", std::string(expected.begin(), expected.end()));
        }
        source = make(kind);
        source->open(path);
        // A fixed seed makes a failure repeat with the same requests and seeks. Size 1000003 with
        // Stream (2) gives 7000021 + 2 = 7000023.
        random.seed(static_cast<unsigned>(size) * 7 + static_cast<unsigned>(kind));
    }

    // Small requests of up to 4096 bytes come six times in ten, ones of up to 256 KiB three times
    // in ten. The size is never 0, because readAndCheck takes an answer of 0 bytes for the end of
    // the file.
    int32_t requestSize() {
        const int pick = std::uniform_int_distribution<int>(0, 9)(random);
        if (pick < 6) return std::uniform_int_distribution<int32_t>(1, 4096)(random);
        if (pick < 9) return std::uniform_int_distribution<int32_t>(1, 262144)(random);
        return pick % 2 == 0 ? 65536 : 1 << 20;
    }

    // One read at the position the test expects the source to stand at;
    // checks the bytes and answers how many came.
    int32_t readAndCheck(int64_t position, int32_t wanted) {
        // The buffer only grows, and its address is taken after that, since growing may move it.
        // The bytes stay in it until the next call, which lets the test add them to its checksum.
        if (scratch.size() < static_cast<size_t>(wanted)) scratch.resize(static_cast<size_t>(wanted));
        ReadRequest request(RAW_BYTES, wanted);
        request.setBuffer(scratch.data());
        source->read(request);
        const int32_t got = request.getReturnedSize();
        EXPECT_GE(got, 0);
        EXPECT_LE(got, wanted);
        EXPECT_LE(position + got, static_cast<int64_t>(size));
        // The expectations above do not stop the test, so this guard keeps the comparison inside
        // the expected bytes when a source gives too many.
        if (got > 0 && position + got <= static_cast<int64_t>(size)) {
            EXPECT_EQ(std::memcmp(scratch.data(), expected.data() + position, static_cast<size_t>(got)), 0)
                << "at " << position << " reading " << wanted;
        }
        // Fewer bytes than wanted are allowed anywhere, but none at all only at the end of the
        // file.
        if (got == 0) {
            EXPECT_EQ(position, static_cast<int64_t>(size)) << "ended early";
        }
        return got;
    }

    Source kind = Source::File;
    size_t size = 0;
    std::vector<unsigned char> expected;
    std::vector<unsigned char> scratch;
    TempFolder folder;
    std::string path;
    // Declared after the folder and therefore destroyed before it, as members go in reverse order.
    std::unique_ptr<SourceFilter> source;
    std::mt19937 random;
};

TEST_P(SourceReadBackTest, RandomReadsAndSeeksGiveTheFileBack) {
    // The whole file in order, checksummed.
    int64_t position = 0;
    // The checksum of no bytes is the start value; each piece then continues from the last result,
    // so the sum over all pieces must equal the one taken over the whole file at once.
    uint64_t hash = media_test::checksum(nullptr, 0);
    for (;;) {
        const int32_t got = readAndCheck(position, requestSize());
        // Leaving at the first failure avoids a report for every further read of a large file.
        if (got == 0 || ::testing::Test::HasFailure()) break;
        hash = media_test::checksum(scratch.data(), static_cast<size_t>(got), hash);
        position += got;
    }
    ASSERT_EQ(position, static_cast<int64_t>(size));
    EXPECT_EQ(hash, media_test::checksum(expected.data(), size));

    // Random seeks, from the start and relative, each followed by a read.
    // A seek that leaves the bytes at hand restarts the reader thread (tens of ms).
    const int seeks = size > (1u << 24) ? (isReadAhead(kind) ? 20 : 60) : 200;
    for (int i = 0; i < seeks && !::testing::Test::HasFailure(); ++i) {
        // The size itself is a valid target: the read after it must give 0 bytes. In the empty
        // file every target is 0.
        const int64_t target = std::uniform_int_distribution<int64_t>(0, static_cast<int64_t>(size))(random);
        // Even turns seek from the start, odd ones by the distance from the test's own position;
        // both must answer the absolute position. From 500 to 200 the relative seek is -300 and
        // the answer 200.
        const int64_t answer =
            i % 2 == 0 ? source->seekFromBeginning(target) : source->seekRelative(target - position);
        ASSERT_EQ(answer, target) << "seek " << i;
        // The bytes just read count too, or the next relative seek would start from the wrong
        // place.
        position = target + readAndCheck(target, requestSize());
    }

    // Targets outside the file: a defined answer and the source stays put.
    for (int64_t outside : {static_cast<int64_t>(size) + 1, int64_t{-1}}) {
        if (isReadAhead(kind)) {
            EXPECT_EQ(source->seekFromBeginning(outside), -1);
        } else {
            EXPECT_THROW(source->seekFromBeginning(outside), SourceFilterException);
        }
    }
    // One byte read at the old position shows that neither refused seek moved the source; at the
    // end of the file the same call expects 0 bytes.
    readAndCheck(position, 1);
}

// Test names may hold only letters, digits and underscores, and must differ; a case reads like
// "File_1000003".
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(name(std::get<0>(info.param))) + "_" + std::to_string(std::get<1>(info.param));
}

// Six sources with four sizes make 24 cases.
INSTANTIATE_TEST_SUITE_P(AllSources, SourceReadBackTest,
                         ::testing::Combine(::testing::Values(Source::File, Source::FileBuffered, Source::Stream,
                                                              Source::StreamBuffered, Source::ReadAhead,
                                                              Source::ReadAheadBuffered),
                                            ::testing::Values(size_t{0}, size_t{1}, size_t{1000003},
                                                              size_t{64} << 20)),
                         caseName);

}  // namespace
