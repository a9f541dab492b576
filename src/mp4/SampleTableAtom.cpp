#include "mp4/SampleTableAtom.h"

#include <algorithm>
#include <ostream>

#include "mp4/ChunkLayout.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4Exception.h"
#include "mp4/TableEntries.h"

namespace {

// A sample must lie inside what 32-bit chunk offsets address.
const uint64_t kAddressable = uint64_t{1} << 32;

// A sample must fit one read request together with its 8 bytes of padding.
const uint32_t kMaxSampleSize = INT32_MAX - 8;

// One "stsz" entry: it edits the sample's row when there is one.
void applySize(SampleTable& table, uint32_t entry, uint32_t existing, const unsigned char* entries) {
    const uint32_t size = tableWord(entries, entry);
    if (entry < existing) {
        table.editSampleSize(static_cast<int32_t>(entry), 1, size);
    } else {
        table.addSampleSize(1, size);
    }
}

}  // namespace

// The tables of all tracks of a file share the file's row budget.
SampleTable* SampleTableAtom::getSampleTable() {
    Mpeg4Box* root = this;
    while (root->getParent() != nullptr) root = root->getParent();
    if (auto* file = dynamic_cast<RootAtom*>(root)) sampleTable_.setRowBudget(&file->getRowBudget());
    sampleTable_.setLogStream(&getLogStream());
    return &sampleTable_;
}

void SampleTableAtom::populateAttributes() {
    applyChunkRuns();
    refuseWideOffsets();
    timeUntimedSamples();
    checkTables();
    layoutTrouble_ = chunkRunsTrouble();
    if (!layoutTrouble_.empty()) return;
    assignOffsets(static_cast<int32_t>(std::min(coverage_.coveredChunks, coverage_.listedChunks)));
    // Runs that place every sample in fewer chunks than "stco" lists (a
    // chunk's sample count grown by damage) are in doubt: the layout
    // decides, and where it does not account for the samples they stand.
    if (!awaitsLayout() && sampleTable_.getSampleCount() > 0 && coverage_.coveredChunks < coverage_.listedChunks) {
        layoutTrouble_ = "\"stsc\" describes " + std::to_string(coverage_.coveredChunks) +
                         " chunks, \"stco\" lists " + std::to_string(coverage_.listedChunks);
        runsStand_ = true;
    }
}

// The chunks take the samples the layout gives them, applied as "stsc"
// runs of chunks that hold as many samples each. They name the first
// sample description, the only one of nearly every track.
void SampleTableAtom::placeByLayout(const ChunkLayout& layout) {
    if (!awaitsLayout()) return;
    const auto chunks = static_cast<int32_t>(std::min<uint64_t>(coverage_.listedChunks, sampleTable_.getChunkCount()));
    std::string why;
    const std::vector<uint32_t> perChunk = layout.samplesPerChunk(sampleTable_, chunks, why);
    if (perChunk.empty() && runsStand_) {
        layoutTrouble_.clear();
        return;
    }
    if (perChunk.empty() && keepsListedChunks()) return;
    if (perChunk.empty()) {
        fail(layoutTrouble_ + "; nor do its chunks' places in the file account for its samples (" + why + ")");
    }
    sampleTable_.clearChunkRuns(chunks);
    uint64_t start = 0;
    for (size_t first = 0; first < perChunk.size();) {
        size_t end = first + 1;
        while (end < perChunk.size() && perChunk[end] == perChunk[first]) ++end;
        sampleTable_.addSampleToChunk(static_cast<uint32_t>(first), static_cast<uint32_t>(end),
                                      static_cast<int64_t>(start), perChunk[first], 1);
        start += (end - first) * uint64_t{perChunk[first]};
        first = end;
    }
    getLogStream() << "SampleTableAtom::populateAttributes() " << layoutTrouble_ << " in " << describe()
                   << ": the chunks of its " << sampleTable_.getSampleCount()
                   << " samples are rebuilt from where its " << chunks << " chunks lie in the file\n";
    layoutTrouble_.clear();
    assignOffsets(chunks);
    if (awaitsLayout()) fail(layoutTrouble_);
}

