/*
 * Writes a parsed MP4 box tree as indented text, one line for a box followed by a line for each of
 * its fields. The walk is recursive and depth first: a box's own lines, then its child boxes, then
 * its descriptors in file order. A track box gets an extra line with the values gathered from its
 * track. Bytes that are not plain text come out as hex or escapes, so names and values from the
 * file cannot garble the output.
 */
#include "mp4/Mpeg4TreeDump.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <vector>

#include "framework/TypedNameValueElements.h"
#include "mp4/BaseDescriptor.h"
#include "mp4/Mpeg4Box.h"
#include "mp4/TrackAtom.h"
#include "tools/MemoryBuffer.h"

namespace {

const size_t maxHexBytes = 48;

// Shows at most 48 bytes and then the full count: 60 bytes give 48 hex pairs and "... (60 bytes)".
std::string hexBytes(const unsigned char* bytes, size_t count) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < count && i < maxHexBytes; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    if (count > maxHexBytes) text += "... (" + std::to_string(count) + " bytes)";
    return text;
}

// Text is a run of printable ASCII followed by nothing but zeros: "ab" with two zeros after it
// passes, "a", zero, "b" does not. An empty array or one of zeros alone passes too.
bool isText(const unsigned char* bytes, size_t count) {
    size_t end = 0;
    while (end < count && bytes[end] != 0) ++end;
    for (size_t i = 0; i < end; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
    }
    for (size_t i = end; i < count; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

std::string indent(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }

}  // namespace

void Mpeg4TreeDump::write(const Mpeg4Box& box, int depth) {
    // A box without a parent is the root: it gets no line, and its children stay at the depth it
    // was given.
    if (box.getParent() != nullptr) {
        writeBox(box, depth);
        ++depth;
    }
    for (const Mpeg4Box* child : box.getChildList()) write(*child, depth);
    std::vector<Mpeg4Box*> descriptors = box.getDescriptors("");
    // Sorted by offset to follow the file; the stable sort keeps descriptors with equal offsets in
    // the order they were returned.
    std::stable_sort(descriptors.begin(), descriptors.end(),
                     [](const Mpeg4Box* a, const Mpeg4Box* b) { return a->getOffset() < b->getOffset(); });
    for (const Mpeg4Box* descriptor : descriptors) write(*descriptor, depth);
}

void Mpeg4TreeDump::writeBox(const Mpeg4Box& box, int depth) {
    const uint64_t declared = box.getHeaderSize() + box.getPayloadSize();
    out_ << indent(depth) << printable(box.getType()) << " ";
    if (const auto* descriptor = dynamic_cast<const BaseDescriptor*>(&box)) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "0x%02x", descriptor->getTag());
        out_ << "tag " << tag;
    } else {
        out_ << box.getClassName();
    }
    out_ << " offset " << box.getOffset() << " size " << declared << " header " << box.getHeaderSize();
    const uint64_t read = box.getSize();
    // The bytes read are shown only where they differ from the declared size, as a box that was
    // passed over on purpose would differ anyway.
    if (read != declared && !box.isSkipped()) out_ << " read " << read;
    if (box.getSkippedBytes() != 0) out_ << " skipped " << box.getSkippedBytes();
    out_ << "\n";
    for (size_t i = 0; i < box.getFields().size(); ++i) {
        out_ << indent(depth + 1) << box.getFields()[i]->getName() << " = " << fieldText(box, i) << "\n";
    }
    writeTrack(box, depth + 1);
}

void Mpeg4TreeDump::writeTrack(const Mpeg4Box& box, int depth) {
    const auto* track = dynamic_cast<const TrackAtom*>(&box);
    if (track == nullptr) return;
    const MemoryBuffer* info = track->getDecoderSpecificInfo();
    // std::hex stays set on the stream, so std::dec must follow the two hex values or later
    // numbers, in this line and the next boxes, would come out in hex.
    out_ << indent(depth) << "[track] handlerType " << printable(track->getHandlerType()) << " trackId "
         << track->getTrackId() << " language " << printable(track->getLanguage()) << " width "
         << track->getWidth() << " height " << track->getHeight() << " timeScale " << track->getTimeScale()
         << " duration " << track->getDuration() << " frameRate " << track->getFrameRate()
         << " objectTypeIndication 0x" << std::hex << track->getObjectTypeIndication() << " audioFormatTag 0x"
         << track->getAudioFormatTag() << std::dec << " avgBitrate " << track->getAvgBitrate()
         << " decoderSpecificInfo " << (info == nullptr ? 0 : info->getLength()) << " bytes\n";
}

std::string Mpeg4TreeDump::fieldText(const Mpeg4Box& box, size_t index) {
    // Fields are decoded in order, so one at or past the next index has no value yet; this check
    // comes before its data is touched.
    if (static_cast<int32_t>(index) >= box.getNextFieldIndex()) return "(not decoded)";
    NameValueElement* field = box.getFields()[index].get();
    if (auto* bytes = dynamic_cast<UnsignedCharArrayNameValueElement*>(field)) {
        if (bytes->getData() == nullptr) return "";
        if (isText(bytes->getData(), bytes->getSize())) return "\"" + field->getValue() + "\"";
        return hexBytes(bytes->getData(), bytes->getSize());
    }
    if (auto* bits = dynamic_cast<BitArrayNameValueElement*>(field)) {
        // Arrays of up to 64 bits fall through to the field's own text; longer ones are shown as
        // bytes, 128 bits as 16.
        if (bits->getBitCount() > 64 && bits->getRawBytes() != nullptr) {
            return hexBytes(bits->getRawBytes(), static_cast<size_t>(bits->getBitCount()) / 8);
        }
    }
    return field->getValue();
}

// Escapes the backslash as well, so an escape in the output cannot be confused with the same
// characters in the file: byte 0xA9 gives \xa9, a backslash gives \x5c. The loop takes unsigned
// chars, as a negative value would print more than two digits and be cut off by the buffer.
std::string Mpeg4TreeDump::printable(const std::string& text) {
    std::string shown;
    char escaped[5];
    for (unsigned char c : text) {
        if (c >= 0x20 && c <= 0x7E && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    return shown;
}
