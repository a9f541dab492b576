#ifndef ZEMB_MP4_SAMPLETABLEATOM_H
#define ZEMB_MP4_SAMPLETABLEATOM_H

#include <cstdint>
#include <string>
#include <vector>

#include "mp4/Mpeg4Atom.h"
#include "mp4/SampleTable.h"

// What the table boxes of one "stbl" described, so that the offset pass can
// tell tables that disagree from tables that fit together.
struct TableCoverage {
    // "stsz": its sample count.
    bool sizes = false;
    uint64_t sizedSamples = 0;
    // "stts": the sum of its sample counts.
    bool deltas = false;
    uint64_t timedSamples = 0;
    // The time the samples of "stts" span; whether its entries ran past
    // its box (read leniently, as far as it goes).
    uint64_t timedSpan = 0;
    bool deltasCut = false;
    // "ctts": the sum of its sample counts.
    bool compositionOffsets = false;
    uint64_t offsetSamples = 0;
    // "stsc": the chunks its runs cover, from chunk 0.
    bool chunkRuns = false;
    uint64_t coveredChunks = 0;
    // Why an "stsc" could not be believed (its runs were then left
    // unapplied); empty while none was found damaged.
    std::string chunkRunsDamage;
    // The entries of each "stsc" (as the box holds them) and where it stands,
    // read before any table that describes the samples: kept until every
    // table of the "stbl" is in, as its last run covers the samples left,
    // which only the other tables tell.
    struct ChunkRuns {
        std::vector<unsigned char> entries;
        std::string where;
    };
    std::vector<ChunkRuns> pendingChunkRuns;
    // "stco": its chunk count.
    bool chunkOffsets = false;
    uint64_t listedChunks = 0;
    // The table types read so far: reading damage, a second table of a
    // type (a box duplicated, or another track's swapped in) is passed over.
    std::vector<std::string> tablesRead;
};

// What the table atoms and the track ask of the box that holds a track's
// sample table.
class TableAtom {
public:
    virtual ~TableAtom() = default;
    virtual SampleTable* getSampleTable() = 0;
    virtual TableCoverage* getCoverage() = 0;
};

class ChunkLayout;

// "stbl": the container of a track's sample tables; it owns the track's
// SampleTable. Once every table box is in, it checks that they describe the
// same samples and chunks and gives every sample its file offset: the
// samples of a chunk lie back to back from the chunk's offset, and the
// chunks take the samples in order. Tables that disagree, and 64-bit chunk
// offsets ("co64"), end the reading with an errorStop. Sample-to-chunk runs
// that cannot be believed ("stsc" missing, damaged or at odds with "stco")
// wait instead for the whole file: then the chunks are laid out from where
// they lie (placeByLayout).
class SampleTableAtom : public QTAtom, public TableAtom {
public:
    // The table's row limit follows the file's size: a sample takes at least
    // one byte of the file.
    SampleTable* getSampleTable() override;
    TableCoverage* getCoverage() override { return &coverage_; }
    // A printed tree leaves out the tables: they can be very long.
    void print(std::ostream&, int) override {}
    void populateAttributes() override;
    // Applies the runs of the "stsc" boxes read so far; the offset pass
    // does it first.
    void applyChunkRuns();
    // True while the samples wait for their chunks' layout in the file.
    bool awaitsLayout() const { return !layoutTrouble_.empty(); }
    const SampleTable& getTable() const { return sampleTable_; }
    // The chunks "stco" lists (those whose offsets the file gives).
    uint64_t getListedChunks() const { return coverage_.listedChunks; }
    // Gives each chunk the samples whose sizes fill the room the layout
    // shows it, and the samples their offsets; an errorStop naming the
    // damaged table when the sizes do not account for every sample.
    void placeByLayout(const ChunkLayout& layout);

private:
    void refuseWideOffsets() const;
    void timeUntimedSamples();
    void timeEvenly(uint64_t samples);
    void checkTables();
    void passOverStraySyncSamples(uint64_t samples);
    bool keepsListedChunks();
    // Why the sample-to-chunk runs cannot be believed; empty when they can.
    std::string chunkRunsTrouble() const;
    void assignOffsets(int32_t chunks);
    [[noreturn]] void fail(const std::string& what) const;

    SampleTable sampleTable_;
    TableCoverage coverage_;
    std::string layoutTrouble_;
    // The runs placed every sample: without a layout they stand.
    bool runsStand_ = false;
};

