/*
 * Tests for the two ends of a filter chain: StreamSinkFilter, which pulls chunks from an input
 * filter and writes them to a stream, and AviAudioSourceFilter, which uses an idx1 index to gather
 * the audio payloads of a file into one run of bytes. The helpers build matching pairs: a file on
 * disk, the index entries that describe it and the audio expected back. Tests then compare exact
 * substrings, so a lost, repeated or shifted byte shows up. Several tests depend on the order of
 * reads, because both filters keep state between calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "players/media/AviAudioSourceFilter.h"
#include "players/media/FileSourceFilter.h"
#include "players/media/ReadRequest.h"
#include "players/media/StreamSinkFilter.h"
#include "tools/MemoryBuffer.h"

namespace {

// Serves MEMORY_BUFFER requests with whole chunks of a fixed size, growing
// the caller's buffer when it is too small, as the index filter does.
class WholeChunkFilter : public Filter {
public:
    explicit WholeChunkFilter(int32_t chunkSize, int chunks) : chunkSize_(chunkSize), chunks_(chunks) {}
    void read(ReadRequest& request) override {
        MemoryBuffer* buffer = request.getMemoryBuffer();
        // Recorded before the buffer grows below, so it shows the size the caller prepared, and
        // recorded even when no chunk is left.
        seenSizes.push_back(buffer->getSize());
        // An exhausted input leaves the returned size untouched; the sink tests expect that to
        // come out as 0.
        if (chunks_ == 0) return;
        --chunks_;
        ensureBufferSize(*buffer, static_cast<uint32_t>(chunkSize_));
        // The counter has already gone down, so two chunks are filled with 'b' and then 'a', which
        // makes their order visible in the output.
        std::memset(buffer->getData(), 'a' + chunks_, static_cast<size_t>(chunkSize_));
        request.setReturnedSize(chunkSize_);
    }
    std::vector<uint32_t> seenSizes;

private:
    int32_t chunkSize_;
    int chunks_;
};

int32_t sink(StreamSinkFilter& filter, int32_t size) {
    ReadRequest request(MEMORY_BUFFER, size);
    filter.read(request);
    return request.getReturnedSize();
}

void put32(std::string& out, uint32_t value) {
    // Lowest byte first, whatever the host's byte order: 1000 (0x3e8) becomes e8 03 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// An "idx1" chunk in a pooled-style buffer: header, then 16-byte entries
// (id, flags, offset from the movi FourCC, size), then `tail` stray bytes.
struct IndexEntry {
    const char* id;
    uint32_t offset;
    uint32_t size;
};

// The index is given the address of the caller's buffer, so declare the buffer before the index,
// as the tests do, and it is destroyed last.
std::unique_ptr<IndexChunk> makeIndex(const std::vector<IndexEntry>& entries, MemoryBuffer& buffer, int tail = 0) {
    std::string bytes = "idx1";
    // The tail counts towards the chunk size: four entries with a tail of 7 give 71, which is no
    // multiple of 16.
    put32(bytes, static_cast<uint32_t>(entries.size() * 16 + tail));
    for (const IndexEntry& e : entries) {
        bytes.append(e.id, 4);
        put32(bytes, 0x10);
        put32(bytes, e.offset);
        put32(bytes, e.size);
    }
    bytes.append(static_cast<size_t>(tail), 'x');
    buffer.set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    auto index = std::make_unique<IndexChunk>();
    index->setMemoryBuffer(&buffer);
    // The size leaves out the 8 header bytes and so agrees with the number written into them
    // above.
    index->setSize(static_cast<int32_t>(bytes.size() - 8));
    return index;
}

// A file whose movi FourCC stands at 100, with audio chunks of the given
// payload sizes (payload bytes numbered through) and a video chunk between
// them; answers the index entries and the audio bytes in order.
struct AudioFile {
    std::string path;
    std::vector<IndexEntry> entries;
    // The payloads joined without headers or video, so position n here is byte n of the sound.
    std::string audio;
};

AudioFile writeAudioFile(TempFolder& folder, const std::vector<uint32_t>& sizes) {
    AudioFile file;
    std::string bytes(100, 'R');
    bytes += "movi";
    int serial = 0;
    for (uint32_t size : sizes) {
        // Offsets count from the movi FourCC, so the first video chunk is at 4. It takes 12 bytes,
        // which puts the first audio header at 16 and its payload at file position 100 + 16 + 8 =
        // 124.
        const auto offset = static_cast<uint32_t>(bytes.size() - 100);
        bytes += "00dc";
        put32(bytes, 4);
        bytes += "VVVV";
        file.entries.push_back({"00dc", offset, 4});
        const auto audioOffset = static_cast<uint32_t>(bytes.size() - 100);
        bytes += "01wb";
        put32(bytes, size);
        std::string payload;
        // The serial runs on across chunks, so equal positions in neighbouring chunks normally
        // hold different bytes; the pattern repeats only after 256 bytes.
        for (uint32_t i = 0; i < size; ++i) payload.push_back(static_cast<char>(serial++ * 7 + 1));
        bytes += payload;
        file.audio += payload;
        file.entries.push_back({"01wb", audioOffset, size});
    }
    file.path = folder.write("sound.avi", bytes);
    return file;
}

std::string readAudio(AviAudioSourceFilter& filter, int32_t size) {
    std::string out(static_cast<size_t>(size), '\0');
    ReadRequest request(RAW_BYTES, size);
    request.setBuffer(reinterpret_cast<unsigned char*>(&out[0]));
    filter.read(request);
    // Cut to what was delivered, so a short read compares as a shorter string and the end of the
    // sound as an empty one.
    out.resize(static_cast<size_t>(request.getReturnedSize()));
    return out;
}

}  // namespace

TEST(StreamSink, WritesWhatTheInputDeliversAndCountsIt) {
    WholeChunkFilter input(6000, 2);
    std::ostringstream out;
    StreamSinkFilter filter(&input, &out, 10);
    EXPECT_EQ(filter.getTransferSize(), 5000u);
    EXPECT_EQ(sink(filter, 8000), 6000);  // grown to 8000 before the input was asked
    EXPECT_EQ(input.seenSizes.front(), 8000u);
    EXPECT_EQ(sink(filter, 100), 6000);  // one whole chunk, whatever the size asked
    // The count starts from the 10 given to the constructor: 10 + 6000 + 6000.
    EXPECT_EQ(filter.getBytesWritten(), 12010);
    EXPECT_EQ(out.str(), std::string(6000, 'b') + std::string(6000, 'a'));
    EXPECT_EQ(sink(filter, 100), 0);  // the input has nothing more
    EXPECT_EQ(sink(filter, -5), 0);
    EXPECT_EQ(filter.getBytesWritten(), 12010);
}

TEST(StreamSink, AFailedWriteDeliversNothingAndCountsNothing) {
    WholeChunkFilter input(100, 3);
    std::ostringstream out;
    // With its default exception mask the stream does not throw on a failed write, so the failure
    // shows only in its state.
    out.setstate(std::ios::badbit);
    StreamSinkFilter filter(&input, &out, 0);
    EXPECT_EQ(sink(filter, 100), 0);
    EXPECT_EQ(filter.getBytesWritten(), 0);
    media_test::TestPool pool;
    media_test::ScriptedChunkFilter failing(&pool.pool);
    failing.add(media_test::ScriptedChunkFilter::Fail);
    StreamSinkFilter overFailing(nullptr, &out, 0);
    overFailing.setInputFilter(&failing);
    try {
        sink(overFailing, 100);
        FAIL();
    } catch (const ExecutionException& e) {
        // The input's failure reaches the caller as an ExecutionException carrying the sink's own
        // message.
        EXPECT_EQ(e.getMessage(), "StreamSinkFilter::read unknown exception");
    }
    StreamSinkFilter noStream;
    noStream.setInputFilter(&input);
    EXPECT_EQ(sink(noStream, 100), 0);

    try {
        filter.addObjectPointer("outputStream", &input);
        FAIL();
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "StreamSinkFilter::addObjectPointer Unhandled object: outputStream");
    }
}

TEST(AviAudioSource, ServesAudioBytesAcrossChunksWithACarry) {
    TempFolder folder;
    const AudioFile file = writeAudioFile(folder, {1000, 1000, 500});
    FileSourceFilter bytes;
    bytes.open(file.path);
    MemoryBuffer indexBuffer;
    std::unique_ptr<IndexChunk> index = makeIndex(file.entries, indexBuffer);
    AviAudioSourceFilter filter(&bytes, 1000, false, index.get(), 100);
    ASSERT_EQ(filter.getEntryCount(), 3);
    EXPECT_EQ(filter.getEntry(1).audioBytesBefore, 1000);
    EXPECT_EQ(filter.getEntry(2).ordinal, 2);

    EXPECT_EQ(readAudio(filter, 1500), file.audio.substr(0, 1500));
    // The first read took chunk one and half of chunk two; this one gets the 500 bytes carried
    // over plus the last chunk of 500, hence 1000 of the 1500 asked.
    EXPECT_EQ(readAudio(filter, 1500), file.audio.substr(1500, 1000));
    EXPECT_EQ(readAudio(filter, 1500), "");

    filter.setNextEntry(1);
    EXPECT_EQ(readAudio(filter, 300), file.audio.substr(1000, 300));
    EXPECT_EQ(readAudio(filter, 300), file.audio.substr(1300, 300));  // from the carry
    // Seeks move only the source below: the next read goes on from the carry.
    EXPECT_EQ(filter.seekFromBeginning(0), 0);
    // 400 bytes of the second chunk are still carried, and the third adds 500, together exactly
    // 900.
    EXPECT_EQ(readAudio(filter, 900), file.audio.substr(1600, 900));
}

TEST(AviAudioSource, ListsOnlyAudioEntriesOfTheIndex) {
    MemoryBuffer buffer;
    std::unique_ptr<IndexChunk> index =
        makeIndex({{"00dc", 4, 10}, {"01wb", 22, 20}, {"02WB", 50, 30}, {"01wc", 88, 40}}, buffer, 7);
    AviAudioSourceFilter filter;
    filter.setMoviPosition(1000);
    filter.setIndexChunk(index.get());
    ASSERT_EQ(filter.getEntryCount(), 2);
    EXPECT_EQ(filter.getEntry(0).payloadPosition, 1000 + 22 + 8);
    EXPECT_EQ(filter.getEntry(0).payloadSize, 20);
    EXPECT_EQ(filter.getEntry(1).payloadPosition, 1000 + 50 + 8);
    // Only listed audio counts, so the 10 bytes of the video entry are left out.
    EXPECT_EQ(filter.getEntry(1).audioBytesBefore, 20);
}

TEST(AviAudioSource, DamagedIndexEntriesAreNeverRead) {
    TempFolder folder;
    const AudioFile file = writeAudioFile(folder, {600});
    FileSourceFilter bytes;
    bytes.open(file.path);
    MemoryBuffer buffer;
    std::vector<IndexEntry> entries = file.entries;
    entries.push_back({"01wb", 0x7ffffff0u, 100});   // far beyond the file
    entries.push_back({"01wb", 0, 0x7fff0000u});     // a chunk larger than the file
    entries.push_back({"01wb", 0, 0xfffffff0u});     // a size that is no 32-bit count
    std::unique_ptr<IndexChunk> index = makeIndex(entries, buffer);
    AviAudioSourceFilter filter(&bytes, 1000, false, index.get(), 100);
    // Four audio entries went in, so one is already dropped while listing; the other damaged ones
    // stay listed but must add nothing to the reads below.
    EXPECT_EQ(filter.getEntryCount(), 3);
    EXPECT_EQ(readAudio(filter, 5000), file.audio);
    EXPECT_EQ(readAudio(filter, 5000), "");

    // An index whose size claims more than its buffer holds is refused.
    MemoryBuffer shortBuffer;
    std::unique_ptr<IndexChunk> lying = makeIndex({{"01wb", 0, 4}}, shortBuffer);
    // The buffer holds 24 bytes, an 8-byte header and one entry, against the 4000 claimed.
    lying->setSize(4000);
    AviAudioSourceFilter other;
    try {
        other.setIndexChunk(lying.get());
        FAIL();
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "AviAudioSourceFilter::setIndexChunk() failure");
    }
}

TEST(AviAudioSource, AFailingSourceEndsTheReadWithTheBytesGathered) {
    TempFolder folder;
    const AudioFile file = writeAudioFile(folder, {400, 400});
    MemoryBuffer buffer;
    std::unique_ptr<IndexChunk> index = makeIndex(file.entries, buffer);
    FileSourceFilter bytes;
    bytes.open(file.path);
    AviAudioSourceFilter filter(&bytes, 1000, false, index.get(), 100);
    // Takes 400 + 100 bytes, so the remaining 300 of the second chunk are in the carry before the
    // file is closed.
    EXPECT_EQ(readAudio(filter, 500), file.audio.substr(0, 500));
    bytes.close();  // the file goes away under the filter
    EXPECT_EQ(readAudio(filter, 500), file.audio.substr(500, 300));
    EXPECT_EQ(readAudio(filter, 500), "");
}
