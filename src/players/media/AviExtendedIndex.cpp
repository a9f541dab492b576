#include "players/media/AviExtendedIndex.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "players/media/AVIChunk.h"
#include "players/media/RiffBytes.h"

namespace {

// Both kinds of index start with the same 24 bytes: entry size in 32-bit
// words, sub type, type, entries in use, chunk id, then 12 bytes of their
// own (a standard index's base offset among them).
constexpr int64_t kIndexHeader = 24;
constexpr int64_t kSuperEntrySize = 16;
constexpr int64_t kStandardEntrySize = 8;
constexpr uint8_t kIndexOfIndexes = 0x00;
constexpr uint8_t kIndexOfChunks = 0x01;
constexpr int64_t kBaseOffsetAt = 12;
// The top bit of a standard index entry's size marks a chunk that is no
// key frame.
constexpr uint32_t kNotKeyFrame = 0x80000000u;
constexpr uint32_t kKeyFrameFlags = 16;
// Standard index entries read at a time.
constexpr int64_t kEntriesPerRead = 8192;
// Chunk headers looked at for each standard index chunk.
constexpr int32_t kSampledChunks = 3;
// Chunk headers looked at before the first chunk a part's standard index
// names and after its last one.
constexpr int32_t kChunksLookedAt = 16;
// The bytes read at a time for the looks at index and chunk headers.
constexpr int64_t kLookBlock = 4096;

// Whether the index header says it holds entries of `longs` 32-bit words
// and is of `type`, with no sub type (the field indexes of interlaced
// video are not read).
bool isIndexOf(const unsigned char* header, uint16_t longs, uint8_t type) {
    return riff::read16(header) == longs && header[2] == 0 && header[3] == type;
}

bool isOfKind(const unsigned char* id, bool video) { return video ? riff::isPictureId(id) : riff::isSoundId(id); }

// "ix00" by the stream number, or "00ix".
bool isIndexName(const unsigned char* id) { return (id[0] == 'i' && id[1] == 'x') || (id[2] == 'i' && id[3] == 'x'); }

const char* kindName(bool video) { return video ? "video" : "sound"; }

int64_t endOf(const AviIndexedChunk& chunk) { return chunk.position + AVIChunk::totalSizeFor(chunk.size); }

}  // namespace

AviExtendedIndex::AviExtendedIndex(AviByteReader read, int64_t fileSize, std::vector<AviMoviPart> parts)
    : read_(std::move(read)),
      fileSize_(fileSize),
      looks_(kLookBlock),
      parts_(std::move(parts)),
      chunks_(parts_.size()),
      damage_(parts_.size(), -1) {}

std::vector<AviSuperIndexEntry> AviExtendedIndex::superIndexEntries(const unsigned char* payload, int64_t size) {
    std::vector<AviSuperIndexEntry> entries;
    if (payload == nullptr || size < kIndexHeader || !isIndexOf(payload, kSuperEntrySize / 4, kIndexOfIndexes)) {
        return entries;
    }
    const int64_t held = (size - kIndexHeader) / kSuperEntrySize;
    const int64_t count = std::min<int64_t>(riff::read32(payload + 4), held);
    entries.reserve(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        const unsigned char* entry = payload + kIndexHeader + k * kSuperEntrySize;
        const uint64_t position = riff::read64(entry);
        AviSuperIndexEntry reference;
        reference.position = static_cast<int64_t>(std::min<uint64_t>(position, std::numeric_limits<int64_t>::max()));
        reference.size = riff::read32(entry + 8);
        reference.duration = riff::read32(entry + 12);
        entries.push_back(reference);
    }
    return entries;
}

std::string AviExtendedIndex::partName(size_t part, size_t parts) {
    return "RIFF part " + std::to_string(part + 1) + " of " + std::to_string(parts);
}

void AviExtendedIndex::taint(int32_t part, const std::string& why) {
    if (part < 0 || damage_[static_cast<size_t>(part)] >= 0) return;
    reasons_.push_back(why);
    damage_[static_cast<size_t>(part)] = static_cast<int32_t>(reasons_.size() - 1);
}

void AviExtendedIndex::taintAll(const std::string& why) {
    reasons_.push_back(why);
    for (int32_t& damage : damage_) {
        if (damage < 0) damage = static_cast<int32_t>(reasons_.size() - 1);
    }
}

bool AviExtendedIndex::look(int64_t position, unsigned char* bytes, int64_t count) {
    return looks_.copy(read_, fileSize_, position, bytes, count);
}

const std::string& AviExtendedIndex::damageOf(size_t part) const {
    static const std::string none;
    return damage_[part] < 0 ? none : reasons_[static_cast<size_t>(damage_[part])];
}

void AviExtendedIndex::read(HeaderChunk& header) {
    const AviPlayedStreams played = header.playedStreams();
    std::vector<Stream> streams;
    if (header.getVideoStreamCount() > 0) {
        streams.push_back({true, played});
        readStream(header.getVideoStream(0).superIndex, streams.back());
    } else {
        taintAll("the movie has no video stream");
    }
    if (header.getAudioStreamCount() > 0) {
        streams.push_back({false, played});
        readStream(header.getAudioStream(0).superIndex, streams.back());
    }
    for (const Stream& stream : streams) checkCoverage(stream);
    checkStreamsApart();
}

