#ifndef ZEMB_MP4_SAMPLETABLEATOM_H
#define ZEMB_MP4_SAMPLETABLEATOM_H

#include <string>

#include "mp4/Mpeg4Atom.h"
#include "mp4/SampleTable.h"

// What the table atoms and the track ask of the box that holds a track's
// sample table.
class TableAtom {
public:
    virtual ~TableAtom() = default;
    virtual SampleTable* getSampleTable() = 0;
};

// "stbl": the container of a track's sample tables; it owns the track's
// SampleTable.
class SampleTableAtom : public QTAtom, public TableAtom {
public:
    SampleTable* getSampleTable() override { return &sampleTable_; }
    // A printed tree leaves out the tables: they can be very long.
    void print(std::ostream&, int) override {}

private:
    SampleTable sampleTable_;
};

// The table boxes of "stbl": version and flags, their count fields, then
// `entryCount` entries of a fixed size. The count is checked against the
// payload before any entry is read, and the entries count as consumed, so
// the box's size adds up.
class SampleTableEntriesAtom : public FullAtom {
public:
    void parseHeader(const unsigned char* payload, size_t size) override;

protected:
    // Bytes of one entry; 0 when the box holds no entries.
    virtual uint64_t getEntryBytes() const = 0;
};

// "stts": "entryCount", entries of sample count and decoding delta.
class TimeToSampleAtom : public SampleTableEntriesAtom {
public:
    void addFields() override { addUInt32("entryCount"); }

protected:
    uint64_t getEntryBytes() const override { return 8; }
};

// "ctts": "entryCount", entries of sample count and composition offset.
class CompositionOffsetAtom : public SampleTableEntriesAtom {
public:
    void addFields() override { addUInt32("entryCount"); }

protected:
    uint64_t getEntryBytes() const override { return 8; }
};

// "stss": "entryCount", entries of key sample numbers (counted from 1).
class SyncSampleAtom : public SampleTableEntriesAtom {
public:
    void addFields() override { addUInt32("entryCount"); }

protected:
    uint64_t getEntryBytes() const override { return 4; }
};

// "stsc": "entryCount", entries of first chunk, samples per chunk and sample
// description index.
class SampleToChunkAtom : public SampleTableEntriesAtom {
public:
    void addFields() override { addUInt32("entryCount"); }

protected:
    uint64_t getEntryBytes() const override { return 12; }
};

// "stsz": "sampleSize" and "entryCount"; one size per sample follows only
// when "sampleSize" is 0 (otherwise every sample has that size).
class SampleSizeAtom : public SampleTableEntriesAtom {
public:
    void addFields() override;

protected:
    uint64_t getEntryBytes() const override;
};

// "stco": "entryCount", entries of 32-bit chunk offsets.
class ChunkOffsetAtom : public SampleTableEntriesAtom {
public:
    void addFields() override { addUInt32("entryCount"); }

protected:
    uint64_t getEntryBytes() const override { return 4; }
};

// "stsh": version and flags only; its entries have no effect.
class ShadowSyncSampleAtom : public FullAtom {};

// "stdp": version and flags only; the priorities stay undecoded.
class DegradationPriorityAtom : public FullAtom {};

#endif