// Runs that are whole (from chunk 1, ascending) and cover more chunks than
// "stco" lists, where the layout does not account for the samples either:
// the offset table lost its last entries (its count lowered, cut short).
// The samples of the chunks it lists play; those of the chunks it lost are
// left out, as ffmpeg plays them.
bool SampleTableAtom::keepsListedChunks() {
    const uint64_t listed = coverage_.listedChunks;
    if (!coverage_.chunkRuns || !coverage_.chunkRunsDamage.empty() || listed == 0 ||
        coverage_.coveredChunks <= listed) {
        return false;
    }
    const int32_t placed = sampleTable_.placeSamples(static_cast<int32_t>(listed));
    if (placed <= 0) return false;
    getLogStream() << "SampleTableAtom::populateAttributes() \"stsc\" describes " << coverage_.coveredChunks
                   << " chunks, \"stco\" lists " << listed << " in " << describe() << "; the "
                   << sampleTable_.getSampleCount() - placed
                   << " samples of the chunks it does not list are left out\n";
    sampleTable_.keepSamples(placed, true);
    layoutTrouble_.clear();
    assignOffsets(static_cast<int32_t>(listed));
    return !awaitsLayout();
}

void SampleTableAtom::applyChunkRuns() {
    std::vector<TableCoverage::ChunkRuns> pending;
    pending.swap(coverage_.pendingChunkRuns);
    SampleTable& table = *getSampleTable();
    for (const TableCoverage::ChunkRuns& runs : pending) {
        table.getRowBudget().setPlace(runs.where);
        SampleToChunkAtom::applyRuns(runs.entries.data(), static_cast<uint32_t>(runs.entries.size() / 12), runs.where,
                                     table, coverage_);
    }
    table.getRowBudget().setPlace("");
}

void SampleTableAtom::fail(const std::string& what) const {
    throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4IndexOutOfRange,
                         "SampleTableAtom::populateAttributes() " + what + " in " + describe());
}

// Files of more than 4 GiB address their chunks with "co64", which the
// player does not read: such a file is refused as a whole, as a kind of
// file the player does not read (not as a damaged track).
void SampleTableAtom::refuseWideOffsets() const {
    if (getChild("co64") == nullptr) return;
    throw Mpeg4Exception(Mpeg4Exception::Cause::kindNotRead, ExceptionType::errorStop,
                         Mpeg4Exception::mpeg4DataTypeNotSupported,
                         "SampleTableAtom::populateAttributes() 64-bit chunk offsets (\"co64\") are not supported: " +
                             describe(),
                         "places its pictures with 64-bit offsets (as MP4 files beyond 4 GB do)");
}

// A time table cut short (its last entry's duration lost, the entries
// after it gone) leaves the last samples without a duration: they share
// what the media header's duration leaves them, else each lasts as the
// last sample timed, as ffmpeg plays them.
void SampleTableAtom::timeUntimedSamples() {
    const auto samples = static_cast<uint64_t>(sampleTable_.getSampleCount());
    if (!coverage_.deltas) {
        timeEvenly(samples);
        return;
    }
    const uint64_t timed = coverage_.timedSamples;
    if (!coverage_.deltas || !coverage_.deltasCut || timed >= samples) return;
    const uint64_t span = coverage_.timedSpan;
    const Mpeg4Box* media = getParent() != nullptr ? getParent()->getParent() : nullptr;
    const Mpeg4Box* header = media != nullptr ? media->getChild("mdhd") : nullptr;
    const uint64_t duration = header != nullptr ? header->getUnsigned("duration") : 0;
    const uint64_t untimed = samples - timed;
    uint64_t delta = duration > span ? (duration - span) / untimed : 0;
    // A table of one entry cut inside it (ffmpeg writes one for every
    // track of one rate) times nothing: the header's duration alone does.
    if ((delta == 0 || delta > INT32_MAX) && timed == 0) return;
    if (delta == 0 || delta > INT32_MAX) {
        delta = static_cast<uint32_t>(sampleTable_.getDecodeDelta(static_cast<int32_t>(timed - 1)));
    }
    getLogStream() << "SampleTableAtom::populateAttributes() \"stts\" describes " << timed << " samples, the track has "
                   << samples << " in " << describe() << "; the other " << untimed << " last " << delta
                   << " units each\n";
    sampleTable_.editDecodeDelta(static_cast<int32_t>(timed), static_cast<uint32_t>(untimed),
                                 static_cast<int32_t>(delta));
    coverage_.timedSamples = samples;
}

