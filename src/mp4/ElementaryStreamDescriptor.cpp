/*
 * Lays out three descriptors field by field. The constructors declare the fixed fields, and
 * addFields appends those that depend on decoded flags or on the payload size.
 */
#include "mp4/ElementaryStreamDescriptor.h"

#include "framework/NameValueElement.h"
#include "framework/NumberText.h"

ElementaryStreamDescriptor::ElementaryStreamDescriptor() {
    setType("ElementaryStreamDescriptor");
    setHasDescriptors(true);
    addBits("esID", 16);
    addBits("streamDependencyFlag", 1);
    addBits("urlFlag", 1);
    addBits("ocrStreamFlag", 1);
    addBits("streamPriority", 5);
}

void ElementaryStreamDescriptor::addFields() {
    // These tests follow the order of the optional fields in the payload. The fixed fields before
    // them take 16 + 1 + 1 + 1 + 5 = 24 bits, three whole bytes.
    if (getUnsigned("streamDependencyFlag") == 1) addBits("dependsOnEsId", 16);
    if (getUnsigned("urlFlag") != 0) addUrl(true);
    if (getUnsigned("ocrStreamFlag") == 1) addBits("ocrEsId", 16);
}

DecoderConfigDescriptor::DecoderConfigDescriptor() {
    setType("DecoderConfigDescriptor");
    setHasDescriptors(true);
    addBits("objectTypeIndication", 8);
    addBits("streamType", 6);
    addBits("upStream", 1);
    addBits("reserved", 1);
    addBits("bufferSizeDB", 24);
    addBits("maxBitrate", 32);
    // The bit fields above add up to 72 bits, so this field starts on a byte boundary.
    addUInt32("avgBitrate");
}

namespace {

// A field's text is its value in decimal once decoded; a field not decoded
// (or absent) leaves the member as it was.
void readNumber(NameValueElement* field, uint32_t* member) {
    if (field == nullptr) return;
    const std::string text = field->getValue();
    if (!NumberText::isInteger(text)) return;
    *member = NumberText::readUnsigned(text);
}

}  // namespace

void DecoderConfigDescriptor::populateAttributes() {
    readNumber(getField("streamType"), &streamType_);
    readNumber(getField("objectTypeIndication"), &objectTypeIndication_);
}

DecoderSpecificDescriptor::DecoderSpecificDescriptor() { setType("DecoderSpecificDescriptor"); }

// Widened to 64 bits before the multiplication; a payload of 5 bytes gives a field of 40 bits.
void DecoderSpecificDescriptor::addFields() { addBits("all", static_cast<int64_t>(getPayloadSize()) * 8); }
