#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mp4/Mpeg4Exception.h"
#include "mp4/SampleTable.h"

namespace {

// The message of the Mpeg4Exception the call throws, or "" when it throws none.
std::string failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const Mpeg4Exception& e) {
        EXPECT_EQ(e.getType(), ExceptionType::errorStop);
        EXPECT_EQ(e.getId(), Mpeg4Exception::mpeg4IndexOutOfRange);
        return e.getMessage();
    }
    return "";
}

std::vector<uint32_t> chunksOf(SampleTable& table) {
    std::vector<uint32_t> chunks;
    for (int32_t i = 0; i < table.getSampleCount(); ++i) chunks.push_back(table.getSampleRow(i)->chunk);
    return chunks;
}

TEST(SampleTableTest, NewRowsAreUnsetInEveryField) {
    SampleTable table;
    table.addDecodeDelta(1, 512);
    table.addChunkOffset(4096);
    table.addSyncSample(0);
    const SampleRow& sample = *table.getSampleRow(0);
    EXPECT_EQ(sample.decDelta, 512);
    for (uint32_t field : {sample.totalBytes, static_cast<uint32_t>(sample.sibling), sample.chunk, sample.compOff,
                           sample.sDescIndx, sample.size, sample.offset}) {
        EXPECT_EQ(field, 9999u);
    }
    EXPECT_EQ(table.getChunkRow(0)->samplesPerChunk, 9999u);
    EXPECT_EQ(SyncRow().syncSample, 9999u);
    EXPECT_EQ(ChunkRow().chunkOffset, 9999u);
}

TEST(SampleTableTest, AccessOutsideTheRowsThrows) {
    SampleTable table;
    EXPECT_EQ(failure([&] { table.getSampleRow(0); }), "SampleTable::getSampleRow() sampleTable is empty ");
    EXPECT_EQ(failure([&] { table.getChunkRow(0); }), "SampleTable::getChunkRow() chunkTable is empty ");
    EXPECT_EQ(failure([&] { table.getSyncRow(0); }), "SampleTable::getSyncRow() syncSampleTable is empty ");
    table.addDecodeDelta(5, 1);
    EXPECT_EQ(failure([&] { table.getSampleRow(5); }),
              "SampleTable::getSampleRow() rowNumber: 5 is out of range: 0 to 5");
    EXPECT_EQ(failure([&] { table.getSampleRow(-1); }),
              "SampleTable::getSampleRow() rowNumber: -1 is out of range: 0 to 5");
    for (uint32_t sample : {0u, 1u, 2u}) table.addSyncSample(sample);
    EXPECT_EQ(failure([&] { table.getSyncRow(7); }), "SampleTable::getSyncRow() rowNumber out of range: 0 to 3 7");
    // Rows and their pointers stay where they are while the lists grow.
    SampleRow* first = table.getSampleRow(0);
    table.addDecodeDelta(5000, 2);
    EXPECT_EQ(table.getSampleRow(0), first);
    EXPECT_EQ(table.getSampleRow(5004)->decDelta, 2);
}

TEST(SampleTableTest, SizesChainTheBytesBeforeEachSample) {
    SampleTable table;
    table.addSampleSize(3, 100);
    EXPECT_EQ(table.getSampleRow(0)->totalBytes, 0u);
    EXPECT_EQ(table.getSampleRow(1)->totalBytes, 100u);
    EXPECT_EQ(table.getSampleRow(2)->totalBytes, 200u);
    EXPECT_EQ(table.getTotalBytes(), 300u);
    table.editSampleSize(1, 1, 50);
    EXPECT_EQ(table.getSampleRow(1)->size, 50u);
    EXPECT_EQ(table.getSampleRow(1)->totalBytes, 100u);
    EXPECT_EQ(table.getTotalBytes(), 350u);

    // Sizes that differ, one entry at a time as "stsz" gives them.
    SampleTable sized;
    for (uint32_t size : {10u, 20u, 30u}) sized.addSampleSize(1, size);
    EXPECT_EQ(sized.getSampleRow(1)->totalBytes, 10u);
    EXPECT_EQ(sized.getSampleRow(2)->totalBytes, 30u);
    // A track of more than 4 GiB cannot be counted in its rows.
    sized.addSampleSize(1, UINT32_MAX);
    EXPECT_NE(failure([&] { sized.addSampleSize(1, 1); }).find("more than 4 GiB"), std::string::npos);
}

