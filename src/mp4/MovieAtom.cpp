/*
 * Lists a movie's tracks and declares the fields of its header.
 */
#include "mp4/MovieAtom.h"

#include "mp4/TrackAtom.h"

std::vector<TrackAtom*> MovieAtom::getTracks() const {
    std::vector<TrackAtom*> tracks;
    for (Mpeg4Box* box : getChildren("trak")) {
        // A "trak" child of another class is passed over, so the list holds no null.
        if (auto* track = dynamic_cast<TrackAtom*>(box)) tracks.push_back(track);
    }
    return tracks;
}

void MovieHeaderAtom::addFields() {
    // The version must be decoded by now: it sets the width of the times, and so where the later
    // fields start.
    addVersionedField("creationTime");
    addVersionedField("modificationTime");
    addUInt32("timeScale");
    addVersionedField("duration");
    addFixed("rate", 4);
    addFixed("volume", 2);
    addBytes("reserved", 10);
    addBytes("matrixStructure", 36);
    // The six words that ISO/IEC 14496-12 calls pre_defined.
    addUInt32("previewTime");
    addUInt32("previewDuration");
    addUInt32("posterTime");
    addUInt32("selectionTime");
    addUInt32("selectionDuration");
    addUInt32("currentTime");
    addUInt32("nextTrackId");
}
