#include "players/media/AviExtendedIndex.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "players/media/AVIChunk.h"
#include "players/media/IndexAVI.h"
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

// Whether the index header says it holds entries of `longs` 32-bit words
// and is of `type`, with no sub type (the field indexes of interlaced
// video are not read).
bool isIndexOf(const unsigned char* header, uint16_t longs, uint8_t type) {
    return riff::read16(header) == longs && header[2] == 0 && header[3] == type;
}

bool isOfKind(const unsigned char* id, bool video) { return video ? riff::isPictureId(id) : riff::isSoundId(id); }

const char* kindName(bool video) { return video ? "video" : "sound"; }

}  // namespace

AviExtendedIndex::AviExtendedIndex(AviByteReader read, int64_t fileSize, std::vector<AviMoviPart> parts)
    : read_(std::move(read)), fileSize_(fileSize), parts_(std::move(parts)) {}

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

bool AviExtendedIndex::fail(const std::string& why) {
    damage_ = why;
    return false;
}

bool AviExtendedIndex::fill(HeaderChunk& header, IndexAVI& index) {
    damage_.clear();
    if (header.getVideoStreamCount() == 0) return fail("the movie has no video stream");
    const AviPlayedStreams played = header.playedStreams();
    std::vector<Entry> pictures;
    std::vector<Entry> sounds;
    if (!readStream(header.getVideoStream(0).superIndex, played, true, &pictures)) return false;
    if (header.getAudioStreamCount() > 0 && !readStream(header.getAudioStream(0).superIndex, played, false, &sounds)) {
        return false;
    }
    // A super index that names fewer standard index chunks than were
    // written leaves whole parts out.
    std::vector<bool> pictured(parts_.size(), false);
    for (const Entry& entry : pictures) pictured[static_cast<size_t>(partHolding(entry.position, entry.size))] = true;
    const auto bare = std::find(pictured.begin(), pictured.end(), false);
    if (bare != pictured.end()) {
        return fail("the standard indexes name no picture in RIFF part " +
                    std::to_string(bare - pictured.begin() + 1) + " of " + std::to_string(parts_.size()));
    }
    // The index counts its entries in 32 bits.
    constexpr size_t most = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    if (pictures.size() > most || sounds.size() > most) return fail("the standard indexes name too many chunks");
    index.dropEntries();
    index.reserveEntries(static_cast<int32_t>(pictures.size()), static_cast<int32_t>(sounds.size()));
    // File positions: the index stores them by the same rule as "idx1" offsets.
    for (const Entry& entry : pictures) {
        index.addVideoEntry(entry.position, entry.size, entry.key ? kKeyFrameFlags : 0, entry.size);
    }
    int64_t soundBefore = 0;
    for (const Entry& entry : sounds) {
        index.addAudioEntry(entry.position, entry.size, soundBefore);
        soundBefore += entry.size;
    }
    return true;
}

bool AviExtendedIndex::readStream(const std::vector<AviSuperIndexEntry>& superIndex, const AviPlayedStreams& played,
                                  bool video, std::vector<Entry>* entries) {
    if (superIndex.empty()) {
        return fail(std::string("the ") + kindName(video) + " stream has no super index of standard indexes");
    }
    for (const AviSuperIndexEntry& reference : superIndex) {
        const size_t first = entries->size();
        if (!readStandardIndex(reference, played, video, entries)) return false;
        if (!chunksStandWhereNamed(*entries, first, video)) {
            return fail("the standard index at byte " + std::to_string(reference.position) +
                        " names chunks that are not there");
        }
    }
    return true;
}