// A track read from a damaged file whose time table is lost (swapped into
// another track, where it is passed over as a second one) times its samples
// evenly over its media header's duration, as writers time a track of one
// rate (its sound frames, or its pictures), logged: such a sound track was
// left out.
void SampleTableAtom::timeEvenly(uint64_t samples) {
    const Mpeg4Box* track = getParent();
    while (track != nullptr && track->getType() != "trak") track = track->getParent();
    if (samples == 0 || track == nullptr || !track->getReadsDamage()) return;
    const Mpeg4Box* media = getParent() != nullptr ? getParent()->getParent() : nullptr;
    const Mpeg4Box* header = media != nullptr ? media->getChild("mdhd") : nullptr;
    const uint64_t duration = header != nullptr ? header->getUnsigned("duration") : 0;
    uint64_t delta = duration / samples;
    // Sound is timed in samples of its rate, a frame of them a sample (of
    // MPEG audio or AAC); the last one may be shorter. Timed evenly, each
    // frame of ffmpeg's MP3 came 8 units early on the one before.
    const bool sound = getParent() != nullptr && getParent()->getChild("smhd") != nullptr;
    for (const uint64_t frame : {1152u, 1024u, 576u, 384u}) {
        if (!sound || duration % samples == 0) break;
        if ((samples - 1) * frame < duration && duration <= samples * frame) {
            delta = frame;
            break;
        }
    }
    if (delta == 0 || delta > INT32_MAX) return;
    const uint64_t last = duration - (samples - 1) * delta;
    getLogStream() << "SampleTableAtom::populateAttributes() no \"stts\" times the " << samples << " samples in "
                   << describe() << "; each lasts " << delta << " units of the media header's " << duration << "\n";
    sampleTable_.editDecodeDelta(0, static_cast<uint32_t>(samples), static_cast<int32_t>(delta));
    if (last != delta && last > 0 && last <= INT32_MAX) {
        sampleTable_.editDecodeDelta(static_cast<int32_t>(samples - 1), 1, static_cast<int32_t>(last));
    }
    coverage_.deltas = true;
    coverage_.timedSamples = samples;
    coverage_.timedSpan = duration;
}

// Every table that describes samples must describe all of them, and every
// chunk that holds samples must have an offset; otherwise offsets and sizes
// would be taken from rows that no table set.
void SampleTableAtom::checkTables() {
    auto samples = static_cast<uint64_t>(sampleTable_.getSampleCount());
    passOverStraySyncSamples(samples);
    if (samples == 0) return;
    // A size table that sizes fewer samples than the others list (its
    // count lowered, its last entries cut off) leaves the samples after
    // them without a size: they are left out, and the samples it sizes
    // play, as ffmpeg plays them.
    if (coverage_.sizes && coverage_.sizedSamples > 0 && coverage_.sizedSamples < samples) {
        getLogStream() << "SampleTableAtom::populateAttributes() \"stsz\" describes " << coverage_.sizedSamples
                       << " samples, the track has " << samples << " in " << describe() << "; the other "
                       << samples - coverage_.sizedSamples << " are left out\n";
        sampleTable_.keepSamples(static_cast<int32_t>(coverage_.sizedSamples), true);
        samples = coverage_.sizedSamples;
        coverage_.timedSamples = std::min(coverage_.timedSamples, samples);
        coverage_.offsetSamples = std::min(coverage_.offsetSamples, samples);
    }
    const auto disagree = [&](const std::string& table, bool present, uint64_t described) {
        if (!present) fail("no \"" + table + "\" for " + std::to_string(samples) + " samples");
        if (described != samples) {
            fail("\"" + table + "\" describes " + std::to_string(described) + " samples, the track has " +
                 std::to_string(samples));
        }
    };
    disagree("stsz", coverage_.sizes, coverage_.sizedSamples);
    disagree("stts", coverage_.deltas, coverage_.timedSamples);
    // A "ctts" that stops short (cut, or a count one too low) loses only
    // the order of the pictures after it, which their coding types still
    // tell: its offsets serve as far as they go, as ffmpeg plays them.
    if (coverage_.compositionOffsets && coverage_.offsetSamples < samples) {
        getLogStream() << "\"ctts\" describes " << coverage_.offsetSamples << " samples, the track has " << samples
                       << "; the samples after them take its last offset: " << describe() << '\n';
        sampleTable_.takeLastCompositionOffset(static_cast<uint32_t>(coverage_.offsetSamples));
    } else if (coverage_.compositionOffsets) {
        disagree("ctts", true, coverage_.offsetSamples);
    }
    if (!coverage_.chunkOffsets) fail("no \"stco\" for " + std::to_string(samples) + " samples");
}

