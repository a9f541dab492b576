/*
 * Lays out the sample description box and its entries; each constructor adds its fields in file
 * order, behind those of its base class.
 */
#include "mp4/SampleEntry.h"

SampleDescriptionAtom::SampleDescriptionAtom() {
    setHasChildren(true);
    addUInt32("entryCount");
}

void SampleDescriptionAtom::parseHeader(const unsigned char* payload, size_t size) {
    decodeDeclared(payload, size);
}

SampleEntry::SampleEntry() {
    addBytes("reserved", 6);
    addUInt16("dataReferenceIndex");
}

// With the 8 bytes of the common head these fields take 78 bytes; the child atoms start after
// them.
VisualSampleEntry::VisualSampleEntry() {
    setHasChildren(true);
    addBytes("reserved00Field", 16);
    addUInt16("width");
    addUInt16("height");
    addBytes("reserved01", 14);
    addBytes("compressorName", 32);
    addBytes("reserved02", 4);
}

// With the 8 bytes of the common head these fields take 28 bytes before the child atoms.
AudioSampleEntry::AudioSampleEntry() {
    setHasChildren(true);
    addBytes("reserved01", 8);
    addUInt16("reserved02");
    addUInt16("reserved03");
    addUInt32("reserved04");
    addUInt16("timeScale");
    addUInt16("reserved05");
}

MpegSampleEntry::MpegSampleEntry() { setHasChildren(true); }
