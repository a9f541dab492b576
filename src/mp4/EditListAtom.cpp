#include "mp4/EditListAtom.h"

#include <algorithm>
#include <limits>

#include "framework/TypedNameValueElements.h"

namespace {

// A muxer writes 64-bit entries once a time passes 32 bits; the media time
// is signed (-1 marks an empty edit) in both widths.
struct EditEntry {
    uint64_t segmentDuration = 0;
    int64_t mediaTime = 0;
};

}  // namespace

EditListAtom::EditListAtom() { addUInt32("entryCount"); }

void EditListAtom::addFields() {
    const bool wide = isVersion1();
    const uint64_t entryCount = fitEntryCount(getUnsigned("entryCount"), wide ? 20 : 12, "entryCount");
    if (entryCount == 0) return;
    UnsignedInt32NameValueElement shortDuration("segmentDuration");
    IntNameValueElement shortMediaTime("mediaTime");
    UnsignedInt64NameValueElement longDuration("segmentDuration");
    UnsignedInt64NameValueElement longMediaTime("mediaTime");
    Int16NameValueElement mediaRate("mediaRate");
    Int16NameValueElement reserved("reserved");
    const auto next = [&]() {
        EditEntry entry;
        if (wide) {
            longDuration.accept(getDecoder());
            longMediaTime.accept(getDecoder());
            entry.segmentDuration = longDuration.get();
            entry.mediaTime = static_cast<int64_t>(longMediaTime.get());
        } else {
            shortDuration.accept(getDecoder());
            shortMediaTime.accept(getDecoder());
            entry.segmentDuration = shortDuration.get();
            entry.mediaTime = shortMediaTime.get();
        }
        mediaRate.accept(getDecoder());
        reserved.accept(getDecoder());
        return entry;
    };
    bool segmentFound = false;
    for (uint64_t i = 0; i < entryCount; ++i) {
        const EditEntry entry = next();
        if (segmentFound) continue;
        // A media time of -1 marks an empty edit: time in the movie with
        // nothing of this track. Many huge ones add up to the largest time.
        if (entry.mediaTime == -1) {
            const uint64_t room = std::numeric_limits<uint64_t>::max() - leadingEmpty_;
            leadingEmpty_ += std::min(entry.segmentDuration, room);
        } else {
            firstMediaTime_ = entry.mediaTime;
            segmentFound = true;
        }
    }
}