// Key samples that name no sample (0, or beyond the last: a "stss"
// zeroed, or one entry of it damaged) are no witness of any key picture:
// they are passed over, and the others stand. Where none is left, the
// pictures' own coding types tell the key pictures (Mpeg4AtomFilter), as
// for a track without "stss".
void SampleTableAtom::passOverStraySyncSamples(uint64_t samples) {
    const int32_t listed = sampleTable_.getSyncCount();
    const int32_t dropped = sampleTable_.dropSyncRowsPastSamples();
    if (dropped == 0) return;
    getLogStream() << "SampleTableAtom::populateAttributes() " << dropped << " of the " << listed
                   << " entries of \"stss\" name no sample of the track (0 or beyond its " << samples
                   << " samples) in " << describe() << "; they are passed over\n";
}

// Runs that do not describe the chunks "stco" lists; runs that leave
// samples without a chunk are found as the samples are placed.
std::string SampleTableAtom::chunkRunsTrouble() const {
    const auto samples = static_cast<uint64_t>(sampleTable_.getSampleCount());
    if (samples == 0) return "";
    if (!coverage_.chunkRunsDamage.empty()) return coverage_.chunkRunsDamage;
    if (!coverage_.chunkRuns) return "no \"stsc\" for " + std::to_string(samples) + " samples";
    if (coverage_.listedChunks != static_cast<uint64_t>(sampleTable_.getChunkCount())) {
        return "\"stsc\" describes " + std::to_string(coverage_.coveredChunks) + " chunks, \"stco\" lists " +
               std::to_string(coverage_.listedChunks);
    }
    return "";
}

// Chunks 0 .. chunks-1 take the samples in order, each as many as it
// holds; every sample must lie where 32-bit offsets reach. Samples left
// without a chunk make the table wait for its layout.
void SampleTableAtom::assignOffsets(int32_t chunks) {
    const int32_t samples = sampleTable_.getSampleCount();
    const int32_t placed = sampleTable_.placeSamples(std::min(chunks, sampleTable_.getChunkCount()));
    if (placed < samples) {
        layoutTrouble_ =
            "samples " + std::to_string(placed) + " to " + std::to_string(samples - 1) + " lie in no chunk";
        return;
    }
    const int32_t large = sampleTable_.findSampleLargerThan(kMaxSampleSize);
    if (large >= 0) {
        fail("sample " + std::to_string(large) + " of " + std::to_string(sampleTable_.getSample(large).size) +
             " bytes is larger than one read can hold");
    }
    const int32_t beyond = sampleTable_.findSampleEndingBeyond(kAddressable);
    if (beyond >= 0) {
        fail("sample " + std::to_string(beyond) + " at " + std::to_string(sampleTable_.getSample(beyond).offset) +
             " ends beyond 4 GiB");
    }
    sampleTable_.shrinkToFit();
    sampleTable_.setIndexed(true);
}

void SampleTableEntriesAtom::parseHeader(const unsigned char* payload, size_t size) {
    getDecoder().setData(payload, size);
    addFields();
    parseFields();
    auto count = static_cast<uint32_t>(getUnsigned("entryCount"));
    if (count == 0) return;
    const uint32_t declared = count;
    const uint64_t entryBytes = getEntryBytes();
    if (entryBytes > 0) count = static_cast<uint32_t>(fitEntryCount(count, entryBytes, "entryCount"));
    auto* holder = dynamic_cast<TableAtom*>(getParent());
    if (holder != nullptr && isSecondOfItsType(*holder->getCoverage())) {
        getDecoder().skipBytes(count * entryBytes);
        return;
    }
    if (holder != nullptr && count < declared) entriesCut(*holder->getCoverage());
    if (count == 0) return;
    const unsigned char* entries = getDecoder().getData();
    if (holder != nullptr) {
        SampleTable& table = *holder->getSampleTable();
        table.getRowBudget().setPlace(describe());
        applyEntries(entries, count, table, *holder->getCoverage());
        table.getRowBudget().setPlace("");
    }
    getDecoder().skipBytes(count * entryBytes);
}