void AviExtendedIndex::readStream(const std::vector<AviSuperIndexEntry>& superIndex, const Stream& stream) {
    if (superIndex.empty()) {
        taintAll(std::string("the ") + kindName(stream.video) + " stream has no super index of standard indexes");
        return;
    }
    // Where the standard index taken last ends: the next one lies after it,
    // so no byte of the file is read twice however many the super index
    // names.
    int64_t after = 0;
    // The stream's last chunk taken: the chunks named next lie after it.
    AviIndexedChunk last{};
    bool anyTaken = false;
    // Whether an index was refused since the last one taken.
    bool refusedSince = false;
    std::vector<AviIndexedChunk> taken;
    for (const AviSuperIndexEntry& reference : superIndex) {
        taken.clear();
        int64_t end = 0;
        const std::string damage = reference.position < after
                                       ? "the standard index at byte " + std::to_string(reference.position) +
                                             " lies before the one named before it"
                                       : readStandardIndex(reference, stream, anyTaken ? &last : nullptr, &taken, &end);
        if (!damage.empty()) {
            // It lies in the movi list of the part it indexes.
            taint(partHolding(reference.position, 8), damage);
            // The next one lies past it: a super index that names one
            // damaged index over and over has it read once.
            if (reference.position >= after && reference.position < fileSize_) after = reference.position + 1;
            refusedSince = true;
            continue;
        }
        after = end;
        // The chunks between the last one taken and these may be the
        // refused index's: where both lie in one part, nothing tells
        // whether that part has them all.
        if (refusedSince && anyTaken && !taken.empty()) {
            const int32_t part = partHolding(last.position, last.size);
            if (part == partHolding(taken.front().position, taken.front().size)) {
                taint(part, std::string("a standard index of the ") + kindName(stream.video) +
                                " stream between two others of " + partName(static_cast<size_t>(part), parts_.size()) +
                                " cannot be used");
            }
        }
        refusedSince = false;
        for (const AviIndexedChunk& chunk : taken) {
            AviPartChunks& part = chunks_[static_cast<size_t>(partHolding(chunk.position, chunk.size))];
            (stream.video ? part.pictures : part.sounds).push_back(chunk);
        }
        if (!taken.empty()) {
            last = taken.back();
            anyTaken = true;
        }
    }
}

std::string AviExtendedIndex::readStandardIndex(const AviSuperIndexEntry& reference, const Stream& stream,
                                                const AviIndexedChunk* last, std::vector<AviIndexedChunk>* taken,
                                                int64_t* end) {
    const std::string where = "the standard index at byte " + std::to_string(reference.position);
    unsigned char header[8 + kIndexHeader];
    if (!look(reference.position, header, sizeof(header))) {
        return where + " lies outside the file";
    }
    const int64_t size = riff::read32(header + 4);
    const unsigned char* index = header + 8;
    if (!isIndexName(header) || size < kIndexHeader || reference.position + 8 + size > fileSize_) {
        return where + " is no standard index chunk within the file";
    }
    if (!isIndexOf(index, kStandardEntrySize / 4, kIndexOfChunks) || !isOfKind(index + 8, stream.video) ||
        !stream.played.plays(index + 8, stream.video)) {
        return where + " is no index of the " + kindName(stream.video) + " stream's chunks";
    }
    const int64_t count = riff::read32(index + 4);
    if (count > (size - kIndexHeader) / kStandardEntrySize) {
        return where + " counts " + std::to_string(count) + " entries, more than its bytes hold";
    }
    const uint64_t base = riff::read64(index + kBaseOffsetAt);
    if (base > static_cast<uint64_t>(fileSize_)) return where + " counts from beyond the end of the file";
    std::vector<unsigned char> block;
    for (int64_t done = 0; done < count;) {
        const int64_t now = std::min(count - done, kEntriesPerRead);
        block.resize(static_cast<size_t>(now * kStandardEntrySize));
        if (!read_(reference.position + 8 + kIndexHeader + done * kStandardEntrySize, block.data(),
                   now * kStandardEntrySize)) {
            return where + " cannot be read";
        }
        if (!takeEntries(block.data(), now, static_cast<int64_t>(base), taken->empty() ? last : &taken->back(),
                         taken)) {
            return where + " names a chunk outside the movie data, out of order or overlapping another";
        }
        done += now;
    }
    if (!chunksStandWhereNamed(*taken, stream.video)) return where + " names chunks that are not there";
    *end = reference.position + AVIChunk::totalSizeFor(size);
    return {};
}

