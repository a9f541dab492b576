/*
 * Checks the table that holds an MP4 track's samples, chunks and key samples, by filling it with
 * add calls, changing it with edit calls and reading the rows back. Each test builds its own
 * SampleTable, so nothing passes from one test to the next. Refused calls go through failure(),
 * which turns the exception into its message for an exact or partial comparison. Sample rows are
 * read in two ways, as a lasting pointer from getSampleRow() and as a value from getSample(), and
 * the long random test holds both against a plain model. A field nobody has written reads 9999,
 * which many expectations rely on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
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
        // Type and id are checked here, so callers compare only the text. EXPECT is needed because
        // gtest's ASSERT macros return void and would not compile in a function that returns a
        // string.
        EXPECT_EQ(e.getType(), ExceptionType::errorStop);
        EXPECT_EQ(e.getId(), Mpeg4Exception::mpeg4IndexOutOfRange);
        return e.getMessage();
    }
    return "";
}

// Lists the chunk of every sample in sample order. The count bounds the loop, so an empty table
// gives an empty list instead of the exception getSampleRow() would throw.
std::vector<uint32_t> chunksOf(SampleTable& table) {
    std::vector<uint32_t> chunks;
    for (int32_t i = 0; i < table.getSampleCount(); ++i) chunks.push_back(table.getSampleRow(i)->chunk);
    return chunks;
}

// Each add call makes one row and writes one field of it, which leaves the remaining fields to
// show their unset value.
TEST(SampleTableTest, NewRowsAreUnsetInEveryField) {
    SampleTable table;
    table.addDecodeDelta(1, 512);
    table.addChunkOffset(4096);
    table.addSyncSample(0);
    const SampleRow& sample = *table.getSampleRow(0);
    EXPECT_EQ(sample.decDelta, 512);
    // The sibling is signed and is cast because a braced list in a range-for needs one element
    // type. The duration is left out, being the field that was set.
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
    // An empty table has its own message, without a range, even for index 0.
    EXPECT_EQ(failure([&] { table.getSampleRow(0); }), "SampleTable::getSampleRow() sampleTable is empty ");
    EXPECT_EQ(failure([&] { table.getChunkRow(0); }), "SampleTable::getChunkRow() chunkTable is empty ");
    EXPECT_EQ(failure([&] { table.getSyncRow(0); }), "SampleTable::getSyncRow() syncSampleTable is empty ");
    table.addDecodeDelta(5, 1);
    // The upper number in these messages is the row count, one past the last valid index: five
    // rows print "0 to 5" and index 5 is refused.
    EXPECT_EQ(failure([&] { table.getSampleRow(5); }),
              "SampleTable::getSampleRow() rowNumber: 5 is out of range: 0 to 5");
    EXPECT_EQ(failure([&] { table.getSampleRow(-1); }),
              "SampleTable::getSampleRow() rowNumber: -1 is out of range: 0 to 5");
    for (uint32_t sample : {0u, 1u, 2u}) table.addSyncSample(sample);
    EXPECT_EQ(failure([&] { table.getSyncRow(7); }), "SampleTable::getSyncRow() rowNumber out of range: 0 to 3 7");
    // Rows and their pointers stay where they are while the lists grow.
    SampleRow* first = table.getSampleRow(0);
    // 5 rows plus 5000 make 5005, so 5004 is the last index. Growing by this much would expose
    // storage that moves its rows, since callers hold on to the pointers.
    table.addDecodeDelta(5000, 2);
    EXPECT_EQ(table.getSampleRow(0), first);
    EXPECT_EQ(table.getSampleRow(5004)->decDelta, 2);
}

TEST(SampleTableTest, SizesChainTheBytesBeforeEachSample) {
    SampleTable table;
    // Each row's totalBytes is the sum of the sizes before it, its own size excluded: three
    // samples of 100 give 0, 100 and 200, and 300 for the whole table.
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
    // Each call appends a single row and must continue the chain of the previous call: the third
    // sample starts after 10 + 20 = 30 bytes.
    for (uint32_t size : {10u, 20u, 30u}) sized.addSampleSize(1, size);
    EXPECT_EQ(sized.getSampleRow(1)->totalBytes, 10u);
    EXPECT_EQ(sized.getSampleRow(2)->totalBytes, 30u);
    // A track of more than 4 GiB cannot be counted in its rows.
    sized.addSampleSize(1, UINT32_MAX);
    // The huge size itself was accepted because its row starts at byte 60. Only the next row
    // fails: its totalBytes would be 60 + 4294967295, which does not fit in 32 bits.
    EXPECT_NE(failure([&] { sized.addSampleSize(1, 1); }).find("more than 4 GiB"), std::string::npos);
}

TEST(SampleTableTest, EditsRefuseRowsThatDoNotExist) {
    SampleTable table;
    table.addDecodeDelta(4, 1);
    // A start equal to the row count is already outside, so with four rows index 4 is refused even
    // for a single sample.
    EXPECT_EQ(failure([&] { table.editSampleSize(4, 1, 9); }),
              "SampleTable::editSampleSize() startingIndex out of range: 0 to 4 4");
    // Here the start is valid, but two rows from index 3 would reach row 4. The edit is refused as
    // a whole, so row 3 still has its old duration of 1 afterwards.
    EXPECT_EQ(failure([&] { table.editDecodeDelta(3, 2, 9); }),
              "SampleTable::editDecodeDelta() startingIndex out of range: 0 to 4 3");
    EXPECT_EQ(table.getSampleRow(3)->decDelta, 1);
    EXPECT_EQ(failure([&] { table.editCompositionOffset(-1, 1, 9); }),
              "SampleTable::editCompositionOffset() startingIndex out of range: 0 to 4 -1");
    // Chunk rows are counted apart from sample rows: four samples exist, yet the range is "0 to 0"
    // because no chunk was added.
    EXPECT_EQ(failure([&] { table.editChunkOffset(0, 9); }),
              "SampleTable::editChunkOffset() startingIndex out of range: 0 to 0 0");
    // An index equal to the sync rows' count, whatever the sample rows.
    table.addSyncSample(0);
    EXPECT_EQ(failure([&] { table.editSyncSample(1, 2); }),
              "SampleTable::editSyncSample() startingIndex out of range: 0 to 1 1");
    // The arguments are count, chunk, description and first sample, so this asks for samples 2, 3
    // and 4. Unlike the edits above, it writes row by row and stops at the first missing one,
    // which is the index the message names.
    EXPECT_EQ(failure([&] { table.updateSampleWithChunk(3, 0, 1, 2); }),
              "SampleTable::updateSampleWithChunk() sampleIndex: 4 is out of range 0 to 4");
    // The rows before the first missing one keep what they were given.
    EXPECT_EQ(table.getSampleRow(3)->chunk, 0u);
}

TEST(SampleTableTest, FindSyncIndexAnswersTheFirstKeySampleAfterTheSample) {
    SampleTable table;
    for (uint32_t sample : {0u, 12u, 24u, 36u}) table.addSyncSample(sample);
    // Pairs of sample and expected row. "After" is strict, so 12, itself a key sample, gives row 2
    // (sample 24) and not row 1. From the last key sample on there is none after it, and the
    // answer stays at the last row, 3.
    const std::pair<int32_t, int32_t> cases[] = {{5, 1}, {12, 2}, {13, 2}, {24, 3}, {36, 3}, {100, 3}, {-1, 0}, {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(table.findSyncIndex(c.first), c.second) << c.first;

    SampleTable single;
    single.addSyncSample(10);
    // With one row the answer is 0 on either side of the key sample, as the first one after it or
    // as the last row there is.
    EXPECT_EQ(single.findSyncIndex(3), 0);
    EXPECT_EQ(single.findSyncIndex(10), 0);

    SampleTable none;
    // Without key samples there is no row to answer, and the error comes from getSyncRow(), so its
    // name is the one in the message.
    EXPECT_EQ(failure([&] { none.findSyncIndex(0); }), "SampleTable::getSyncRow() syncSampleTable is empty ");

    // Every sample of a long table lands on the row after the last key sample at or before it.
    SampleTable many;
    // Key samples at 0, 7, 14 up to 994 make 143 rows, the last with index 142.
    for (uint32_t sample = 0; sample < 1000; sample += 7) many.addSyncSample(sample);
    for (int32_t sample = 0; sample < 1000; ++sample) {
        // Sample 20 gives 20 / 7 + 1 = 3, the row of key sample 21. Samples 994 to 999 would give
        // 143 and are held at 142.
        const int32_t expected = std::min(sample / 7 + 1, many.getSyncCount() - 1);
        ASSERT_EQ(many.findSyncIndex(sample), expected) << sample;
    }
}

TEST(SampleTableTest, SampleToChunkRunsMakeChunksAndTagSamples) {
    SampleTable table;
    // The arguments are first chunk, end chunk (not included), first sample, samples per chunk and
    // description. This run makes chunks 0 to 2 with four samples each, twelve samples in all.
    table.addSampleToChunk(0, 3, 0, 4, 1);
    ASSERT_EQ(table.getChunkCount(), 3);
    for (int32_t chunk = 0; chunk < 3; ++chunk) {
        EXPECT_EQ(table.getChunkRow(chunk)->samplesPerChunk, 4u);
        // A run tells how many samples a chunk holds but not where it lies, so the offsets stay
        // unset.
        EXPECT_EQ(table.getChunkRow(chunk)->chunkOffset, 9999u);
    }
    EXPECT_EQ(chunksOf(table), (std::vector<uint32_t>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(table.getSampleRow(11)->sDescIndx, 1u);
    // The next run goes on at sample 12.
    table.addSampleToChunk(3, 4, 12, 2, 2);
    // One chunk of two samples after the twelve: samples 12 and 13, both in chunk 3.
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
    // The stream is attached only now, so the exact comparison below covers the one line of the
    // edit that follows.
    table.setLogStream(&trace);
    // Chunk 1 alone, as the end is not included: samples 4 to 7 get description 7.
    table.editSampleToChunk(1, 2, 4, 4, 7);
    EXPECT_EQ(trace.str(), "firstChunk 1 lastChunk 2 startingSample 4 samplesPerChunk 4\n");
    EXPECT_EQ(table.getSampleRow(5)->sDescIndx, 7u);
    // Both limits are the current counts, four chunks and fourteen samples. An edit that starts at
    // either count is refused, where the add form would go on from there.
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
    // Each call goes over the limit alone: 990 + 11 is 1001, one row too many. The last asks for 2
    // * 4294967295 samples, a product that would wrap in 32 bits and must be counted in a wider
    // type to be refused.
    const std::function<void()> calls[] = {
        [&] { table.addDecodeDelta(11, 1); },
        [&] { table.addSampleSize(UINT32_MAX, 1); },
        [&] { table.addCompositionOffset(4000000000u, 0); },
        [&] { table.addSampleToChunk(0, UINT32_MAX, 0, 1, 1); },
        [&] { table.addSampleToChunk(0, 2, 0, UINT32_MAX, 1); },
    };
    for (const auto& call : calls) EXPECT_NE(failure(call).find("exceed the limit of 1000 rows"), std::string::npos);
    // The counts show that no refused call left rows behind, in the sample rows or in the chunk
    // rows.
    EXPECT_EQ(table.getSampleCount(), 990);
    EXPECT_EQ(table.getChunkCount(), 0);
    // A limit above maxRowLimit is not an error; it is lowered to that maximum.
    table.setRowLimit(uint64_t{1} << 40);
    EXPECT_EQ(table.getRowLimit(), SampleTable::maxRowLimit);
}

// The rows are kept as runs per field; a plain row per sample, written by
// the same operations, must read the same after every one of a long random
// mix of adds and edits (runs split, merged and chained), with the siblings
// filled through lasting rows kept across the edits.
TEST(SampleTableTest, RunsReadLikeARowPerSample) {
    struct Plain {
        // Tells a written size from an unset one, since 9999 is also a size that a sample may
        // really have. Only sized rows have a totalBytes to check.
        bool sized = false;
        uint32_t size = 9999;
        int32_t delta = 9999;
        uint32_t offset = 9999;
        uint32_t chunk = 9999;
        uint32_t description = 9999;
        int32_t sibling = 9999;
    };
    // The fixed seed makes every run perform the same operations, so a failing step and sample
    // number can be reproduced. Adding or moving a pick() call changes everything that follows it.
    std::mt19937 random(43);
    const auto pick = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
    SampleTable table;
    std::vector<Plain> plain;
    // The number of chunks made so far, which is also the index the next run must start at to
    // leave no gap.
    uint32_t chunks = 0;
    uint32_t runEnd = 0;
    for (int step = 0; step < 1500; ++step) {
        // One step in four may touch up to 200 rows, the others at most 4, so short runs land
        // inside long ones and split them.
        const uint32_t count = 1 + pick(pick(4) == 0 ? 200 : 4);
        // Only 0, 7 and 14 occur, so neighbouring runs often hold equal values and can merge.
        const uint32_t value = pick(3) * 7;
        const uint32_t samples = static_cast<uint32_t>(plain.size());
        // The check for an empty table keeps pick() from taking a remainder by zero.
        const uint32_t start = samples == 0 ? 0 : pick(samples);
        // Cuts an edit off at the last row. It is 0 only while there are no rows, and the
        // single-value edits are then skipped, since the table refuses a start outside its rows.
        const uint32_t inside = std::min(count, samples - start);
        // Adds and edits of one field each, on the table and on the plain rows.
        const auto add = [&](const std::function<void(Plain&)>& set) {
            plain.resize(samples + count);
            for (uint32_t i = samples; i < samples + count; ++i) set(plain[i]);
        };
        const auto edit = [&](const std::function<void(Plain&)>& set) {
            for (uint32_t i = start; i < start + inside; ++i) set(plain[i]);
        };
        const auto delta = static_cast<int32_t>(value);
        const auto first = static_cast<int32_t>(start);
        // Kinds 0 to 8 have a case each; 9, 10 and 11 fall to the default, so a quarter of the
        // steps add a chunk run.
        const uint32_t kind = pick(12);
        switch (kind) {
        case 0:
            table.addSampleSize(count, value);
            add([&](Plain& row) {
                row.sized = true;
                row.size = value;
            });
            break;
        case 1:
            table.addDecodeDelta(count, delta);
            add([&](Plain& row) { row.delta = delta; });
            break;
        case 2:
            table.addCompositionOffset(count, value);
            add([&](Plain& row) { row.offset = value; });
            break;
        case 3:
            if (inside > 0) table.editSampleSize(first, inside, value);
            edit([&](Plain& row) {
                row.sized = true;
                row.size = value;
            });
            break;
        case 4:
            if (inside > 0) table.editDecodeDelta(first, inside, delta);
            edit([&](Plain& row) { row.delta = delta; });
            break;
        case 5:
            if (inside > 0) table.editCompositionOffset(first, inside, value);
            edit([&](Plain& row) { row.offset = value; });
            break;
        case 6:
            if (inside > 0) table.updateSampleWithChunk(inside, value, value + 1, start);
            edit([&](Plain& row) {
                row.chunk = value;
                row.description = value + 1;
            });
            break;
        case 7:
        case 8: {
            // A size box's entries in one go: sizes that differ (9999 among
            // them, a size like any other) or a few repeated ones.
            std::vector<uint32_t> sizes(count);
            const bool varied = pick(2) == 0;
            for (uint32_t& size : sizes) size = varied ? (pick(4) == 0 ? 9999 : pick(100000)) : 7 * (1 + pick(2));
            std::string entries;
            for (uint32_t size : sizes) {
                // Writes each size as four bytes, highest first, as the box stores it: 9999
                // becomes 00 00 27 0F.
                for (int shift = 24; shift >= 0; shift -= 8) entries += static_cast<char>(size >> shift & 0xFF);
            }
            const auto* bytes = reinterpret_cast<const unsigned char*>(entries.data());
            const bool editing = kind == 7;
            // The edit passes only the entries that fit on existing rows, possibly none; the add
            // passes them all. Either way the answer must be the number of entries applied.
            const uint32_t applied =
                editing ? table.editSampleSizes(start, bytes, inside) : table.addSampleSizes(bytes, count);
            ASSERT_EQ(applied, editing ? inside : count);
            if (!editing) plain.resize(samples + count);
            for (uint32_t i = 0; i < applied; ++i) {
                plain[(editing ? start : samples) + i].sized = true;
                plain[(editing ? start : samples) + i].size = sizes[i];
            }
            break;
        }
        default: {
            // Often a run goes on where the last one ended, as a box's runs
            // do (a few of them in a row, then other writes in between).
            const uint32_t perChunk = pick(4);
            const uint32_t runChunks = 1 + pick(pick(3) == 0 ? 100 : 5);
            const uint32_t description = 2 + pick(2);
            const uint32_t from = pick(2) == 0 && runEnd <= samples ? runEnd : start;
            table.addSampleToChunk(chunks, chunks + runChunks, from, perChunk, description);
            // A run may lie wholly inside the existing samples, so the rows grow only when it
            // reaches past them and are never cut.
            plain.resize(std::max<size_t>(plain.size(), from + size_t{runChunks} * perChunk));
            for (uint32_t i = 0; i < runChunks * perChunk; ++i) {
                // With 3 samples per chunk, i from 0 to 2 falls in the run's first chunk and 3 to
                // 5 in its second.
                plain[from + i].chunk = chunks + i / perChunk;
                plain[from + i].description = description;
            }
            chunks += runChunks;
            runEnd = from + runChunks * perChunk;
        }
        }
        if (!plain.empty() && pick(10) == 0) {
            const uint32_t sample = pick(static_cast<uint32_t>(plain.size()));
            // Siblings are written straight into the lasting row, not through the table, so later
            // edits of other fields must leave them in place.
            table.getSampleRow(static_cast<int32_t>(sample))->sibling = static_cast<int32_t>(step);
            plain[sample].sibling = static_cast<int32_t>(step);
        }
        ASSERT_EQ(table.getSampleCount(), static_cast<int32_t>(plain.size()));
        // Reading every row is slow, so it happens at each fiftieth step and after the last one;
        // the row count is checked at every step.
        if (step % 50 != 0 && step < 1499) continue;
        uint32_t before = 0;
        for (uint32_t i = 0; i < plain.size(); ++i) {
            const SampleRow row = table.getSample(static_cast<int32_t>(i));
            const Plain& expected = plain[i];
            ASSERT_EQ(row.size, expected.size) << step << " " << i;
            // Unsized rows read unset and add nothing to the sum: sizes 7, none, 14 give totals of
            // 0, 9999 and 7.
            ASSERT_EQ(row.totalBytes, expected.sized ? before : 9999u) << step << " " << i;
            ASSERT_EQ(row.decDelta, expected.delta) << step << " " << i;
            ASSERT_EQ(row.compOff, expected.offset) << step << " " << i;
            ASSERT_EQ(row.chunk, expected.chunk) << step << " " << i;
            ASSERT_EQ(row.sDescIndx, expected.description) << step << " " << i;
            ASSERT_EQ(row.sibling, expected.sibling) << step << " " << i;
            const SampleRow& lasting = *table.getSampleRow(static_cast<int32_t>(i));
            // The lasting row must show the same values as the fresh copy, including edits made
            // after its pointer was first handed out.
            ASSERT_EQ(lasting.toString(), row.toString()) << step << " " << i;
            if (expected.sized) before += expected.size;
        }
    }
}

// A file may hold size box after size box over the same samples: the sizes
// written over do not pile up, and the last box's sizes are the ones read.
TEST(SampleTableTest, SizeBoxesOverTheSameSamplesKeepTheTableSmall) {
    const uint32_t samples = 1000;
    SampleTable table;
    // The size edits need rows to write to, so the samples are made first through their durations.
    table.addDecodeDelta(samples, 1);
    std::string entries(samples * 4, '\0');
    for (uint32_t box = 0; box < 200; ++box) {
        // Only the lowest of the four bytes is written and the others stay zero, so every size is
        // below 250. Adding the box number gives each box different sizes.
        for (uint32_t i = 0; i < samples; ++i) entries[i * 4 + 3] = static_cast<char>((i * 7 + box) % 250);
        ASSERT_EQ(table.editSampleSizes(0, reinterpret_cast<const unsigned char*>(entries.data()), samples), samples);
    }
    // The 200 boxes bring 800000 bytes of entries. Keeping even a tenth of them would break this
    // bound.
    EXPECT_LT(table.bytesKept(), 64u * 1024);
    uint32_t before = 0;
    for (uint32_t i = 0; i < samples; ++i) {
        const SampleRow row = table.getSample(static_cast<int32_t>(i));
        // 199 is the number of the last box: sample 10 has (70 + 199) % 250 = 19 bytes.
        ASSERT_EQ(row.size, (i * 7 + 199) % 250) << i;
        ASSERT_EQ(row.totalBytes, before) << i;
        before += row.size;
    }
}

// A long track of one size and one duration costs a few runs, and a sample
// in its middle is placed from its chunk.
TEST(SampleTableTest, ALongTrackOfOneSizeKeepsNextToNothing) {
    SampleTable table;
    table.setRowLimit(SampleTable::maxRowLimit);
    // 8820000 is 200 chunks of 44100 samples, matching the chunk run set below.
    table.addDecodeDelta(8820000, 1);
    table.editSampleSize(0, 8820000, 2);
    // Chunks start 100000 bytes apart but hold 44100 * 2 = 88200, so there is a gap after each,
    // and an offset worked out from the track's start alone would be wrong.
    for (uint32_t chunk = 0; chunk < 200; ++chunk) table.addChunkOffset(1000 + chunk * 100000);
    table.editSampleToChunk(0, 200, 0, 44100, 1);
    EXPECT_EQ(table.placeSamples(200), 8820000);
    EXPECT_LT(table.bytesKept(), 16u * 1024);
    const SampleRow row = table.getSample(4410005);
    // 4410005 is 100 * 44100 + 5, so it is the sixth sample of chunk 100 and lies 5 * 2 = 10 bytes
    // into it. Its totalBytes ignores the gaps: 4410005 * 2 = 8820010.
    EXPECT_EQ(row.chunk, 100u);
    EXPECT_EQ(row.offset, 1000u + 100 * 100000 + 10);
    EXPECT_EQ(row.totalBytes, 8820010u);
    // This position is the exact end of the last sample. Ending at a position is not ending beyond
    // it, so there is no such sample and the answer is -1.
    EXPECT_EQ(table.findSampleEndingBeyond(1000 + 199 * 100000 + 88200), -1);
    // Byte 9 of chunk 150 belongs to its fifth sample, which covers bytes 8 and 9 and ends at 10;
    // the one before ends at 8.
    EXPECT_EQ(table.findSampleEndingBeyond(1000 + 150 * 100000 + 9), 150 * 44100 + 4);
    // The argument is a count: that many rows remain, so the sample with this index is itself no
    // longer there.
    table.keepSamples(150 * 44100 + 4);
    EXPECT_EQ(table.getSampleCount(), 150 * 44100 + 4);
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
    // Copied first, so the composition offset and file offset are equal in both rows and their
    // sums below are doubles.
    SampleRow next = unit;
    next.chunk = 2;
    next.sDescIndx = 2;
    next.sibling = 4;
    next.size = 50;
    next.totalBytes = 100;
    next.decDelta = -12;
    // Chunk, description and sibling are taken over from the added row, while size, duration,
    // composition offset and file offset are summed. The duration is signed: 512 - 12 = 500.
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
    // Sample rows come first, then chunk rows, each line led by its index. The totalBytes of 0 and
    // 7 are not printed, so the two sample lines differ only in the index.
    EXPECT_EQ(dump.str(), "  0 9999 9999 7 9999 9999\n  1 9999 9999 7 9999 9999\n  0 64 9999\n");
}

}  // namespace
