#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BoxWriter.h"
#include "Mp4TestSupport.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4Exception.h"
#include "mp4/SampleTableAtom.h"
#include "mp4/TrackAtom.h"

namespace {

using namespace mp4_test;

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
using Words = std::vector<uint32_t>;

std::string pairsBox(const std::string& type, const Pairs& entries) {
    std::string body = u32(entries.size());
    for (const auto& entry : entries) body += u32(entry.first) + u32(entry.second);
    return fullBox(type, 0, 0, body);
}

std::string wordsBox(const std::string& type, const Words& entries) {
    std::string body = u32(entries.size());
    for (uint32_t word : entries) body += u32(word);
    return fullBox(type, 0, 0, body);
}

std::string stts(const Pairs& entries) { return pairsBox("stts", entries); }
std::string ctts(const Pairs& entries) { return pairsBox("ctts", entries); }
std::string stss(const Words& samples) { return wordsBox("stss", samples); }
std::string stco(const Words& offsets) { return wordsBox("stco", offsets); }

std::string stsc(const std::vector<Words>& entries) {
    std::string body = u32(entries.size());
    for (const Words& entry : entries) body += u32(entry[0]) + u32(entry[1]) + u32(entry[2]);
    return fullBox("stsc", 0, 0, body);
}

std::string stsz(const Words& sizes) { return fullBox("stsz", 0, 0, u32(0) + u32(sizes.size()) + [&] {
                                                              std::string body;
                                                              for (uint32_t size : sizes) body += u32(size);
                                                              return body;
                                                          }()); }

std::string stszFixed(uint32_t size, uint32_t count) { return fullBox("stsz", 0, 0, u32(size) + u32(count)); }

// A "stbl" box to which table boxes are applied one by one, as the box
// reader would, without the checks and the offset pass of its end.
class Stbl {
public:
    Stbl() {
        stbl_ = factory_.getAtom("stbl", nullptr);
        stbl_->setLogStream(&log_);
    }

    void apply(const std::string& bytes) {
        std::unique_ptr<Mpeg4Box> atom = factory_.getAtom(bytes.substr(4, 4), stbl_.get());
        atom->setLogStream(&log_);
        atom->setPayloadSize(bytes.size() - 8);
        atom->setParent(stbl_.get());
        Mpeg4Box* child = stbl_->addChild(std::move(atom));
        const std::string payload = bytes.substr(8);
        child->parse(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), nullptr);
    }
    void finish() { stbl_->populateAttributes(); }
    // What the "stsc" boxes say is applied once the "stbl" is read whole.
    void applyRuns() { dynamic_cast<SampleTableAtom&>(*stbl_).applyChunkRuns(); }
    SampleTable& table() { return *dynamic_cast<TableAtom&>(*stbl_).getSampleTable(); }
    std::string log() const { return log_.str(); }

    std::vector<int64_t> column(uint32_t SampleRow::*field) {
        std::vector<int64_t> values;
        for (int32_t i = 0; i < table().getSampleCount(); ++i) values.push_back(table().getSampleRow(i)->*field);
        return values;
    }
    std::vector<int64_t> deltas() {
        std::vector<int64_t> values;
        for (int32_t i = 0; i < table().getSampleCount(); ++i) values.push_back(table().getSampleRow(i)->decDelta);
        return values;
    }

private:
    Mpeg4AtomFactory factory_;
    std::unique_ptr<Mpeg4Box> stbl_;
    std::ostringstream log_;
};

using Column = std::vector<int64_t>;

TEST(SampleTableAtomTest, SampleSizesWithOneSizeForAll) {
    Stbl stbl;
    stbl.apply(stszFixed(1000, 3));
    EXPECT_EQ(stbl.column(&SampleRow::size), (Column{1000, 1000, 1000}));
    EXPECT_EQ(stbl.column(&SampleRow::totalBytes), (Column{0, 1000, 2000}));
    EXPECT_EQ(stbl.log(), "SampleSizeAtom::parseHeader() at row: 2 of: 3\n");
    // An empty table touches nothing.
    stbl.apply(stszFixed(0, 0));
    stbl.apply(stts({}));
    EXPECT_EQ(stbl.table().getSampleCount(), 3);
}

