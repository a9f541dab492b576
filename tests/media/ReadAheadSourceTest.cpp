/*
 * Checks a source filter that reads its stream in blocks, in some modes ahead of its caller on a
 * thread of its own. Each test makes known bytes, gives them to the filter as a file or a stream,
 * reads them back through readBytes and compares the result with the matching slice. The position
 * carries over from call to call, so the expected offsets in a test follow from the reads and
 * seeks before them. Where the stream itself must be watched, CountingStream tells whether a seek
 * reached it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FrameworkTestConfigure.h"
#include "MediaTestSupport.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "players/media/ReadRequest.h"
#include "players/media/StreamSourceThreadedFilter.h"

using media_test::patternBytes;

namespace {

// A string stream buffer that counts the repositionings asked of it.
class CountingStringBuf : public std::stringbuf {
public:
    explicit CountingStringBuf(const std::string& text) : std::stringbuf(text, std::ios::in) {}
    // Atomic because the filter's reader thread may reposition the stream while the test reads the
    // count.
    std::atomic<int> seeks{0};

protected:
    // tellg() arrives here too, as an offset of 0 from the current place, so asking for the
    // position also counts. The tests therefore compare counts before and after rather than expect
    // an exact number.
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        ++seeks;
        return std::stringbuf::seekoff(offset, dir, which);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        ++seeks;
        return std::stringbuf::seekpos(position, which);
    }
};

class CountingStream : public std::istream {
public:
    // The base is built before the buffer member exists, so it starts with no buffer, which sets
    // badbit. The later rdbuf(&buffer) attaches the buffer and clears that state; without it every
    // read would fail.
    explicit CountingStream(const std::string& text) : std::istream(nullptr), buffer(text) { rdbuf(&buffer); }
    CountingStringBuf buffer;
};

// Makes one read call and cuts the result to what came back, so a short vector is a short read and
// an empty one means nothing was delivered. If the read throws, `returned` is left as it was.
std::vector<unsigned char> readBytes(SourceFilter& source, int32_t size, int32_t* returned = nullptr) {
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    ReadRequest request(RAW_BYTES, size);
    request.setBuffer(bytes.data());
    source.read(request);
    if (returned != nullptr) *returned = request.getReturnedSize();
    bytes.resize(static_cast<size_t>(request.getReturnedSize()));
    return bytes;
}

// The caller keeps from + count within the vector; nothing checks it here.
std::vector<unsigned char> slice(const std::vector<unsigned char>& bytes, size_t from, size_t count) {
    return std::vector<unsigned char>(bytes.begin() + from, bytes.begin() + from + count);
}

// Built from the range rather than a C string, so zero bytes in the pattern are kept.
std::string text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(ReadAheadSource, OpenedByNameReadsAtOnce) {
    TempFolder folder;
    const std::vector<unsigned char> bytes = patternBytes(5000);
    const std::string path = folder.write("movie.avi", text(bytes));
    StreamSourceThreadedFilter source;
    source.setBufferReads(true);
    source.open(path);
    EXPECT_TRUE(source.isReadingAhead());
    // The models read the header straight after opening.
    EXPECT_EQ(readBytes(source, 12), slice(bytes, 0, 12));
    EXPECT_EQ(source.seekFromBeginning(0), 0);
    // One read has to bring the whole file, across block boundaries; without buffered reads, as in
    // the next test, a read ends with its block.
    EXPECT_EQ(readBytes(source, 5000), bytes);
}

TEST(ReadAheadSource, HandsOverWholeBlocksAndNeverMoreThanAsked) {
    const std::vector<unsigned char> bytes = patternBytes(2500);
    StreamSourceThreadedFilter source;
    source.setInputStream(std::make_unique<std::istringstream>(text(bytes)));
    std::vector<int32_t> handed;
    for (int i = 0; i < 4; ++i) {
        int32_t returned = 0;
        readBytes(source, 5000, &returned);  // unbuffered: one source read each
        handed.push_back(returned);
    }
    // 2500 bytes in blocks of 1000 come as two full blocks, the remaining 500, and then 0 for the
    // end.
    EXPECT_EQ(handed, (std::vector<int32_t>{1000, 1000, 500, 0}));
    EXPECT_FALSE(source.isReadingAhead());

    source.seekFromBeginning(0);
    std::vector<unsigned char> gathered;
    // 3 + 996 = 999, so the read of 2 meets the block boundary at 1000. Reads may come back short,
    // so the total is compared only as far as it got.
    for (int32_t size : {3, 996, 2, 1, 1497, 7}) {
        std::vector<unsigned char> part = readBytes(source, size);
        EXPECT_LE(part.size(), static_cast<size_t>(size));
        gathered.insert(gathered.end(), part.begin(), part.end());
    }
    EXPECT_EQ(gathered, slice(bytes, 0, gathered.size()));
}

TEST(ReadAheadSource, StopsAtALoweredReadLimit) {
    const std::vector<unsigned char> bytes = patternBytes(4000);
    StreamSourceThreadedFilter source(nullptr, std::make_unique<std::istringstream>(text(bytes)), 1000, false);
    // 1500 falls inside the second block of 1000, so that block has to be cut short.
    source.setReadLimit(1500);  // the first block was read ahead already
    std::vector<unsigned char> gathered;
    for (std::vector<unsigned char> part = readBytes(source, 700); !part.empty(); part = readBytes(source, 700)) {
        gathered.insert(gathered.end(), part.begin(), part.end());
    }
    EXPECT_EQ(gathered, slice(bytes, 0, 1500));
    // The limit bounds seeks as well: 1600 is refused though the stream holds 4000 bytes.
    EXPECT_EQ(source.seekFromBeginning(1600), -1);
}

TEST(ReadAheadSource, SeeksInsideTheBytesAtHandLeaveTheStreamAlone) {
    const std::vector<unsigned char> bytes = patternBytes(10000);
    auto stream = std::make_unique<CountingStream>(text(bytes));
    // Moving the unique_ptr leaves the stream where it is, so this reference stays good while the
    // source keeps the stream.
    CountingStringBuf& counter = stream->buffer;
    StreamSourceThreadedFilter source(nullptr, std::move(stream), 1000, true);
    EXPECT_EQ(readBytes(source, 100), slice(bytes, 0, 100));
    const int seeks = counter.seeks.load();

    EXPECT_EQ(source.seekFromBeginning(40), 40);
    EXPECT_EQ(readBytes(source, 10), slice(bytes, 40, 10));
    // The read at 40 ended at 50, and 50 + 500 = 550 is still inside the first block.
    EXPECT_EQ(source.seekRelative(500), 550);
    EXPECT_EQ(readBytes(source, 10), slice(bytes, 550, 10));
    EXPECT_EQ(counter.seeks.load(), seeks);

    EXPECT_EQ(source.seekFromBeginning(7000), 7000);  // restarts the reader there
    EXPECT_GT(counter.seeks.load(), seeks);
    EXPECT_EQ(readBytes(source, 10), slice(bytes, 7000, 10));
    // 7010 - 6010 = 1000, a place long since passed.
    EXPECT_EQ(source.seekRelative(-6010), 1000);
    EXPECT_EQ(readBytes(source, 10), slice(bytes, 1000, 10));
}

TEST(ReadAheadSource, SeeksOutsideTheStreamAnswerMinusOneAndChangeNothing) {
    const std::vector<unsigned char> bytes = patternBytes(3000);
    for (bool buffered : {false, true}) {
        StreamSourceThreadedFilter source(nullptr, std::make_unique<std::istringstream>(text(bytes)), 1000, buffered);
        readBytes(source, 10);
        EXPECT_EQ(source.seekFromBeginning(3001), -1);
        EXPECT_EQ(source.seekFromBeginning(-1), -1);
        // From position 10 this aims at 3001, one past the end; the next aims at -1.
        EXPECT_EQ(source.seekRelative(2991), -1);
        EXPECT_EQ(source.seekRelative(-11), -1);
        // 10 + INT64_MAX does not fit in 64 bits, so the range has to be checked without forming
        // that sum.
        EXPECT_EQ(source.seekRelative(INT64_MAX), -1);
        EXPECT_EQ(source.seekRelative(INT64_MIN), -1);
        EXPECT_EQ(readBytes(source, 5), slice(bytes, 10, 5));
        // The end itself is a valid place to seek to; only reading there gives nothing.
        EXPECT_EQ(source.seekFromBeginning(3000), 3000);
        EXPECT_EQ(readBytes(source, 5).size(), 0u);
    }
}

TEST(ReadAheadSource, ResetStopsReadingUntilTheNextSeek) {
    const std::vector<unsigned char> bytes = patternBytes(3000);
    StreamSourceThreadedFilter source(nullptr, std::make_unique<std::istringstream>(text(bytes)), 1000, true);
    readBytes(source, 10);
    source.reset();
    EXPECT_FALSE(source.isReadingAhead());
    EXPECT_EQ(source.getPosition(), 0);
    // The position reads 0 and the stream has bytes, yet nothing comes until a seek, even one to
    // 0.
    EXPECT_EQ(readBytes(source, 10).size(), 0u);
    EXPECT_EQ(source.seekFromBeginning(0), 0);
    EXPECT_EQ(readBytes(source, 10), slice(bytes, 0, 10));
    source.reset();
    EXPECT_EQ(source.seekFromBeginning(2000), 2000);
    EXPECT_EQ(readBytes(source, 10), slice(bytes, 2000, 10));
}

TEST(ReadAheadSource, TheReaderThreadNeverOutlivesItsFilter) {
    const std::vector<unsigned char> bytes = patternBytes(64 * 1024);
    // The remainders mix both modes with no, one or two reads and, in every fifth round, a seek.
    // Nothing is expected inside the loop: a round fails by hanging or crashing.
    for (int round = 0; round < 20; ++round) {
        auto source = std::make_unique<StreamSourceThreadedFilter>(
            nullptr, std::make_unique<std::istringstream>(text(bytes)), 4096, round % 2 == 0);
        // Waiting for its block to be taken, part way through, or at the end.
        for (int i = 0; i < round % 3; ++i) readBytes(source.get()[0], 3000);
        if (round % 5 == 4) source->seekFromBeginning(50000);
        // This is the unique_ptr's reset, which destroys the filter, not the filter's own reset().
        source.reset();
    }
    StreamSourceThreadedFilter idle;
    idle.stopReadAhead();
    EXPECT_FALSE(idle.isReadingAhead());
}

TEST(ReadAheadSource, AStreamThatFailsGivesItsBytesAndThenTheError) {
    const std::vector<unsigned char> bytes = patternBytes(10000);
    StreamSourceThreadedFilter source(nullptr, std::make_unique<media_test::FailingStream>(bytes, 4500), 1000, true);
    size_t delivered = 0;
    std::string message;
    try {
        // 40 reads of 300 ask for more than the 10000 bytes, so the loop ends even if no error
        // comes, and the empty message then fails the test.
        for (int i = 0; i < 40; ++i) {
            std::vector<unsigned char> part = readBytes(source, 300);
            ASSERT_EQ(part, slice(bytes, delivered, part.size()));
            delivered += part.size();
        }
    } catch (const ZembException& e) {
        message = e.getMessage();
    }
    EXPECT_EQ(message, "SourceFilter::read() Unhandled exception caught");
    // The last read before the failure may lose its few bytes to the error.
    EXPECT_GT(delivered, 3700u);
    // Four whole blocks make 4000 bytes and nothing of the fifth is handed over. Losing less than
    // one read of 300 gives the lower bound of 3700.
    EXPECT_LE(delivered, 4000u);
    // Reported once; the source then stands at its end until it is repositioned.
    EXPECT_EQ(readBytes(source, 300).size(), 0u);
    EXPECT_EQ(source.seekFromBeginning(100), 100);
    EXPECT_EQ(readBytes(source, 300), slice(bytes, 100, 300));
}

TEST(ReadAheadSource, ConfiguredBlockSizeTakesEffectAtInit) {
    TempFolder folder;
    const std::vector<unsigned char> bytes = patternBytes(20000);
    const std::string path = folder.write("movie.avi", text(bytes));
    StreamSourceThreadedFilter source;
    configureAttribute(source, "maxBufferSize", "8192");
    source.init();
    source.open(path);
    int32_t returned = 0;
    readBytes(source, 20000, &returned);
    EXPECT_EQ(returned, 8192);

    configureAttribute(source, "maxBufferSize", "16384");
    source.init();  // while reading ahead: goes on after the bytes at hand
    // The remaining 20000 - 8192 = 11808 bytes fit in one new block of 16384, so a single read
    // brings them all.
    EXPECT_EQ(readBytes(source, 20000), slice(bytes, 8192, 11808));
    EXPECT_EQ(readBytes(source, 20000).size(), 0u);
}