TEST(SampleTableTest, EditsRefuseRowsThatDoNotExist) {
    SampleTable table;
    table.addDecodeDelta(4, 1);
    EXPECT_EQ(failure([&] { table.editSampleSize(4, 1, 9); }),
              "SampleTable::editSampleSize() startingIndex out of range: 0 to 4 4");
    EXPECT_EQ(failure([&] { table.editDecodeDelta(3, 2, 9); }),
              "SampleTable::editDecodeDelta() startingIndex out of range: 0 to 4 3");
    EXPECT_EQ(table.getSampleRow(3)->decDelta, 1);
    EXPECT_EQ(failure([&] { table.editCompositionOffset(-1, 1, 9); }),
              "SampleTable::editCompositionOffset() startingIndex out of range: 0 to 4 -1");
    EXPECT_EQ(failure([&] { table.editChunkOffset(0, 9); }),
              "SampleTable::editChunkOffset() startingIndex out of range: 0 to 0 0");
    // An index equal to the sync rows' count, whatever the sample rows.
    table.addSyncSample(0);
    EXPECT_EQ(failure([&] { table.editSyncSample(1, 2); }),
              "SampleTable::editSyncSample() startingIndex out of range: 0 to 1 1");
    EXPECT_EQ(failure([&] { table.updateSampleWithChunk(3, 0, 1, 2); }),
              "SampleTable::updateSampleWithChunk() sampleIndex: 4 is out of range 0 to 4");
    // The rows before the first missing one keep what they were given.
    EXPECT_EQ(table.getSampleRow(3)->chunk, 0u);
}

