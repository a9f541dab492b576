/*
 * Declares the track header's fields in the order they lie in the atom; reserved ones must be
 * declared too, or later fields would shift.
 */
#include "mp4/TrackHeaderAtom.h"

void TrackHeaderAtom::addFields() {
    addVersionedField("creationTime");
    addVersionedField("modificationTime");
    addUInt32("trackId");
    addUInt32("reserved01");
    addVersionedField("duration");
    addBytes("reserved02", 8);
    addInt16("layer");
    addInt16("alternateGroup");
    addFloat16("volume");
    addInt16("reserved03");
    addBytes("matrixStructure", 36);
    addFixed("trackWidth", 4);
    addFixed("trackHeight", 4);
}
