#include "mp4/SampleTableAtom.h"

void SampleTableEntriesAtom::parseHeader(const unsigned char* payload, size_t size) {
    getDecoder().setData(payload, size);
    addFields();
    parseFields();
    const uint64_t entryCount = getUnsigned("entryCount");
    const uint64_t entryBytes = getEntryBytes();
    if (entryCount == 0 || entryBytes == 0) return;
    checkEntryCount(entryCount, entryBytes, "entryCount");
    getDecoder().skipBytes(entryCount * entryBytes);
}

void SampleSizeAtom::addFields() {
    addUInt32("sampleSize");
    addUInt32("entryCount");
}

uint64_t SampleSizeAtom::getEntryBytes() const { return getUnsigned("sampleSize") == 0 ? 4 : 0; }