bool AviExtendedIndex::readStandardIndex(const AviSuperIndexEntry& reference, const AviPlayedStreams& played,
                                         bool video, std::vector<Entry>* entries) {
    const std::string where = "the standard index at byte " + std::to_string(reference.position);
    unsigned char header[8 + kIndexHeader];
    if (reference.position < 0 || reference.position > fileSize_ - static_cast<int64_t>(sizeof(header)) ||
        !read_(reference.position, header, sizeof(header))) {
        return fail(where + " lies outside the file");
    }
    const unsigned char* name = header;
    // "ix00" by the stream number, or "00ix".
    const bool indexName = (name[0] == 'i' && name[1] == 'x') || (name[2] == 'i' && name[3] == 'x');
    const int64_t size = riff::read32(header + 4);
    const unsigned char* index = header + 8;
    if (!indexName || size < kIndexHeader || reference.position + 8 + size > fileSize_) {
        return fail(where + " is no standard index chunk within the file");
    }
    if (!isIndexOf(index, kStandardEntrySize / 4, kIndexOfChunks) || !isOfKind(index + 8, video) ||
        !played.plays(index + 8, video)) {
        return fail(where + " is no index of the " + kindName(video) + " stream's chunks");
    }
    const int64_t count = riff::read32(index + 4);
    if (count > (size - kIndexHeader) / kStandardEntrySize) {
        return fail(where + " counts " + std::to_string(count) + " entries, more than its bytes hold");
    }
    const uint64_t base = riff::read64(index + kBaseOffsetAt);
    if (base > static_cast<uint64_t>(fileSize_)) return fail(where + " counts from beyond the end of the file");
    std::vector<unsigned char> block;
    for (int64_t done = 0; done < count;) {
        const int64_t now = std::min(count - done, kEntriesPerRead);
        block.resize(static_cast<size_t>(now * kStandardEntrySize));
        if (!read_(reference.position + 8 + kIndexHeader + done * kStandardEntrySize, block.data(),
                   now * kStandardEntrySize)) {
            return fail(where + " cannot be read");
        }
        if (!takeEntries(block.data(), now, static_cast<int64_t>(base), entries)) {
            return fail(where + " names a chunk outside the movie data or out of order");
        }
        done += now;
    }
    return true;
}

bool AviExtendedIndex::takeEntries(const unsigned char* bytes, int64_t count, int64_t base,
                                   std::vector<Entry>* entries) {
    for (int64_t k = 0; k < count; ++k) {
        const unsigned char* entry = bytes + k * kStandardEntrySize;
        // The offset names the chunk's payload, after its 8-byte header.
        const int64_t position = base + riff::read32(entry) - 8;
        const uint32_t field = riff::read32(entry + 4);
        const int32_t size = static_cast<int32_t>(field & ~kNotKeyFrame);
        if (partHolding(position, size) < 0) return false;
        if (!entries->empty()) {
            const Entry& last = entries->back();
            if (position < last.position + AVIChunk::totalSizeFor(static_cast<uint32_t>(last.size))) return false;
        }
        entries->push_back({position, size, (field & kNotKeyFrame) == 0});
    }
    return true;
}

bool AviExtendedIndex::chunksStandWhereNamed(const std::vector<Entry>& entries, size_t first, bool video) {
    const size_t count = entries.size() - first;
    for (int32_t s = 0; s < kSampledChunks && count > 0; ++s) {
        // The first, the middle and the last.
        const Entry& entry = entries[first + (count - 1) * static_cast<size_t>(s) / (kSampledChunks - 1)];
        unsigned char header[8];
        if (!read_(entry.position, header, sizeof(header)) || !isOfKind(header, video) ||
            riff::read32(header + 4) != static_cast<uint32_t>(entry.size)) {
            return false;
        }
    }
    return true;
}

int32_t AviExtendedIndex::partHolding(int64_t position, int64_t size) const {
    const auto after = std::upper_bound(parts_.begin(), parts_.end(), position,
                                        [](int64_t at, const AviMoviPart& part) { return at < part.dataStart; });
    if (after == parts_.begin()) return -1;
    const AviMoviPart& part = *(after - 1);
    return position + 8 + size <= part.end ? static_cast<int32_t>(after - 1 - parts_.begin()) : -1;
}
