#include "mp4/EditListAtom.h"

#include "framework/TypedNameValueElements.h"
#include "mp4/Mpeg4Exception.h"

EditListAtom::EditListAtom() { addUInt32("entryCount"); }

void EditListAtom::addFields() {
    const uint64_t entryCount = getUnsigned("entryCount");
    if (entryCount == 0) return;
    if (isVersion1()) {
        throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4DataTypeNotSupported,
                             "ElstAtom::addFields() Int64NameValueElement not implemented");
    }
    checkEntryCount(entryCount, 12, "entryCount");
    UnsignedInt32NameValueElement segmentDuration("segmentDuration");
    IntNameValueElement mediaTime("mediaTime");
    Int16NameValueElement mediaRate("mediaRate");
    Int16NameValueElement reserved("reserved");
    bool segmentFound = false;
    for (uint64_t i = 0; i < entryCount; ++i) {
        segmentDuration.accept(getDecoder());
        mediaTime.accept(getDecoder());
        mediaRate.accept(getDecoder());
        reserved.accept(getDecoder());
        if (segmentFound) continue;
        // A media time of -1 marks an empty edit: time in the movie with
        // nothing of this track.
        if (mediaTime.get() == -1) {
            leadingEmpty_ += segmentDuration.get();
        } else {
            firstMediaTime_ = mediaTime.get();
            segmentFound = true;
        }
    }
}
