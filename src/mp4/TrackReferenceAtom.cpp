/*
 * Turns the rest of the atom into track id fields: 14 remaining bytes give three fields, and two
 * bytes stay undeclared.
 */
#include "mp4/TrackReferenceAtom.h"

#include "mp4/Mpeg4Exception.h"

void TrackReferenceTypeAtom::addFields() {
    const uint64_t count = getRemainingBytes() / 4;
    // Checked before the loop, so a damaged size cannot create millions of fields.
    if (count > maxTrackIds) {
        throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4DataAlignmentError,
                             "TrackReferenceTypeAtom::addFields() " + std::to_string(count) +
                                 " track references in " + describe() + ", more than " +
                                 std::to_string(maxTrackIds));
    }
    for (uint64_t i = 0; i < count; ++i) addUInt32("trackID0" + std::to_string(i));
}