TEST(SampleTableAtomTest, TablesAddRowsFirstAndEditThemAfterwards) {
    Stbl timesFirst;
    timesFirst.apply(stts({{2, 512}, {1, 1024}}));
    EXPECT_EQ(timesFirst.deltas(), (Column{512, 512, 1024}));

    Stbl sizesFirst;
    sizesFirst.apply(stsz({10, 20, 30}));
    sizesFirst.apply(stts({{2, 512}, {1, 1024}}));
    EXPECT_EQ(sizesFirst.deltas(), (Column{512, 512, 1024}));
    EXPECT_EQ(sizesFirst.column(&SampleRow::totalBytes), (Column{0, 10, 30}));

    Stbl offsetsFirst;
    offsetsFirst.apply(ctts({{2, 0}, {1, 1024}}));
    EXPECT_EQ(offsetsFirst.column(&SampleRow::compOff), (Column{0, 0, 1024}));
    offsetsFirst.apply(stts({{3, 512}}));
    EXPECT_EQ(offsetsFirst.deltas(), (Column{512, 512, 512}));
    offsetsFirst.apply(ctts({{1, 7}, {2, 9}}));
    EXPECT_EQ(offsetsFirst.column(&SampleRow::compOff), (Column{7, 9, 9}));
    EXPECT_EQ(offsetsFirst.table().getSampleCount(), 3);
}