// A table of a type the "stbl" already holds is a box duplicated (its
// container's sizes then damaged too), or another track's swapped into
// this one: applied over the first, the other track's samples took this
// one's rows (a sound track's 78 durations refused a video track of 50
// pictures). Reading damage, the first stands, as it comes where the
// track's own stands, and the second is passed over, logged.
bool SampleTableEntriesAtom::isSecondOfItsType(TableCoverage& coverage) {
    std::vector<std::string>& read = coverage.tablesRead;
    if (std::find(read.begin(), read.end(), getType()) == read.end()) {
        read.push_back(getType());
        return false;
    }
    if (!getReadsDamage()) return false;
    getLogStream() << "SampleTableAtom::populateAttributes() " << describe() << " is a second \"" << getType()
                   << "\" in its \"stbl\"; it is passed over, and the first stands\n";
    return true;
}

// Entries cut off time no sample; the samples left without a time are
// timed once every table is in (SampleTableAtom::timeUntimedSamples).
void TimeToSampleAtom::entriesCut(TableCoverage& coverage) {
    coverage.deltas = true;
    coverage.deltasCut = true;
}

// An entry whose index lies below the rows that exist edits them; the
// others append rows.
void TimeToSampleAtom::applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                                    TableCoverage& coverage) {
    const auto existing = static_cast<uint32_t>(table.getSampleCount());
    uint64_t start = 0;
    uint64_t span = 0;
    // The entries past the rows there are go in at once; one that the
    // budget does not take is applied alone, which raises its failure.
    uint32_t appended = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t samples = tableWord(entries, uint64_t{i} * 2);
        const auto delta = static_cast<int32_t>(tableWord(entries, uint64_t{i} * 2 + 1));
        span += uint64_t{samples} * static_cast<uint32_t>(delta);
        if (i < existing) {
            table.editDecodeDelta(rowNumber(start), samples, delta);
        } else if (i >= appended) {
            appended = i + table.addDecodeDeltas(entries + uint64_t{i} * 8, count - i);
            if (appended == i) table.addDecodeDelta(samples, delta);
        }
        start += samples;
    }
    coverage.deltas = true;
    coverage.timedSamples = start;
    coverage.timedSpan = span;
}

void CompositionOffsetAtom::applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                                         TableCoverage& coverage) {
    const bool existing = table.getSampleCount() > 0;
    uint64_t start = 0;
    for (uint32_t i = 0; i < count;) {
        if (existing) {
            // The entries that fit go in at once; one that does not raises
            // its failure below.
            const uint32_t applied = table.editCompositionOffsets(start, entries + uint64_t{i} * 8, count - i);
            for (const uint32_t end = i + applied; i < end; ++i) start += tableWord(entries, uint64_t{i} * 2);
            if (i == count) break;
        }
        const uint32_t samples = tableWord(entries, uint64_t{i} * 2);
        const uint32_t offset = tableWord(entries, uint64_t{i} * 2 + 1);
        if (existing) {
            table.editCompositionOffset(rowNumber(start), samples, offset);
        } else {
            table.addCompositionOffset(samples, offset);
        }
        start += samples;
        ++i;
    }
    coverage.compositionOffsets = true;
    coverage.offsetSamples = start;
}

// Sample numbers count from 1 in the file; a 0 becomes a row number that no
// sample has, which the offset pass refuses.
void SyncSampleAtom::applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table, TableCoverage&) {
    const auto existing = static_cast<uint32_t>(table.getSyncCount());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t sample = tableWord(entries, i) - 1;
        if (i < existing) {
            table.editSyncSample(static_cast<int32_t>(i), sample);
        } else {
            table.addSyncSample(sample);
        }
    }
}

std::string SampleToChunkAtom::checkFirstChunks(const unsigned char* entries, uint32_t count) {
    uint32_t previous = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t first = tableWord(entries, uint64_t{k} * 3);
        if (k == 0 ? first != 1 : first <= previous) {
            return "\"stsc\" entry " + std::to_string(k) + " starts at chunk " + std::to_string(first) +
                   (k == 0 ? " (the first entry must start at chunk 1)"
                           : " (first chunks must ascend, the entry before starts at " + std::to_string(previous) +
                                 ")");
        }
        previous = first;
    }
    return "";
}

