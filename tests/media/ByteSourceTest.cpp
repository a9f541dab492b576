/*
 * Checks the player's two byte sources, one over a file and one over a std::istream, with buffered
 * and unbuffered reads. The tests send requests through the public read, mostly by readFrom, and
 * compare what arrives with slices of a known pattern, so a wrong position shows up as wrong
 * bytes. The fixture's `bytes` is the reference for both the file and the stream, and has to be
 * filled before either is made. Where it matters whether a read was served from the buffer, a
 * counting subclass records what gets through to the file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "players/media/FileSourceFilter.h"
#include "players/media/ReadRequest.h"
#include "players/media/SourceFilterException.h"
#include "players/media/StreamSourceFilter.h"

using media_test::patternBytes;

namespace {

// A file source that counts what it asks of the file.
class CountingFileSource : public FileSourceFilter {
public:
    CountingFileSource(int32_t maxBufferSize, bool bufferReads) : FileSourceFilter(nullptr, maxBufferSize, bufferReads) {}
    // Sits below read(): a request met from the buffer does not get here, so `sourceReads` tells
    // buffered reads from file reads.
    void readSource(ReadRequest& request) override {
        ++sourceReads;
        // Noted before the base class runs, so it is the size as it arrives here, whatever the
        // request says afterwards.
        asked.push_back(request.getRequestedSize());
        FileSourceFilter::readSource(request);
    }
    int sourceReads = 0;
    std::vector<int32_t> asked;
};

// The outcome of one request: the count as the request reports it, and the buffer cut to that
// count (empty for 0 or less).
struct Read {
    int32_t returned;
    std::vector<unsigned char> bytes;
};

Read readFrom(SourceFilter& source, int32_t size) {
    // At least one byte even for a size of 0 or less, so that such a request still carries a real
    // buffer and only its size is put to the test.
    std::vector<unsigned char> bytes(static_cast<size_t>(size > 0 ? size : 1));
    ReadRequest request(RAW_BYTES, size);
    request.setBuffer(bytes.data());
    source.read(request);
    bytes.resize(static_cast<size_t>(request.getReturnedSize() > 0 ? request.getReturnedSize() : 0));
    return {request.getReturnedSize(), bytes};
}

// The range must lie inside `bytes`, as nothing checks it here: slice(bytes, 900, 100) is bytes
// 900 to 999.
std::vector<unsigned char> slice(const std::vector<unsigned char>& bytes, size_t from, size_t count) {
    return std::vector<unsigned char>(bytes.begin() + from, bytes.begin() + from + count);
}

// GoogleTest builds a new fixture object for each test, so the folder and `bytes` are not shared
// between tests.
class ByteSourceTest : public ::testing::Test {
protected:
    // Sets `bytes` as well as the file, so later slices match what is on disk. A second call
    // writes the same file name again.
    std::string makeFile(size_t size) {
        bytes = patternBytes(size);
        return folder.write("movie.bin", std::string(bytes.begin(), bytes.end()));
    }
    // A copy of `bytes` as they are now; a later change to them does not reach the stream.
    std::unique_ptr<std::istream> stream() {
        return std::make_unique<std::istringstream>(std::string(bytes.begin(), bytes.end()));
    }
    TempFolder folder;
    std::vector<unsigned char> bytes;
};

}  // namespace

// With buffering off, each of the first two reads must cost exactly one call to the file, even
// when it asks for more than is left.
TEST_F(ByteSourceTest, UnbufferedReadIsOneSourceReadOfWhatTheFileHas) {
    const std::string path = makeFile(300);
    CountingFileSource source(1000, false);
    source.open(path);
    EXPECT_EQ(source.getSize(), 300);

    Read first = readFrom(source, 100);
    EXPECT_EQ(first.returned, 100);
    EXPECT_EQ(first.bytes, slice(bytes, 0, 100));
    EXPECT_EQ(source.sourceReads, 1);

    // Above the file size: lowered to it in the request itself.
    std::vector<unsigned char> big(500);
    ReadRequest request(RAW_BYTES, 500);
    request.setBuffer(big.data());
    source.read(request);
    // The request is lowered to the whole file's size, 300, not to what is left; 100 bytes were
    // read before, so 200 arrive.
    EXPECT_EQ(request.getRequestedSize(), 300);
    EXPECT_EQ(request.getReturnedSize(), 200);
    EXPECT_EQ(source.sourceReads, 2);
    EXPECT_EQ(readFrom(source, 10).returned, 0);
    EXPECT_EQ(source.getPosition(), 300);
}

TEST_F(ByteSourceTest, BufferedSmallReadsShareOneFileReadAndPushBackReplaysThem) {
    const std::string path = makeFile(5000);
    CountingFileSource source(1000, true);
    source.open(path);

    EXPECT_EQ(readFrom(source, 8).bytes, slice(bytes, 0, 8));
    EXPECT_EQ(readFrom(source, 8).bytes, slice(bytes, 8, 8));
    // The first read of 8 bytes fetched a full block of 1000, and the second was served from it.
    EXPECT_EQ(source.sourceReads, 1);
    EXPECT_EQ(source.asked, std::vector<int32_t>{1000});

    // Position 16 less 8 is 8. The bytes are still in the buffer, so reading them again must not
    // add a file read.
    EXPECT_EQ(source.pushBack(8), 8);
    EXPECT_EQ(source.getPosition(), 8);
    EXPECT_EQ(readFrom(source, 8).bytes, slice(bytes, 8, 8));
    EXPECT_EQ(source.sourceReads, 1);

    // Back to the buffer's start; a larger read still delivers the buffered bytes first.
    EXPECT_EQ(source.pushBack(16), 16);
    Read large = readFrom(source, 1200);
    // The buffer holds 1000 bytes at most, so at least 200 of these come from the file and must
    // join on without a gap or a repeat.
    EXPECT_EQ(large.returned, 1200);
    EXPECT_EQ(large.bytes, slice(bytes, 0, 1200));
}

TEST_F(ByteSourceTest, LargeBufferedReadGoesStraightToTheFileInBlocks) {
    const std::string path = makeFile(3000);
    CountingFileSource source(1000, true);
    source.open(path);
    readFrom(source, 700);  // 300 unread bytes stay in the buffer
    // Drops the first fill of 1000, so that `asked` lists the large read alone.
    source.asked.clear();

    Read large = readFrom(source, 2500);
    // The buffer gives 300 of the 2500, which leaves 2200: two full blocks and one of 200. The
    // file has only 2000 bytes after its first block, so the last call finds nothing and the total
    // is 300 + 2000.
    EXPECT_EQ(source.asked, (std::vector<int32_t>{1000, 1000, 200}));
    EXPECT_EQ(large.returned, 2300);  // the file ends first
    EXPECT_EQ(large.bytes, slice(bytes, 700, 2300));
    EXPECT_EQ(readFrom(source, 8).returned, 0);
    EXPECT_EQ(source.getPosition(), 3000);
}

TEST_F(ByteSourceTest, FileSeeksInsideAndOutsideTheBuffer) {
    const std::string path = makeFile(4000);
    CountingFileSource source(1000, true);
    source.open(path);
    readFrom(source, 10);

    EXPECT_EQ(source.seekFromBeginning(900), 900);  // buffered: no file access
    EXPECT_EQ(readFrom(source, 100).bytes, slice(bytes, 900, 100));
    EXPECT_EQ(source.sourceReads, 1);
    // The read before ended at 1000, the very end of the buffer. The block is still held then, so
    // going back to 500 needs no file access either.
    EXPECT_EQ(source.seekRelative(-500), 500);
    EXPECT_EQ(readFrom(source, 4).bytes, slice(bytes, 500, 4));
    EXPECT_EQ(source.sourceReads, 1);

    EXPECT_EQ(source.seekFromBeginning(2500), 2500);
    EXPECT_EQ(readFrom(source, 4).bytes, slice(bytes, 2500, 4));
    // The read at 2500 ended at 2504, so this lands exactly on the first byte, the lowest target
    // allowed.
    EXPECT_EQ(source.seekRelative(-2504), 0);
    EXPECT_EQ(readFrom(source, 4).bytes, slice(bytes, 0, 4));
    // A relative seek is measured from the next byte to deliver, not from
    // where the file stands after filling the buffer.
    EXPECT_EQ(source.seekRelative(3990), 3994);
    // Position 4 plus 3990 is 3994, which leaves 6 bytes of the 4000. Counted from the end of a
    // 1000-byte fill, the same seek would have gone past the end of the file.
    EXPECT_EQ(readFrom(source, 100).bytes, slice(bytes, 3994, 6));

    // Exactly the size is fine; one further is out of range.
    EXPECT_EQ(source.seekFromBeginning(4000), 4000);
    EXPECT_EQ(readFrom(source, 4).returned, 0);
    // One past the end, one before the start, and a target that does not fit in 32 bits.
    for (int64_t target : {int64_t{4001}, int64_t{-1}, int64_t{1} << 40}) {
        try {
            source.seekFromBeginning(target);
            FAIL() << target;
        } catch (const SourceFilterException& e) {
            EXPECT_EQ(e.getId(), "seekOutOfRange");
            // The file source's message carries the name StreamSourceFilter, and the text is
            // compared in full, line feed included.
            EXPECT_EQ(e.getMessage(), "StreamSourceFilter::seekFromBeginning(" + std::to_string(target) +
                                          ") out of readLimit range: 4000\n");
        }
    }
    // Relative seeks outside the file answer 0 and leave everything as it was.
    source.seekFromBeginning(100);
    // From 100, 3901 leads to 4001 and -101 to -1, each one byte outside, and adding INT64_MAX
    // would overflow. A good seek to the start answers 0 too, so only the read that follows shows
    // that nothing moved.
    for (int64_t offset : {int64_t{3901}, int64_t{-101}, INT64_MAX, INT64_MIN}) EXPECT_EQ(source.seekRelative(offset), 0);
    EXPECT_EQ(readFrom(source, 4).bytes, slice(bytes, 100, 4));
}

TEST_F(ByteSourceTest, GetSizeLeavesTheFileWhereItWas) {
    const std::string path = makeFile(2000);
    FileSourceFilter source;
    // Before a file is opened the size is 0, not an error.
    EXPECT_EQ(source.getSize(), 0);
    source.open(path);
    readFrom(source, 300);
    EXPECT_EQ(source.getSize(), 2000);
    // Measuring the size must put the read position back: this read has to go on at 300.
    EXPECT_EQ(readFrom(source, 5).bytes, slice(bytes, 300, 5));
}

TEST_F(ByteSourceTest, PushBackOutsideTheBufferMovesTheFileAndRefusesTheImpossible) {
    const std::string path = makeFile(100);
    FileSourceFilter source;
    source.open(path);
    readFrom(source, 60);
    // This source does not buffer by default, so there is nothing to replay and the file itself
    // must move: 60 - 20 = 40.
    EXPECT_EQ(source.pushBack(20), 20);
    EXPECT_EQ(source.getPosition(), 40);
    EXPECT_EQ(readFrom(source, 5).bytes, slice(bytes, 40, 5));
    // A negative count goes the other way, from 45 to 55, and is answered with the same sign.
    EXPECT_EQ(source.pushBack(-10), -10);  // skips forward
    EXPECT_EQ(readFrom(source, 5).bytes, slice(bytes, 55, 5));
    // From 60, 61 back would be -1 and 41 forward would be 101, each one byte outside the 100. A
    // refusal answers 0 and must leave the position alone, as the read at 60 shows.
    EXPECT_EQ(source.pushBack(61), 0);    // before the start
    EXPECT_EQ(source.pushBack(-41), 0);   // past the end
    EXPECT_EQ(readFrom(source, 5).bytes, slice(bytes, 60, 5));
}

TEST_F(ByteSourceTest, ResetClearsTheCountsButDoesNotMoveTheFile) {
    const std::string path = makeFile(100);
    FileSourceFilter source(nullptr, 1000, false);
    source.open(path);
    readFrom(source, 30);
    EXPECT_EQ(source.getSourceCount(), 30);
    source.reset();
    // After a reset the position counts from the reset, not from the start of the file: it says 0
    // while the next byte is number 30.
    EXPECT_EQ(source.getPosition(), 0);
    EXPECT_EQ(source.getSourceCount(), 0);
    EXPECT_EQ(readFrom(source, 5).bytes, slice(bytes, 30, 5));
}

TEST_F(ByteSourceTest, MissingFoldersAndUnopenedFilesDeliverNothing) {
    FileSourceFilter source;
    EXPECT_EQ(readFrom(source, 10).returned, 0);
    source.open(folder.file("missing.avi"));
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(readFrom(source, 10).returned, 0);
    // On Linux a folder can be opened for reading much like a file, so the source has to turn it
    // down itself. The same object is used again to show that a failed open leaves nothing behind.
    source.open(folder.path());
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.getSize(), 0);
    EXPECT_EQ(readFrom(source, 10).returned, 0);

    StreamSourceFilter stream;
    stream.open(folder.file("missing.avi"));
    // The stream source is left without a stream here, and both getSize and read must cope with
    // that.
    EXPECT_EQ(stream.getInputStream(), nullptr);
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_EQ(readFrom(stream, 10).returned, 0);
}

TEST_F(ByteSourceTest, RequestsWithoutSizeOrBufferDeliverNothing) {
    const std::string path = makeFile(100);
    for (bool buffered : {false, true}) {
        FileSourceFilter source(nullptr, 16, buffered);
        source.open(path);
        for (int32_t size : {0, -1, INT32_MIN}) EXPECT_EQ(readFrom(source, size).returned, 0);
        // No setBuffer call: the size is valid, but there is nowhere to put the bytes.
        ReadRequest noBuffer(RAW_BYTES, 10);
        source.read(noBuffer);
        EXPECT_EQ(noBuffer.getReturnedSize(), 0);
        // None of the refused requests may use up bytes, so the first good read starts at 0.
        EXPECT_EQ(readFrom(source, 4).bytes, slice(bytes, 0, 4));
    }
}

TEST_F(ByteSourceTest, AFileThatShrinksOrVanishesWhileReadEndsCleanly) {
    const std::string path = makeFile(10000);
    for (bool buffered : {false, true}) {
        FileSourceFilter source(nullptr, 1000, buffered);
        source.open(path);
        EXPECT_EQ(readFrom(source, 100).returned, 100);
        // The source is still open and has measured 10000 bytes; the file now ends at 2000.
        std::filesystem::resize_file(path, 2000);
        // What the file still holds, or what the library had read ahead of the cut.
        int64_t total = 100;
        // `total` is also the offset of the next byte expected. The loop ends at the first read
        // that delivers nothing.
        for (Read r = readFrom(source, 700); r.returned > 0; r = readFrom(source, 700)) {
            ASSERT_EQ(r.bytes, slice(bytes, static_cast<size_t>(total), r.bytes.size()));
            total += r.returned;
        }
        // Only bounds are checked, as the exact total depends on how far the library had read
        // ahead when the file was cut.
        EXPECT_GE(total, 2000);
        EXPECT_LT(total, 10000);
        EXPECT_EQ(source.seekFromBeginning(9000), 9000);  // inside the size measured at open
        EXPECT_EQ(readFrom(source, 10).returned, 0);
        // On POSIX systems removing the name leaves the data in place while a handle is open, so
        // the seek and the read after it still work.
        std::filesystem::remove(path);
        EXPECT_EQ(source.seekFromBeginning(0), 0);
        EXPECT_EQ(readFrom(source, 10).returned, 10);  // the open file stays readable
        // The second round opens `path` again and needs it back at its full size.
        makeFile(10000);
    }
}

TEST_F(ByteSourceTest, OpeningAnotherFileStartsAtItsFirstByte) {
    const std::string first = makeFile(3000);
    std::vector<unsigned char> firstBytes = bytes;
    // Another seed than the first file's, so bytes left over from the first file would not pass
    // for the second's.
    bytes = patternBytes(500, 77);
    const std::string second = folder.write("second.bin", std::string(bytes.begin(), bytes.end()));
    for (bool buffered : {false, true}) {
        FileSourceFilter files(nullptr, 1000, buffered);
        StreamSourceFilter streams(nullptr, nullptr, 1000, buffered);
        for (SourceFilter* source : {static_cast<SourceFilter*>(&files), static_cast<SourceFilter*>(&streams)}) {
            source->open(first);
            readFrom(*source, 10);
            // 2000 lies beyond the 500 bytes of the second file, so a position or buffer carried
            // over the open would show at once.
            source->seekFromBeginning(2000);
            readFrom(*source, 10);
            source->open(second);
            EXPECT_EQ(source->getSize(), 500);
            EXPECT_EQ(readFrom(*source, 20).bytes, slice(bytes, 0, 20));
        }
    }
}

TEST_F(ByteSourceTest, StreamSourceKeepsToItsReadLimit) {
    makeFile(2500);
    StreamSourceFilter source(nullptr, stream(), 1000, false);
    EXPECT_EQ(source.getReadLimit(), 2500);
    EXPECT_EQ(source.getSize(), 2500);
    // The end is now at 1500, although the stream holds 2500: a read of 1000 is followed by one of
    // only 500.
    source.setReadLimit(1500);
    EXPECT_EQ(readFrom(source, 1000).returned, 1000);
    Read rest = readFrom(source, 1000);
    EXPECT_EQ(rest.returned, 500);
    EXPECT_EQ(rest.bytes, slice(bytes, 1000, 500));
    EXPECT_EQ(readFrom(source, 1000).returned, 0);

    // Seeking back without a reset reads again: the limit is a stream position.
    EXPECT_EQ(source.seekFromBeginning(0), 0);
    // The whole allowed range in one request, larger than the buffer size of 1000, after the end
    // had already been reached.
    EXPECT_EQ(readFrom(source, 1500).returned, 1500);
}

TEST_F(ByteSourceTest, StreamSeeksOutOfRangeThrowWithTheirMessages) {
    makeFile(2500);
    for (bool buffered : {false, true}) {
        StreamSourceFilter source(nullptr, stream(), 1000, buffered);
        readFrom(source, 10);
        const struct {
            bool relative;
            int64_t argument;
            const char* message;
        } rows[] = {
            {false, 2501, "StreamSourceFilter::seekFromBeginning(2501) out of readLimit range: 2500\n"},
            {false, -1, "StreamSourceFilter::seekFromBeginning(-1) out of readLimit range: 2500\n"},
            {true, 2491, "StreamSourceFilter::seekRelative(2491) out of readLimit range: 2500\n"},
            {true, -11, "StreamSourceFilter::seekRelative(-11) out of readLimit range: 2500\n"},
            {true, INT64_MAX, "StreamSourceFilter::seekRelative(9223372036854775807) out of readLimit range: 2500\n"},
        };
        // From position 10, 2491 leads to 2501 and -11 to -1, and INT64_MAX would overflow when
        // added. Relative seeks out of range throw here, where the file source answers 0.
        for (const auto& row : rows) {
            try {
                row.relative ? source.seekRelative(row.argument) : source.seekFromBeginning(row.argument);
                FAIL() << row.message;
            } catch (const SourceFilterException& e) {
                EXPECT_EQ(e.getId(), SourceFilterException::seekOutOfRange);
                EXPECT_EQ(e.getMessage(), row.message);
            }
        }
        // All five refused seeks must leave the position at 10. The read then ends at 14, and 14 +
        // 2486 = 2500 is the limit itself, which is still a valid target.
        EXPECT_EQ(readFrom(source, 4).bytes, slice(bytes, 10, 4));
        EXPECT_EQ(source.seekRelative(2486), 2500);
        EXPECT_EQ(readFrom(source, 4).returned, 0);
    }
    StreamSourceFilter empty;
    try {
        empty.seekFromBeginning(-3);
        FAIL();
    } catch (const SourceFilterException& e) {
        // Without a stream the limit is 0, and this message ends without the line feed that the
        // others have.
        EXPECT_EQ(e.getMessage(), "StreamSourceFilter::seekFromBeginning(-3) out of readLimit range: 0");
    }
}

TEST_F(ByteSourceTest, ZeroLengthStreamDeliversNothing) {
    StreamSourceFilter source(nullptr, std::make_unique<std::istringstream>(std::string()), 1000, true);
    EXPECT_EQ(source.getReadLimit(), 0);
    EXPECT_EQ(readFrom(source, 10).returned, 0);
    // The limit is a valid target even when it is 0, so seeking to the start does not throw.
    EXPECT_EQ(source.seekFromBeginning(0), 0);
    EXPECT_EQ(readFrom(source, 10).returned, 0);
}

TEST_F(ByteSourceTest, ReadErrorsReachTheCallerAsTheReadException) {
    bytes = patternBytes(5000);
    for (bool buffered : {false, true}) {
        StreamSourceFilter source(nullptr, std::make_unique<media_test::FailingStream>(bytes, 3000), 1000, buffered);
        int64_t delivered = 0;
        std::string message;
        try {
            // Ten reads of 700 ask for more than the 5000 bytes there are, so the loop cannot end
            // before the stream fails. If nothing is thrown, `message` stays empty and the
            // comparison below fails.
            for (int i = 0; i < 10; ++i) {
                Read r = readFrom(source, 700);
                ASSERT_EQ(r.bytes, slice(bytes, static_cast<size_t>(delivered), r.bytes.size()));
                delivered += r.returned;
            }
        } catch (const ZembException& e) {
            message = e.getMessage();
        }
        EXPECT_EQ(message, "SourceFilter::read() Unhandled exception caught");
        EXPECT_LE(delivered, 3000);
        // The count differs with buffering, as bytes fetched by the failing read may not reach the
        // caller; hence a range and not a number.
        EXPECT_GE(delivered, 2000);
    }
}

TEST_F(ByteSourceTest, LinksAndBufferSizeAreChecked) {
    FileSourceFilter source;
    FileSourceFilter other;
    source.addObjectPointer("inputFilter", &other);
    EXPECT_EQ(source.getInputFilter(), &other);
    try {
        source.addObjectPointer("chunkFilter", &other);
        FAIL();
    } catch (const ZembException& e) {
        // Links are set by name, and an unknown name must throw with that name in the message, not
        // be passed over.
        EXPECT_EQ(e.getMessage(), "SourceFilter::addObjectPointer Unhandled object: chunkFilter");
    }
    // Other tests here build a FileSourceFilter without arguments and so run with these defaults:
    // blocks of 1000, no buffering.
    EXPECT_EQ(source.getMaxBufferSize(), 1000);
    EXPECT_FALSE(source.getBufferReads());
    EXPECT_THROW(source.setMaxBufferSize(0), ConfigurationException);
    source.setMaxBufferSize(4096);
    EXPECT_EQ(source.getMaxBufferSize(), 4096);
}