TEST(SampleTableAtomTest, SyncSamplesCountFromOne) {
    Stbl stbl;
    stbl.apply(stss({1, 25, 49}));
    stbl.apply(stss({1, 25, 49}));
    ASSERT_EQ(stbl.table().getSyncCount(), 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(stbl.table().getSyncRow(i)->syncSample, 24u * i);
}

TEST(SampleTableAtomTest, ChunkOffsetsFillOrMakeChunkRows) {
    Stbl runsFirst;
    runsFirst.apply(stts({{6, 1}}));
    runsFirst.apply(stsc({{1, 2, 1}}));
    // The samples are known, so the runs make their chunk rows at once.
    ASSERT_EQ(runsFirst.table().getChunkCount(), 3);
    EXPECT_EQ(runsFirst.table().getChunkRow(2)->chunkOffset, 9999u);
    runsFirst.apply(stco({100, 200, 300}));
    ASSERT_EQ(runsFirst.table().getChunkCount(), 3);
    EXPECT_EQ(runsFirst.table().getChunkRow(2)->chunkOffset, 300u);
    EXPECT_EQ(runsFirst.table().getChunkRow(2)->samplesPerChunk, 2u);

    Stbl offsetsFirst;
    offsetsFirst.apply(stco({100, 200, 300}));
    EXPECT_EQ(offsetsFirst.table().getChunkRow(1)->samplesPerChunk, 9999u);
    offsetsFirst.apply(stts({{6, 1}}));
    offsetsFirst.apply(stsc({{1, 2, 1}}));
    offsetsFirst.applyRuns();
    EXPECT_EQ(offsetsFirst.table().getChunkCount(), 3);
    EXPECT_EQ(offsetsFirst.table().getChunkRow(1)->samplesPerChunk, 2u);
    EXPECT_EQ(offsetsFirst.column(&SampleRow::chunk), (Column{0, 0, 1, 1, 2, 2}));
}

// Every row of a table, its total bytes and the failure that ended the
// building, as text.
std::string rowsOf(SampleTable& table, const std::string& failure) {
    std::string text;
    for (int32_t i = 0; i < table.getSampleCount(); ++i) text += table.getSample(i).toString();
    return text + "total " + std::to_string(table.getTotalBytes()) + " / " + failure;
}

std::string failureOf(const std::function<void()>& apply) {
    try {
        apply();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "none";
}

// "stsz" and "ctts" boxes go in as a whole; the rows, the total bytes and
// the failure (its entry, and the rows applied before it) are those of one
// table call per entry, in order.
TEST(SampleTableAtomTest, LongTablesApplyAsEntryByEntry) {
    const uint32_t big = 0xFFFFFFF0u;
    const struct Case {
        const char* name;
        uint32_t samples;  // rows made by an "stts" first
        uint64_t rowLimit;
        Words sizes;
        Pairs offsets;
    } cases[] = {
        {"sizes edit rows", 6, 100, {10, 10, 20, 20, 20, 5}, {}},
        {"sizes make rows", 0, 100, {7, 7, 7, 9, 1}, {}},
        {"sizes edit, then make rows", 3, 100, {1, 2, 2, 2, 3, 3}, {}},
        {"sizes pass 4 GiB", 6, 100, {10, big, 20, 30, 40, 50}, {}},
        {"sizes pass 4 GiB past the rows", 2, 100, {10, 20, big, 30, 40, 50}, {}},
        {"sizes pass the row limit", 0, 3, {1, 2, 3, 4, 5}, {}},
        {"offsets edit rows", 8, 100, {}, {{2, 7}, {0, 1}, {3, 9}, {1, 9}, {2, 4}}},
        {"offsets reach past the rows", 5, 100, {}, {{2, 7}, {0, 1}, {2, 9}, {3, 4}, {1, 1}}},
    };
    for (const Case& c : cases) {
        Stbl stbl;
        stbl.table().setRowLimit(c.rowLimit);
        SampleTable expected;
        expected.setRowLimit(c.rowLimit);
        if (c.samples > 0) {
            stbl.apply(stts({{c.samples, 512}}));
            expected.addDecodeDelta(c.samples, 512);
        }
        // What the box did, and what one call per entry does.
        std::string actual;
        std::string reason;
        if (!c.sizes.empty()) {
            actual = failureOf([&] { stbl.apply(stsz(c.sizes)); });
            const auto existing = static_cast<uint32_t>(expected.getSampleCount());
            expected.getRowBudget().setPlace("\"stsz\" at offset 0");
            uint32_t i = 0;
            reason = failureOf([&] {
                for (; i < c.sizes.size(); ++i) {
                    if (i < existing) {
                        expected.editSampleSize(static_cast<int32_t>(i), 1, c.sizes[i]);
                    } else {
                        expected.addSampleSize(1, c.sizes[i]);
                    }
                }
            });
            if (reason != "none") {
                reason = "Unknown Exception caught by SampleSizeAtom::parseHeader() at row: " + std::to_string(i) +
                         " of: " + std::to_string(c.sizes.size()) + " (" + reason + ")";
            }
        } else {
            actual = failureOf([&] { stbl.apply(ctts(c.offsets)); });
            int32_t start = 0;
            reason = failureOf([&] {
                for (const auto& entry : c.offsets) {
                    expected.editCompositionOffset(start, entry.first, entry.second);
                    start += static_cast<int32_t>(entry.first);
                }
            });
        }
        EXPECT_EQ(rowsOf(stbl.table(), actual), rowsOf(expected, reason))
            << c.name;
    }
}

// Sound muxed between pictures changes its samples per chunk at almost every
// chunk: a run per chunk, one or two samples each, descriptions changing
// now and then. Every sample finds its chunk, before and after the file is
// cut inside the runs.
TEST(SampleTableAtomTest, RunsOfAChunkEachTagEverySample) {
    std::vector<Words> entries;
    Column chunks;
    Column descriptions;
    for (uint32_t chunk = 0; chunk < 700; ++chunk) {
        const uint32_t perChunk = 1 + (chunk * 7 % 3 == 0 ? 1 : 0);
        const uint32_t description = 1 + chunk / 300;
        entries.push_back({chunk + 1, perChunk, description});
        for (uint32_t i = 0; i < perChunk; ++i) {
            chunks.push_back(chunk);
            descriptions.push_back(description);
        }
    }
    // Chunk c lies at 10000 c; every sample is 100 bytes.
    Words offsets;
    Column placed;
    for (uint32_t chunk = 0; chunk < 700; ++chunk) offsets.push_back(10000 * chunk);
    for (size_t i = 0; i < chunks.size(); ++i) {
        const bool second = i > 0 && chunks[i - 1] == chunks[i];
        placed.push_back(10000 * chunks[i] + (second ? 100 : 0));
    }
    Stbl stbl;
    stbl.apply(stts({{static_cast<uint32_t>(chunks.size()), 1152}}));
    stbl.apply(stsc(entries));
    ASSERT_EQ(stbl.table().getChunkCount(), 700);
    EXPECT_EQ(stbl.column(&SampleRow::chunk), chunks);
    EXPECT_EQ(stbl.column(&SampleRow::sDescIndx), descriptions);
    EXPECT_EQ(stbl.table().getChunkRow(699)->samplesPerChunk, entries[699][1]);
    stbl.apply(stszFixed(100, static_cast<uint32_t>(chunks.size())));
    stbl.apply(stco(offsets));
    stbl.finish();
    EXPECT_EQ(stbl.column(&SampleRow::offset), placed);
    const auto kept = static_cast<int32_t>(chunks.size() / 2 + 1);
    stbl.table().keepSamples(kept);
    for (Column* column : {&chunks, &descriptions, &placed}) column->resize(static_cast<size_t>(kept));
    EXPECT_EQ(stbl.column(&SampleRow::chunk), chunks);
    EXPECT_EQ(stbl.column(&SampleRow::sDescIndx), descriptions);
    EXPECT_EQ(stbl.column(&SampleRow::offset), placed);
}

TEST(SampleTableAtomTest, SampleToChunkRunsEndWithTheSamplesLeft) {
    struct Case {
        std::vector<Words> entries;
        int32_t samples;
        std::vector<uint32_t> perChunk;
        Column descriptions;
    } cases[] = {
        {{{1, 10, 1}}, 100, std::vector<uint32_t>(10, 10), Column(100, 1)},
        {{{1, 10, 1}, {10, 5, 1}}, 95, {10, 10, 10, 10, 10, 10, 10, 10, 10, 5}, Column(95, 1)},
        {{{1, 3, 1}, {3, 2, 2}}, 10, {3, 3, 2, 2}, Column{1, 1, 1, 1, 1, 1, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        Stbl stbl;
        stbl.apply(stts({{static_cast<uint32_t>(c.samples), 1}}));
        stbl.apply(stsc(c.entries));
        stbl.applyRuns();
        std::vector<uint32_t> perChunk;
        for (int32_t i = 0; i < stbl.table().getChunkCount(); ++i) {
            perChunk.push_back(stbl.table().getChunkRow(i)->samplesPerChunk);
        }
        EXPECT_EQ(perChunk, c.perChunk);
        EXPECT_EQ(stbl.column(&SampleRow::sDescIndx), c.descriptions);
        Column expected;
        for (uint32_t chunk = 0; chunk < c.perChunk.size(); ++chunk) expected.insert(expected.end(), c.perChunk[chunk], chunk);
        EXPECT_EQ(stbl.column(&SampleRow::chunk), expected);
    }
}

TEST(SampleTableAtomTest, TheOffsetPassLaysSamplesBackToBackInTheirChunks) {
    const std::vector<std::string> boxes = {stts({{4, 512}}), stsc({{1, 2, 1}}), stsz({10, 20, 30, 40}),
                                            stco({1000, 5000})};
    // The boxes may come in any order.
    for (bool reversed : {false, true}) {
        Stbl stbl;
        std::vector<std::string> order = boxes;
        if (reversed) std::reverse(order.begin(), order.end());
        for (const std::string& bytes : order) stbl.apply(bytes);
        stbl.finish();
        EXPECT_TRUE(stbl.table().isIndexed());
        EXPECT_EQ(stbl.column(&SampleRow::offset), (Column{1000, 1010, 5000, 5030})) << reversed;
        EXPECT_EQ(stbl.column(&SampleRow::totalBytes), (Column{0, 10, 30, 60}));
        EXPECT_EQ(stbl.deltas(), (Column{512, 512, 512, 512}));
    }
    // Chunks of one size but the last, which holds more.
    Stbl longer;
    for (const std::string& bytes : {stts({{7, 512}}), stsc({{1, 2, 1}, {3, 3, 1}}),
                                     stsz({10, 10, 10, 10, 10, 10, 10}), stco({1000, 2000, 3000})}) {
        longer.apply(bytes);
    }
    longer.finish();
    EXPECT_EQ(longer.column(&SampleRow::offset), (Column{1000, 1010, 2000, 2010, 3000, 3010, 3020}));
    EXPECT_EQ(longer.column(&SampleRow::chunk), (Column{0, 0, 1, 1, 2, 2, 2}));
    // 9999 bytes is a size like any other: the samples after it lie past it.
    Stbl nines;
    for (const std::string& bytes : {stts({{3, 512}}), stsc({{1, 3, 1}}), stsz({10, 9999, 20}), stco({1000})}) {
        nines.apply(bytes);
    }
    nines.finish();
    EXPECT_EQ(nines.column(&SampleRow::offset), (Column{1000, 1010, 11009}));
    EXPECT_EQ(nines.column(&SampleRow::totalBytes), (Column{0, 10, 10009}));
}

// A movie whose one video track has the given table boxes (after "stsd").
TreeRead readTables(const std::string& tables) {
    TrackSpec video;
    video.sampleCount = 4;
    return readTree(box("ftyp", "isom") + box("moov", trackBox(video, tables)) + box("mdat", zeros(64)));
}

// A "ctts" that stops short (cut, or its count one too low) refused the
// movie; ffmpeg plays it. Its offsets serve as far as they go, the samples
// after them take its last offset and are told apart as samples the file
// gives no offsets of their own.
TEST(SampleTableAtomTest, ACompositionTableThatStopsShortServesAsFarAsItGoes) {
    const std::string rest = stsc({{1, 2, 1}}) + stsz({10, 20, 30, 40}) + stco({1000, 5000});
    const struct {
        std::string offsets;
        int32_t composed;
        std::vector<int32_t> expected;
    } cases[] = {
        {ctts({{1, 1024}, {2, static_cast<uint32_t>(-512)}}), 3, {1024, -512, -512, -512}},
        {ctts({{1, 1024}}), 1, {1024, 1024, 1024, 1024}},
        {ctts({{1, 1024}, {3, 0}}), 4, {1024, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TreeRead read = readTables(stts({{4, 512}}) + c.offsets + rest);
        ASSERT_FALSE(read.failed) << read.errorMessage;
        auto* movie = dynamic_cast<MovieAtom*>(read.root->getChild("moov"));
        ASSERT_NE(movie, nullptr);
        const SampleTable& table = *movie->getTracks()[0]->getSampleTable();
        EXPECT_EQ(table.getComposedSampleCount(), c.composed);
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(static_cast<int32_t>(table.getSample(k).compOff), c.expected[static_cast<size_t>(k)]) << k;
        }
    }
}

// Tables that disagree are refused when the file is read, with a message
// that says what is wrong; none of them is read past or allocated for.
TEST(SampleTableAtomTest, TablesThatDisagreeAreRefused) {
    const std::string times = stts({{4, 512}});
    const std::string runs = stsc({{1, 2, 1}});
    const std::string sizes = stsz({10, 20, 30, 40});
    const std::string offsets = stco({1000, 5000});
    ASSERT_FALSE(readTables(times + runs + sizes + offsets).failed);
    const struct Case {
        std::string tables;
        std::string message;
    } cases[] = {
        {stts({{3, 512}}) + runs + sizes + offsets, "\"stts\" describes 3 samples, the track has 4"},
        {times + runs + offsets, "no \"stsz\" for 4 samples"},
        {times + sizes + offsets, "no \"stsc\" for 4 samples"},
        {times + runs + sizes, "no \"stco\" for 4 samples"},
        {times + stsc({{0, 2, 1}}) + sizes + offsets, "entry 0 starts at chunk 0 (the first entry must start at chunk 1)"},
        {times + stsc({{2, 2, 1}}) + sizes + offsets, "entry 0 starts at chunk 2"},
        {times + stsc({{1, 1, 1}, {3, 1, 1}, {2, 1, 1}}) + sizes + offsets, "first chunks must ascend"},
        {times + stsc({{1, 0, 1}}) + sizes + offsets, "samples 0 to 3 lie in no chunk"},
        {times + runs + stsz({10, 20, 30, 0xFFFFFFFF}) + offsets, "sample 3 of 4294967295 bytes is larger than one read"},
        {times + runs + stsz({10, 0xFFFFFFFF, 30, 40}) + offsets, "more than 4 GiB"},
        {times + runs + sizes + stco({1000, 0xFFFFFFF0}), "sample 2 at 4294967280 ends beyond 4 GiB"},
        {times + runs + sizes + wordsBox("co64", {0, 1000, 0, 5000}), "64-bit chunk offsets (\"co64\") are not supported"},
        {times + runs + stszFixed(10, 0xFFFFFFFF) + offsets, "exceed the limit of"},
        {stts({{4000000000u, 1}}) + runs + sizes + offsets, "exceed the limit of"},
        {times + stsc({{1, 2, 1}, {0x7FFFFFFF, 2, 1}}) + sizes + offsets,
         "\"stsc\" describes 4294967292 samples before its last entry, the track has 4"},
    };
    for (const Case& c : cases) {
        TreeRead read = readTables(c.tables);
        EXPECT_TRUE(read.failed) << c.message;
        EXPECT_EQ(read.errorType, ExceptionType::errorStop) << c.message;
        EXPECT_NE(read.errorMessage.find(c.message), std::string::npos) << c.message << " / " << read.errorMessage;
    }
}

// Tables that stop short of the others, as ffmpeg plays them: a size table
// of fewer samples than the time table, or chunk offsets for fewer chunks
// than the runs cover, keeps the samples it sizes or places; key samples
// that name no sample are passed over. Each refused the track.
TEST(SampleTableAtomTest, TablesThatStopShortKeepWhatTheyDescribe) {
    const std::string times = stts({{4, 512}});
    const std::string runs = stsc({{1, 2, 1}});
    const std::string sizes = stsz({10, 20, 30, 40});
    const std::string offsets = stco({1000, 5000});
    const struct {
        const char* what;
        std::string tables;
        int32_t samples;
        std::vector<uint32_t> keys;
    } cases[] = {
        {"sizes for 4 of 5 samples", stts({{5, 512}}) + runs + sizes + offsets, 4, {}},
        {"offsets for 2 of 4 chunks", times + stsc({{1, 1, 1}}) + sizes + offsets, 2, {}},
        {"a key sample 0", times + runs + sizes + offsets + stss({0}), 4, {}},
        {"a key sample past the last", times + runs + sizes + offsets + stss({1, 5}), 4, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TreeRead read = readTables(c.tables);
        ASSERT_FALSE(read.failed) << read.errorMessage;
        auto* movie = dynamic_cast<MovieAtom*>(read.root->getChild("moov"));
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(movie->getTracks().size(), 1u);
        SampleTable& table = *movie->getTracks().front()->getSampleTable();
        EXPECT_TRUE(table.isIndexed());
        EXPECT_EQ(table.getSampleCount(), c.samples);
        std::vector<uint32_t> keys;
        for (int32_t row = 0; row < table.getSyncCount(); ++row) keys.push_back(table.getSyncRow(row)->syncSample);
        EXPECT_EQ(keys, c.keys);
    }
}

// Pictures three to a chunk and sound two to a chunk, their chunks taking
// turns in the media data; each chunk's bytes are followed by fewer spare
// bytes than a sample of its track takes, as a muxer's padding would be.
std::vector<TrackSpec> alternatingChunks(uint32_t pictureSize) {
    TrackSpec video;
    video.sampleCount = 12;
    video.samplesPerChunk = 3;
    video.sizeBase = pictureSize;
    video.sizeSpread = 7;
    video.firstChunkOffset = 8192;
    video.chunkStride = 448;
    TrackSpec sound;
    sound.video = false;
    sound.trackId = 2;
    sound.objectTypeIndication = 0x6B;
    sound.sampleCount = 8;
    sound.samplesPerChunk = 2;
    sound.syncEvery = 0;
    sound.sizeBase = 50;
    sound.sizeSpread = 3;
    sound.firstChunkOffset = 8192 + 320;
    sound.chunkStride = 448;
    return {video, sound};
}

// Every sample and chunk of every track, as text.
std::string describeTracks(const TreeRead& read) {
    auto* movie = dynamic_cast<MovieAtom*>(read.root->getChild("moov"));
    if (movie == nullptr) return "no movie";
    std::string text;
    for (TrackAtom* track : movie->getTracks()) {
        SampleTable* table = track->getSampleTable();
        if (table == nullptr || !table->isIndexed()) return text + "a track without its samples";
        for (int32_t i = 0; i < table->getSampleCount(); ++i) text += table->getSample(i).toString();
        for (int32_t i = 0; i < table->getChunkCount(); ++i) text += table->getChunkRow(i)->toString();
    }
    return text;
}

// A samples-to-chunk table that cannot be believed is rebuilt from where
// the chunks of every track lie: each chunk takes the samples that fill
// its room up to the next chunk, of its own track or another, or the end
// of the media data. The rebuilt table is the one the file lost, and the
// log says so once. Sizes that leave a chunk room for more samples than
// it held cannot be told apart from a layout: refused, naming the table.
TEST(SampleTableAtomTest, AChunkTableThatCannotBeBelievedIsRebuiltFromTheLayout) {
    const std::string intact = movieFile(alternatingChunks(100));
    const TreeRead whole = readTree(intact);
    ASSERT_FALSE(whole.failed) << whole.errorMessage;
    const std::string expected = describeTracks(whole);
    ASSERT_EQ(whole.log.find("rebuilt"), std::string::npos);
    const struct {
        const char* what;
        size_t track;
        ChunkRunsDamage damage;
        const char* reason;
    } cases[] = {
        {"video zeroed", 0, ChunkRunsDamage::zeroed, "no \"stsc\" for 12 samples"},
        {"video entries zeroed", 0, ChunkRunsDamage::entriesZeroed, "entry 0 starts at chunk 0"},
        {"video no samples per chunk", 0, ChunkRunsDamage::noSamplesPerChunk, "samples 0 to 11 lie in no chunk"},
        {"video six samples per chunk", 0, ChunkRunsDamage::moreSamplesPerChunk,
         "\"stsc\" describes 2 chunks, \"stco\" lists 4"},
        {"sound first chunk 2", 1, ChunkRunsDamage::firstChunksOutOfOrder, "entry 0 starts at chunk 2"},
        {"sound zeroed", 1, ChunkRunsDamage::zeroed, "no \"stsc\" for 8 samples"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TreeRead read = readTree(withChunkRunsDamaged(intact, c.track, c.damage));
        ASSERT_FALSE(read.failed) << read.errorMessage;
        EXPECT_EQ(describeTracks(read), expected);
        const size_t at = read.log.find(c.reason);
        ASSERT_NE(at, std::string::npos) << read.log;
        EXPECT_NE(read.log.find("samples are rebuilt from where its 4 chunks lie in the file\n", at),
                  std::string::npos)
            << read.log;
        EXPECT_EQ(read.log.find("rebuilt", read.log.find("rebuilt") + 1), std::string::npos) << read.log;
    }

    // Pictures of 60 bytes leave a chunk room for five.
    const TreeRead small = readTree(withChunkRunsDamaged(movieFile(alternatingChunks(60)), 0, ChunkRunsDamage::zeroed));
    EXPECT_TRUE(small.failed);
    EXPECT_NE(small.errorMessage.find("no \"stsc\" for 12 samples; nor do its chunks' places in the file account "
                                      "for its samples (the samples run out at chunk 3 of 4)"),
              std::string::npos)
        << small.errorMessage;
    // Runs that place every sample stand where the layout does not tell.
    const TreeRead standing =
        readTree(withChunkRunsDamaged(movieFile(alternatingChunks(60)), 0, ChunkRunsDamage::moreSamplesPerChunk));
    ASSERT_FALSE(standing.failed) << standing.errorMessage;
    EXPECT_EQ(standing.log.find("rebuilt"), std::string::npos) << standing.log;
    auto* movie = dynamic_cast<MovieAtom*>(standing.root->getChild("moov"));
    ASSERT_NE(movie, nullptr);
    const SampleTable& pictures = *movie->getTracks()[0]->getSampleTable();
    ASSERT_TRUE(pictures.isIndexed());
    EXPECT_EQ(pictures.getSample(11).chunk, 1u);
}

// What a track's table says about every sample and key sample, as text.
std::string describeTable(const TreeRead& read) {
    auto* movie = dynamic_cast<MovieAtom*>(read.root->getChild("moov"));
    if (movie == nullptr || movie->getTracks().empty()) return "no track";
    SampleTable& table = *movie->getTracks()[0]->getSampleTable();
    std::string text = table.isIndexed() ? "" : "not indexed ";
    for (int32_t i = 0; i < table.getSampleCount(); ++i) text += table.getSampleRow(i)->toString();
    for (int32_t i = 0; i < table.getSyncCount(); ++i) text += table.getSyncRow(i)->toString();
    for (int32_t i = 0; i < table.getChunkCount(); ++i) text += table.getChunkRow(i)->toString();
    return text;
}

// The six tables that describe samples, in every order: the track is the
// same whichever comes first. Ten samples in chunks of 3, 3, 2 and 2 (the
// last run covers the samples left, which only the other tables tell).
TEST(SampleTableAtomTest, TablesMayComeInAnyOrder) {
    std::vector<std::string> tables = {
        stts({{6, 512}, {4, 1024}}),
        ctts({{2, 0}, {8, 1024}}),
        stss({1, 7}),
        stsc({{1, 3, 1}, {3, 2, 2}}),
        stsz({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}),
        stco({1000, 2000, 3000, 4000}),
    };
    const std::string expected =
        describeTable(readTables(tables[0] + tables[1] + tables[2] + tables[3] + tables[4] + tables[5]));
    ASSERT_NE(expected.find("chunk: 3 compOff: 1024 decDelta: 1024 sDescIndx: 2 size: 100 offset: 4090"),
              std::string::npos)
        << expected;
    std::vector<size_t> order = {0, 1, 2, 3, 4, 5};
    int orders = 0;
    do {
        std::string bytes;
        std::string names;
        for (size_t i : order) {
            bytes += tables[i];
            names += tables[i].substr(4, 4) + " ";
        }
        const TreeRead read = readTables(bytes);
        ASSERT_FALSE(read.failed) << names << read.errorMessage;
        ASSERT_EQ(describeTable(read), expected) << names;
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 720);
}

// The rows of all tracks of a file share one budget, which the file's size
// bounds: tracks that each claim 40,000 one-byte samples of the same 100 KB
// of media data fit twice, not three times; the refusal names the box.
TEST(SampleTableAtomTest, AllTracksOfAFileShareOneRowBudget) {
    const uint32_t samples = 40000;
    const auto file = [&](uint32_t tracks) {
        std::string movie;
        for (uint32_t id = 1; id <= tracks; ++id) {
            TrackSpec video;
            video.trackId = id;
            movie += trackBox(video, stts({{samples, 1}}) + stsc({{1, samples, 1}}) + stszFixed(1, samples) +
                                         stco({20}));
        }
        return box("ftyp", "isom") + box("mdat", zeros(100000)) + box("moov", movie);
    };
    const TreeRead two = readTree(file(2));
    ASSERT_FALSE(two.failed) << two.errorMessage;
    EXPECT_EQ(two.root->getRowBudget().getUsed(), 2u * (samples + 1));
    const std::string three = file(3);
    const TreeRead refused = readTree(three);
    ASSERT_TRUE(refused.failed);
    EXPECT_EQ(refused.errorType, ExceptionType::errorStop);
    const std::string stbl = "\"stts\" at offset " + std::to_string(three.rfind("stts") - 4);
    const std::string message = "SampleTable::addDecodeDelta() 40000 more rows after 80002 exceed the limit of " +
                                std::to_string(three.size()) + " rows of the file's sample tables in " + stbl;
    EXPECT_NE(refused.errorMessage.find(message), std::string::npos)
        << refused.errorMessage;
}

// A track whose tables are all empty (a fragmented file's tracks may be)
// has no samples, and that is no fault.
TEST(SampleTableAtomTest, EmptyTablesGiveAnEmptyTrack) {
    TreeRead read = readTables(stts({}) + stsc({}) + stszFixed(0, 0) + stco({}));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    auto* movie = dynamic_cast<MovieAtom*>(read.root->getChild("moov"));
    ASSERT_NE(movie, nullptr);
    SampleTable* table = movie->getTracks()[0]->getSampleTable();
    EXPECT_EQ(table->getSampleCount(), 0);
    EXPECT_TRUE(table->isIndexed());
}

}  // namespace