void SampleToChunkAtom::applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                                     TableCoverage& coverage) {
    if (!coverage.chunkRunsDamage.empty()) return;
    coverage.chunkRunsDamage = checkFirstChunks(entries, count);
    if (!coverage.chunkRunsDamage.empty()) return;
    // With the samples known (a table that describes them came first, as
    // files write them) the runs apply now: the last run's chunks follow
    // from the samples left. Otherwise they wait for the whole "stbl".
    if (table.getSampleCount() > 0 && coverage.pendingChunkRuns.empty()) {
        applyRuns(entries, count, describe(), table, coverage);
        return;
    }
    TableCoverage::ChunkRuns runs;
    runs.entries.assign(entries, entries + uint64_t{count} * 12);
    runs.where = describe();
    coverage.pendingChunkRuns.push_back(std::move(runs));
}

// The samples the runs before the last describe (at most 2^40).
uint64_t SampleToChunkAtom::samplesBeforeLast(const unsigned char* entries, uint32_t count) {
    const uint64_t cap = uint64_t{1} << 40;
    uint64_t before = 0;
    for (uint32_t k = 0; k + 1 < count && before < cap; ++k) {
        const uint64_t chunks = uint64_t{tableWord(entries, uint64_t{k + 1} * 3)} - tableWord(entries, uint64_t{k} * 3);
        before += std::min(cap, chunks * tableWord(entries, uint64_t{k} * 3 + 1));
    }
    return before;
}

// The chunks the runs will cover: a hint for the room to make, which a
// damaged box may overstate (the runs themselves are checked as they apply).
uint64_t SampleToChunkAtom::chunksDescribed(const unsigned char* entries, uint32_t count, uint64_t samples) {
    if (count == 0) return 0;
    const uint64_t before = samplesBeforeLast(entries, count);
    const uint64_t first = tableWord(entries, uint64_t{count - 1} * 3) - 1;
    const uint32_t perChunk = tableWord(entries, uint64_t{count - 1} * 3 + 1);
    const uint64_t left = samples > before ? samples - before : 0;
    return first + (left > 0 && perChunk > 0 ? (left + perChunk - 1) / perChunk : 1);
}

// Runs are applied in entry order; a run whose chunks all have rows (and one
// more after them) edits them, any other appends what is missing. The last
// run covers the samples left: when its last chunk holds fewer samples than
// the others, that chunk is a run of its own, so that no sample is made up.
void SampleToChunkAtom::applyRuns(const unsigned char* entries, uint32_t count, const std::string& where,
                                  SampleTable& table, TableCoverage& coverage) {
    if (!coverage.chunkRunsDamage.empty()) return;
    const auto samples = static_cast<uint64_t>(table.getSampleCount());
    // Runs that leave the last one no sample would make samples up.
    const uint64_t before = samplesBeforeLast(entries, count);
    if (samples > 0 && before >= samples) {
        coverage.chunkRunsDamage = "\"stsc\" describes " + std::to_string(before) +
                                   " samples before its last entry, the track has " + std::to_string(samples);
        return;
    }
    table.expectChunks(chunksDescribed(entries, count, samples));
    uint64_t start = 0;
    uint64_t lastChunk = 0;
    const auto apply = [&](uint32_t k, uint64_t first, uint64_t chunks, uint32_t perChunk, uint32_t description) {
        lastChunk = first + chunks;
        if (lastChunk > UINT32_MAX || start > table.getRowLimit()) {
            throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4IndexOutOfRange,
                                 "SampleToChunkAtom::parseHeader() entry " + std::to_string(k) + " describes " +
                                     std::to_string(lastChunk) + " chunks and " + std::to_string(start) +
                                     " samples before it, more than the file can hold, in " + where);
        }
        const auto firstChunk = static_cast<uint32_t>(first);
        const auto end = static_cast<uint32_t>(lastChunk);
        if (static_cast<uint64_t>(table.getChunkCount()) >= lastChunk + 1) {
            table.editSampleToChunk(firstChunk, end, static_cast<int64_t>(start), perChunk, description);
        } else {
            table.addSampleToChunk(firstChunk, end, static_cast<int64_t>(start), perChunk, description);
        }
        start += chunks * perChunk;
    };
    const auto word = [&](uint64_t index) { return tableWord(entries, index); };
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t first = word(uint64_t{k} * 3) - 1;
        const uint32_t perChunk = word(uint64_t{k} * 3 + 1);
        const uint32_t description = word(uint64_t{k} * 3 + 2);
        if (k + 1 < count) {
            apply(k, first, word(uint64_t{k + 1} * 3) - 1 - first, perChunk, description);
        } else if (samples > start && perChunk > 0) {
            const uint64_t left = samples - start;
            const uint64_t full = left / perChunk;
            if (full > 0) apply(k, first, full, perChunk, description);
            if (left % perChunk != 0) apply(k, first + full, 1, static_cast<uint32_t>(left % perChunk), description);
        } else {
            apply(k, first, 1, perChunk, description);
        }
    }
    coverage.chunkRuns = true;
    coverage.coveredChunks = lastChunk;
}

