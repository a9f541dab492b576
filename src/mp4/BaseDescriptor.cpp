/*
 * Decodes a descriptor in two passes over one decoder, so that values read in the first pass can
 * decide which fields the second one reads.
 */
#include "mp4/BaseDescriptor.h"

BaseDescriptor::BaseDescriptor() { setHeaderSize(5); }

void BaseDescriptor::parseHeader(const unsigned char* payload, size_t size) {
    startDecoding(payload, size);
    parseFields();
    addFields();
    parseFields();
}

uint32_t BaseDescriptor::readExpandableSize(const unsigned char* bytes, int* used) {
    uint32_t size = bytes[0] & 0x7Fu;
    int count = 1;
    // Bytes 0x81 0x05 give 1 * 128 + 5 = 133, with two bytes used.
    while ((bytes[count - 1] & 0x80u) != 0 && count < 4) {
        size = size * 128 + (bytes[count] & 0x7Fu);
        ++count;
    }
    *used = count;
    return size;
}

void BaseDescriptor::startDecoding(const unsigned char* payload, size_t size) {
    getDecoder().setData(payload, size);
    getDecoder().setBitsLeft(0);
}

void BaseDescriptor::addUrl(bool lengthAsBits) {
    if (lengthAsBits) {
        addBits("urlLength", 8);
    } else {
        addUInt8("urlLength");
    }
    // The length has to be decoded here, as its value sizes the next field.
    parseFields();
    addBytes("urlString", getUnsigned("urlLength"));
}