TEST(SampleTableTest, FindSyncIndexAnswersTheFirstKeySampleAfterTheSample) {
    SampleTable table;
    for (uint32_t sample : {0u, 12u, 24u, 36u}) table.addSyncSample(sample);
    const std::pair<int32_t, int32_t> cases[] = {{5, 1}, {12, 2}, {13, 2}, {24, 3}, {36, 3}, {100, 3}, {-1, 0}, {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(table.findSyncIndex(c.first), c.second) << c.first;

    SampleTable single;
    single.addSyncSample(10);
    EXPECT_EQ(single.findSyncIndex(3), 0);
    EXPECT_EQ(single.findSyncIndex(10), 0);

    SampleTable none;
    EXPECT_EQ(failure([&] { none.findSyncIndex(0); }), "SampleTable::getSyncRow() syncSampleTable is empty ");

    // Every sample of a long table lands on the row after the last key sample at or before it.
    SampleTable many;
    for (uint32_t sample = 0; sample < 1000; sample += 7) many.addSyncSample(sample);
    for (int32_t sample = 0; sample < 1000; ++sample) {
        const int32_t expected = std::min(sample / 7 + 1, many.getSyncCount() - 1);
        ASSERT_EQ(many.findSyncIndex(sample), expected) << sample;
    }
}

TEST(SampleTableTest, SampleToChunkRunsMakeChunksAndTagSamples) {
    SampleTable table;
    table.addSampleToChunk(0, 3, 0, 4, 1);
    ASSERT_EQ(table.getChunkCount(), 3);
    for (int32_t chunk = 0; chunk < 3; ++chunk) {
        EXPECT_EQ(table.getChunkRow(chunk)->samplesPerChunk, 4u);
        EXPECT_EQ(table.getChunkRow(chunk)->chunkOffset, 9999u);
    }
    EXPECT_EQ(chunksOf(table), (std::vector<uint32_t>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(table.getSampleRow(11)->sDescIndx, 1u);
    // The next run goes on at sample 12.
    table.addSampleToChunk(3, 4, 12, 2, 2);
    EXPECT_EQ(table.getSampleCount(), 14);
    EXPECT_EQ(table.getSampleRow(13)->chunk, 3u);
    EXPECT_EQ(table.getSampleRow(13)->sDescIndx, 2u);

    // A run that leaves a gap after the chunks is refused before it adds anything.
    EXPECT_EQ(failure([&] { table.addSampleToChunk(6, 7, 14, 1, 1); }),
              "SampleTable::addSampleToChunk() chunkIndex out of range: 0 to 4 6");
    EXPECT_EQ(table.getChunkCount(), 4);
    EXPECT_EQ(table.getSampleCount(), 14);

    // The edit form needs rows for its first chunk and its samples, and traces each run.
    std::ostringstream trace;
    table.setLogStream(&trace);
    table.editSampleToChunk(1, 2, 4, 4, 7);
    EXPECT_EQ(trace.str(), "firstChunk 1 lastChunk 2 startingSample 4 samplesPerChunk 4\n");
    EXPECT_EQ(table.getSampleRow(5)->sDescIndx, 7u);
    EXPECT_EQ(failure([&] { table.editSampleToChunk(4, 5, 0, 1, 1); }),
              "SampleTable::editSampleToChunk() chunkIndex out of range: 0 to 4 4");
    EXPECT_EQ(failure([&] { table.editSampleToChunk(0, 1, 14, 1, 1); }),
              "SampleTable::editSampleToChunk() startingSample: 14 is out of range 0 to 14");
}

// A file is untrusted: a handful of entries may claim billions of rows.
TEST(SampleTableTest, TheRowLimitIsCheckedBeforeAnythingIsAdded) {
    SampleTable table;
    table.setRowLimit(1000);
    table.addDecodeDelta(990, 1);
    const std::function<void()> calls[] = {
        [&] { table.addDecodeDelta(11, 1); },
        [&] { table.addSampleSize(UINT32_MAX, 1); },
        [&] { table.addCompositionOffset(4000000000u, 0); },
        [&] { table.addSampleToChunk(0, UINT32_MAX, 0, 1, 1); },
        [&] { table.addSampleToChunk(0, 2, 0, UINT32_MAX, 1); },
    };
    for (const auto& call : calls) EXPECT_NE(failure(call).find("exceed the limit of 1000 rows"), std::string::npos);
    EXPECT_EQ(table.getSampleCount(), 990);
    EXPECT_EQ(table.getChunkCount(), 0);
    table.setRowLimit(uint64_t{1} << 40);
    EXPECT_EQ(table.getRowLimit(), SampleTable::maxRowLimit);
}

TEST(SampleTableTest, RowsAccumulateIntoOneUnitAndPrintOneLine) {
    SampleRow unit;
    unit.chunk = 1;
    unit.compOff = 10;
    unit.decDelta = 512;
    unit.sDescIndx = 1;
    unit.size = 100;
    unit.offset = 4096;
    unit.totalBytes = 0;
    unit.sibling = 3;
    SampleRow next = unit;
    next.chunk = 2;
    next.sDescIndx = 2;
    next.sibling = 4;
    next.size = 50;
    next.totalBytes = 100;
    next.decDelta = -12;
    unit.accumulate(next);
    EXPECT_EQ(unit.chunk, 2u);
    EXPECT_EQ(unit.sDescIndx, 2u);
    EXPECT_EQ(unit.sibling, 4);
    EXPECT_EQ(unit.size, 150u);
    EXPECT_EQ(unit.decDelta, 500);
    EXPECT_EQ(unit.compOff, 20u);
    EXPECT_EQ(unit.totalBytes, 100u);
    EXPECT_EQ(unit.offset, 8192u);
    EXPECT_EQ(unit.toString(),
              "chunk: 2 compOff: 20 decDelta: 500 sDescIndx: 2 size: 150 offset: 8192 totalBytes: 100 sibling: 4\n");
    const ChunkRow chunk{4096, 3};
    EXPECT_EQ(chunk.toString(), "chunkOffset: 4096 samplesPerChunk: 3\n");
    const SyncRow sync{24};
    EXPECT_EQ(sync.toString(), "syncSample: 24\n");

    SampleTable table;
    table.addSampleSize(2, 7);
    table.addChunkOffset(64);
    std::ostringstream dump;
    table.dump(dump, 1);
    EXPECT_EQ(dump.str(), "  0 9999 9999 7 9999 9999\n  1 9999 9999 7 9999 9999\n  0 64 9999\n");
}

}  // namespace