// The table boxes of "stbl": version and flags, their count fields, then
// `entryCount` entries of a fixed size, which are applied to the track's
// SampleTable (a table box outside "stbl" applies nothing). The count is
// checked against the payload before any entry is read, and the entries
// count as consumed, so the box's size adds up.
class SampleTableEntriesAtom : public FullAtom {
public:
    void parseHeader(const unsigned char* payload, size_t size) override;

protected:
    // Bytes of one entry; 0 when the entries are not in the payload.
    virtual uint64_t getEntryBytes() const = 0;
    // Applies `count` entries (at `entries`, when they are in the payload).
    virtual void applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                              TableCoverage& coverage) = 0;
    // The box holds fewer entries than its count says (before they are
    // applied, also when it holds none).
    virtual void entriesCut(TableCoverage&) {}
    // Whether the "stbl" already holds a table of this type (reading
    // damage: this one is then passed over, logged); notes the type.
    bool isSecondOfItsType(TableCoverage& coverage);
    // A run's first sample as a row number; beyond any row when it does not fit.
    static int32_t rowNumber(uint64_t sample) { return sample > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sample); }
};

// "stts": "entryCount", entries of sample count and decoding delta.
class TimeToSampleAtom : public SampleTableEntriesAtom {
public:
    void addFields() override { addUInt32("entryCount"); }

protected:
    uint64_t getEntryBytes() const override { return 8; }
    void entriesCut(TableCoverage& coverage) override;
    void applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                      TableCoverage& coverage) override;
};

// "ctts": "entryCount", entries of sample count and composition offset.
class CompositionOffsetAtom : public SampleTableEntriesAtom {
public:
    void addFields() override { addUInt32("entryCount"); }

protected:
    uint64_t getEntryBytes() const override { return 8; }
    void applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                      TableCoverage& coverage) override;
};

// "stss": "entryCount", entries of key sample numbers (counted from 1).
class SyncSampleAtom : public SampleTableEntriesAtom {
public:
    void addFields() override { addUInt32("entryCount"); }

protected:
    uint64_t getEntryBytes() const override { return 4; }
    void applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                      TableCoverage& coverage) override;
};

// "stsc": "entryCount", entries of first chunk, samples per chunk and sample
// description index. Each entry describes a run of chunks up to the next
// entry's first chunk; the last run covers the chunks the samples left need.
// The first entry must describe chunk 1, and the first chunks must ascend.
// The entries are checked when read and applied then when a table that
// describes the samples came before, as files write them; otherwise once
// the whole "stbl" is in (applyRuns), as the tables may come in any order.
// Entries that cannot be believed are not applied: the "stbl" is told why.
class SampleToChunkAtom : public SampleTableEntriesAtom {
public:
    void addFields() override { addUInt32("entryCount"); }
    // `count` entries of three big-endian words each, as the box holds them.
    static void applyRuns(const unsigned char* entries, uint32_t count, const std::string& where, SampleTable& table,
                          TableCoverage& coverage);

protected:
    uint64_t getEntryBytes() const override { return 12; }
    void applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                      TableCoverage& coverage) override;

private:
    // Why the first chunks cannot be believed; empty when they can.
    static std::string checkFirstChunks(const unsigned char* entries, uint32_t count);
    static uint64_t samplesBeforeLast(const unsigned char* entries, uint32_t count);
    static uint64_t chunksDescribed(const unsigned char* entries, uint32_t count, uint64_t samples);
};

// "stsz": "sampleSize" and "entryCount"; one size per sample follows only
// when "sampleSize" is 0 (otherwise every sample has that size).
class SampleSizeAtom : public SampleTableEntriesAtom {
public:
    void addFields() override;

protected:
    uint64_t getEntryBytes() const override;
    void applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                      TableCoverage& coverage) override;
};

// "stco": "entryCount", entries of 32-bit chunk offsets.
class ChunkOffsetAtom : public SampleTableEntriesAtom {
public:
    void addFields() override { addUInt32("entryCount"); }

protected:
    uint64_t getEntryBytes() const override { return 4; }
    void applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                      TableCoverage& coverage) override;
};

// "stsh": version and flags only; its entries have no effect.
class ShadowSyncSampleAtom : public FullAtom {};

// "stdp": version and flags only; the priorities stay undecoded.
class DegradationPriorityAtom : public FullAtom {};

#endif