bool AviExtendedIndex::takeEntries(const unsigned char* bytes, int64_t count, int64_t base,
                                   const AviIndexedChunk* last, std::vector<AviIndexedChunk>* taken) {
    for (int64_t k = 0; k < count; ++k) {
        const unsigned char* entry = bytes + k * kStandardEntrySize;
        // The offset names the chunk's payload, after its 8-byte header.
        const int64_t position = base + riff::read32(entry) - 8;
        const uint32_t field = riff::read32(entry + 4);
        const int32_t size = static_cast<int32_t>(field & ~kNotKeyFrame);
        if (partHolding(position, size) < 0) return false;
        // A chunk starts where the one before it ends, or later.
        if (last != nullptr && position < endOf(*last)) return false;
        taken->push_back({position, size, (field & kNotKeyFrame) == 0 ? kKeyFrameFlags : 0});
        last = &taken->back();
    }
    return true;
}

bool AviExtendedIndex::chunksStandWhereNamed(const std::vector<AviIndexedChunk>& entries, bool video) {
    const size_t count = entries.size();
    for (int32_t s = 0; s < kSampledChunks && count > 0; ++s) {
        // The first, the middle and the last.
        const AviIndexedChunk& entry = entries[(count - 1) * static_cast<size_t>(s) / (kSampledChunks - 1)];
        unsigned char header[8];
        if (!look(entry.position, header, sizeof(header)) || !isOfKind(header, video) ||
            riff::read32(header + 4) != static_cast<uint32_t>(entry.size)) {
            return false;
        }
    }
    return true;
}

void AviExtendedIndex::checkCoverage(const Stream& stream) {
    const size_t parts = parts_.size();
    for (size_t p = 0; p < parts; ++p) {
        if (damage_[p] >= 0) continue;
        const AviMoviPart& part = parts_[p];
        const std::vector<AviIndexedChunk>& named = stream.video ? chunks_[p].pictures : chunks_[p].sounds;
        // Before the first chunk named, and after the last one.
        int64_t left = streamChunkBetween(part.dataStart, named.empty() ? part.end : named.front().position,
                                          part.end, stream);
        if (left < 0 && !named.empty()) left = streamChunkBetween(endOf(named.back()), part.end, part.end, stream);
        if (left < 0) continue;
        taint(static_cast<int32_t>(p), std::string("the standard indexes of the ") + kindName(stream.video) +
                                           " stream leave out " + (named.empty() ? "every chunk" : "chunks") +
                                           " of it in " + partName(p, parts) + " (one stands at byte " +
                                           std::to_string(left) + ")");
    }
}

int64_t AviExtendedIndex::streamChunkBetween(int64_t from, int64_t to, int64_t end, const Stream& stream) {
    int64_t at = from;
    for (int32_t k = 0; k < kChunksLookedAt && at < to && at + 8 <= end; ++k) {
        unsigned char header[12];
        if (!look(at, header, 8)) return -1;
        if (isOfKind(header, stream.video) && stream.played.plays(header, stream.video)) return at;
        // The standard indexes stand after the chunks they name.
        if (isIndexName(header) || riff::isFourCC(header, "idx1")) return -1;
        // The chunks of a record list follow its header.
        const bool recordList = riff::isFourCC(header, "LIST") && at + 12 <= end && look(at + 8, header + 8, 4) &&
                                riff::isFourCC(header + 8, "rec ");
        at = recordList ? at + 12 : at + AVIChunk::totalSizeFor(riff::read32(header + 4));
    }
    return -1;
}

void AviExtendedIndex::checkStreamsApart() {
    for (size_t p = 0; p < parts_.size(); ++p) {
        if (damage_[p] >= 0) continue;
        const std::vector<AviIndexedChunk>& pictures = chunks_[p].pictures;
        const std::vector<AviIndexedChunk>& sounds = chunks_[p].sounds;
        // Both in file order: each chunk ends before the next one of the
        // other stream starts.
        size_t i = 0;
        size_t j = 0;
        while (i < pictures.size() && j < sounds.size()) {
            const bool pictureFirst = pictures[i].position <= sounds[j].position;
            const AviIndexedChunk& first = pictureFirst ? pictures[i] : sounds[j];
            const AviIndexedChunk& second = pictureFirst ? sounds[j] : pictures[i];
            if (second.position < endOf(first)) {
                taint(static_cast<int32_t>(p),
                      "the standard indexes name a picture chunk and a sound chunk that overlap at byte " +
                          std::to_string(second.position) + " in " + partName(p, parts_.size()));
                break;
            }
            (pictureFirst ? i : j) += 1;
        }
    }
}

int32_t AviExtendedIndex::partHolding(int64_t position, int64_t size) const {
    const auto after = std::upper_bound(parts_.begin(), parts_.end(), position,
                                        [](int64_t at, const AviMoviPart& part) { return at < part.dataStart; });
    if (after == parts_.begin()) return -1;
    const AviMoviPart& part = *(after - 1);
    // Compared so that nothing overflows: a super index entry of 2^63 or
    // more stands here as the largest position there is.
    if (size < 0 || position > part.end - 8 - size) return -1;
    return static_cast<int32_t>(after - 1 - parts_.begin());
}
