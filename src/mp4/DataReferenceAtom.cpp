/*
 * Decodes data references: the declared fields come first, then a URL or URN entry appends one
 * field for the rest of its payload if its flags equal 1.
 */
#include "mp4/DataReferenceAtom.h"

DataReferenceAtom::DataReferenceAtom() {
    setHasChildren(true);
    addUInt32("entryCount");
}

void DataReferenceAtom::parseHeader(const unsigned char* payload, size_t size) { decodeDeclared(payload, size); }

// The test is on the whole 24-bit flags value, not on bit 0 alone.
void UrlAtom::parseHeader(const unsigned char* payload, size_t size) {
    decodeDeclared(payload, size);
    if (getUnsigned("flags") != 1 || getPayloadSize() <= getFieldBytes()) return;
    addFields();
    parseFields();
}

// The length is taken when the field is added, so the declared fields must be decoded before this.
void UrlAtom::addFields() { addBytes("location", getRemainingBytes()); }

void UrnAtom::parseHeader(const unsigned char* payload, size_t size) {
    decodeDeclared(payload, size);
    if (getUnsigned("flags") != 1) return;
    addFields();
    parseFields();
}

void UrnAtom::addFields() { addBytes("nameLocation", getRemainingBytes()); }
