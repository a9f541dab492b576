/*
 * Turns an AVI index into one continuous run of sound bytes. setIndexChunk fills a table of
 * payload positions and sizes; read walks that table through readEntries, and readPayload fetches
 * each payload from the input filter by an absolute seek. The movi position is added while the
 * entries are built, so it has to be set before setIndexChunk, and a later change leaves existing
 * entries as they are. nextEntry_ and the carry buffer together form the read position: carried
 * bytes come before those of nextEntry_.
 */
#include "players/media/AviAudioSourceFilter.h"

#include <algorithm>
#include <cstring>

#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "players/media/HeaderChunk.h"
#include "players/media/ReadRequest.h"
#include "players/media/MediaException.h"

namespace {

// Only a starting size: readEntries asks for more when a payload that has to go through the carry
// is larger.
constexpr uint32_t kCarrySize = 20000;
constexpr int32_t kIndexEntrySize = 16;

// Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the sign
// bit of an int. Bytes 10 27 00 00 (hex) give 0x2710, which is 10000.
uint32_t littleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

AviAudioSourceFilter::AviAudioSourceFilter() {
    setClassType("AviAudioSourceFilter");
    carry_.allocate(kCarrySize);
}

AviAudioSourceFilter::AviAudioSourceFilter(Filter* inputFilter, int32_t maxBufferSize, bool bufferReads,
                                           IndexChunk* index, int64_t moviPosition)
    : SourceFilter(inputFilter, maxBufferSize, bufferReads) {
    setClassType("AviAudioSourceFilter");
    carry_.allocate(kCarrySize);
    // Has to precede setIndexChunk, which adds this position to every offset it stores.
    moviPosition_ = moviPosition;
    setIndexChunk(index);
}

void AviAudioSourceFilter::setIndexChunk(IndexChunk* index) {
    if (index == nullptr) return;
    try {
        const int32_t size = index->getSize();
        const unsigned char* payload = index->getPayload();
        if (size < 0 || (size > 0 && payload == nullptr)) {
            throw ZembException("AviAudioSourceFilter::setIndexChunk() failure");
        }
        int64_t audioBytes = 0;
        // A cut-off entry at the end is ignored: a size of 40 gives entries at 0 and 16, and the
        // last 8 bytes are not looked at.
        for (int32_t at = 0; at + kIndexEntrySize <= size; at += kIndexEntrySize) {
            const unsigned char* entry = payload + at;
            const bool audio = (entry[2] == 'w' || entry[2] == 'W') && (entry[3] == 'b' || entry[3] == 'B');
            if (!audio) continue;
            const uint32_t offset = littleEndian32(entry + 8);
            const uint32_t chunkSize = littleEndian32(entry + 12);
            // A size that does not fit is no chunk of a readable file.
            if (chunkSize > static_cast<uint32_t>(INT32_MAX)) continue;
            // With the movi position at 2000, an offset of 4 gives chunk position 2004 and payload
            // position 2012. For payloads of 500 and 300 bytes, the bytes before them are 0 and
            // 500.
            AddAudioIndexEntry(moviPosition_ + offset, static_cast<int32_t>(chunkSize), audioBytes);
            audioBytes += chunkSize;
        }
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ZembException("AviAudioSourceFilter::setIndexChunk() failure");
    }
}

void AviAudioSourceFilter::setHeaderChunk(HeaderChunk* header) {
    if (header != nullptr) setMoviPosition(header->getMoviPosition());
}

void AviAudioSourceFilter::AddAudioIndexEntry(int64_t chunkPosition, int32_t payloadSize, int64_t audioBytesBefore) {
    try {
        // The 8 bytes skipped are the chunk's FourCC and its size field. The count is taken before
        // the entry is added, so ordinals start at 0.
        entries_.push_back({chunkPosition + 8, payloadSize, audioBytesBefore, getEntryCount()});
    } catch (...) {
        throw ZembException("AviAudioSourceFilter::AddAudioIndexEntry() failure");
    }
}

void AviAudioSourceFilter::setNextEntry(int32_t entry) {
    // An entry equal to the count is allowed and means the end: the next read returns 0 bytes. The
    // carry is emptied because its bytes belong to the position being left.
    nextEntry_ = std::clamp(entry, 0, getEntryCount());
    carryCount_ = 0;
}

int64_t AviAudioSourceFilter::seekFromBeginning(int64_t position) {
    Filter* input = getInputFilter();
    return input != nullptr ? input->seekFromBeginning(position) : 0;
}

int64_t AviAudioSourceFilter::seekRelative(int64_t offset) {
    Filter* input = getInputFilter();
    return input != nullptr ? input->seekRelative(offset) : 0;
}

void AviAudioSourceFilter::read(ReadRequest& request) {
    request.setReturnedSize(0);
    const int32_t wanted = request.getRequestedSize();
    unsigned char* destination = request.getBuffer();
    if (wanted <= 0 || destination == nullptr) return;
    // The carry alone covers the request, so the input is not touched. With 700 bytes carried and
    // 500 wanted, 200 move to the front; source and target can overlap, hence memmove.
    if (carryCount_ > wanted) {
        std::memcpy(destination, carry_.getData(), static_cast<size_t>(wanted));
        std::memmove(carry_.getData(), carry_.getData() + wanted, static_cast<size_t>(carryCount_ - wanted));
        carryCount_ -= wanted;
        request.setReturnedSize(wanted);
        return;
    }
    // The whole carry fits the request and goes out first. It is marked empty before readEntries
    // runs, because that may fill it again with the rest of another payload.
    const int32_t carried = carryCount_;
    if (carried > 0) std::memcpy(destination, carry_.getData(), static_cast<size_t>(carried));
    carryCount_ = 0;
    try {
        request.setReturnedSize(readEntries(destination, wanted, carried));
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ExecutionException("AviAudioSourceFilter::read unknown exception");
    }
}

int32_t AviAudioSourceFilter::readEntries(unsigned char* destination, int32_t wanted, int32_t gathered) {
    while (gathered < wanted) {
        if (nextEntry_ >= getEntryCount()) return gathered;
        // The position moves on before the payload is read, so an entry that ends this call is not
        // tried again by the next one.
        const AudioEntry& entry = entries_[static_cast<size_t>(nextEntry_++)];
        if (entry.payloadSize <= 0) continue;
        if (!liesInsideInput(entry)) return gathered;
        const int32_t room = wanted - gathered;
        if (entry.payloadSize <= room) {
            const int32_t got = readPayload(entry, destination + gathered);
            if (got <= 0) return gathered;
            gathered += got;
            continue;
        }
        // The payload is larger than the room left, so all of it is read into the carry and only
        // its start is handed out. With 1000 wanted, 800 gathered and a payload of 500, 200 bytes
        // complete the request and 300 stay carried.
        if (!ensureBufferSize(carry_, static_cast<uint32_t>(entry.payloadSize))) {
            throw MediaMemoryException("AviAudioSourceFilter::read cannot allocate " + std::to_string(entry.payloadSize) +
                                " bytes");
        }
        const int32_t got = readPayload(entry, carry_.getData());
        if (got <= 0) return gathered;
        const int32_t take = std::min(got, room);
        std::memcpy(destination + gathered, carry_.getData(), static_cast<size_t>(take));
        std::memmove(carry_.getData(), carry_.getData() + take, static_cast<size_t>(got - take));
        carryCount_ = got - take;
        gathered += take;
    }
    return gathered;
}

bool AviAudioSourceFilter::liesInsideInput(const AudioEntry& entry) {
    if (entry.payloadPosition < 0) return false;
    // Only a byte source knows its size; an entry beyond it is never read,
    // so a damaged index cannot make the carry buffer grow past the file.
    auto* source = dynamic_cast<SourceFilter*>(getInputFilter());
    // Any other kind of input gives no size to check against, so the entry is accepted and
    // readPayload reports what really came.
    if (source == nullptr) return true;
    return entry.payloadPosition + entry.payloadSize <= source->getSize();
}

int32_t AviAudioSourceFilter::readPayload(const AudioEntry& entry, unsigned char* destination) {
    Filter* input = getInputFilter();
    if (input == nullptr) return 0;
    // Seeking before each payload makes reading independent of where seekFromBeginning or
    // seekRelative left the input.
    input->seekFromBeginning(entry.payloadPosition);
    ReadRequest request(RAW_BYTES, entry.payloadSize);
    request.setBuffer(destination);
    input->read(request);
    // Callers use this count as a copy length and as an advance in their buffer, so it is kept
    // between 0 and the payload size.
    return std::clamp(request.getReturnedSize(), 0, entry.payloadSize);
}