void SampleSizeAtom::addFields() {
    addUInt32("sampleSize");
    addUInt32("entryCount");
}

uint64_t SampleSizeAtom::getEntryBytes() const { return getUnsigned("sampleSize") == 0 ? 4 : 0; }

// One size for all samples is applied as one run (a long track of sound
// samples stored one per row has millions).
void SampleSizeAtom::applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                                  TableCoverage& coverage) {
    const auto fixedSize = static_cast<uint32_t>(getUnsigned("sampleSize"));
    const auto existing = static_cast<uint32_t>(table.getSampleCount());
    uint32_t i = 0;
    try {
        if (fixedSize != 0) {
            const uint32_t edited = count < existing ? count : existing;
            table.editSampleSize(0, edited, fixedSize);
            i = count - 1;
            getLogStream() << "SampleSizeAtom::parseHeader() at row: " << i << " of: " << count << "\n";
            table.addSampleSize(count - edited, fixedSize);
        } else {
            // The entries before the last that fit go in at once; one that
            // does not is applied alone, which raises its failure.
            const uint32_t last = count - 1;
            while (i < last) {
                const uint32_t applied =
                    i < existing ? table.editSampleSizes(i, entries + uint64_t{i} * 4, std::min(existing, last) - i)
                                 : table.addSampleSizes(entries + uint64_t{i} * 4, last - i);
                i += applied;
                if (applied == 0) {
                    applySize(table, i, existing, entries);
                    ++i;
                }
            }
            getLogStream() << "SampleSizeAtom::parseHeader() at row: " << i << " of: " << count << "\n";
            applySize(table, i, existing, entries);
        }
    } catch (const Mpeg4Exception& e) {
        // The table's own refusal (sizes past 4 GiB, rows beyond the file's
        // budget) is damage to this track, which the reader of damaged
        // files keeps to the track: a sound track's sizes cost the sound,
        // not the movie.
        throw Mpeg4Exception(e.getCause(), ExceptionType::errorStop, e.getId(),
                             "Unknown Exception caught by SampleSizeAtom::parseHeader() at row: " + std::to_string(i) +
                                 " of: " + std::to_string(count) + " (" + e.what() + ")",
                             e.getHeld());
    } catch (const std::exception& e) {
        throw ZembException(ExceptionType::errorStop, ExceptionType::unknownSystemExceptionType,
                            "Unknown Exception caught by SampleSizeAtom::parseHeader() at row: " + std::to_string(i) +
                                " of: " + std::to_string(count) + " (" + e.what() + ")");
    } catch (...) {
        throw ZembException(ExceptionType::errorStop, ExceptionType::unknownSystemExceptionType,
                            "Unknown Exception caught by SampleSizeAtom::parseHeader() at row: " + std::to_string(i) +
                                " of: " + std::to_string(count));
    }
    coverage.sizes = true;
    coverage.sizedSamples = count;
}

void ChunkOffsetAtom::applyEntries(const unsigned char* entries, uint32_t count, SampleTable& table,
                                   TableCoverage& coverage) {
    const auto existing = static_cast<uint32_t>(table.getChunkCount());
    table.expectChunks(count);
    // The entries that fit go in at once; one that does not raises its
    // failure below.
    for (uint32_t i = table.setChunkOffsets(entries, count); i < count; ++i) {
        const uint32_t offset = tableWord(entries, i);
        if (i < existing) {
            table.editChunkOffset(static_cast<int32_t>(i), offset);
        } else {
            table.addChunkOffset(offset);
        }
    }
    coverage.chunkOffsets = true;
    coverage.listedChunks = count;
}
