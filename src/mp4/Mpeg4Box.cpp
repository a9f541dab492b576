/*
 * Does the work that boxes of all kinds share: holding typed fields and nested boxes, decoding the
 * fields, looking them up and measuring the result. The add methods append fields, parseFields
 * lets each one accept the decoder in list order, and getField and getUnsigned then find them by
 * name. The decoder's bit position is shared state: getSize, getRemainingBytes, fitEntryCount and
 * validateParse all work from it. The payload size has to be set before parseFields runs, since
 * with a size of 0 no field is decoded.
 */
#include "mp4/Mpeg4Box.h"

#include <iostream>

#include "framework/TypedNameValueElements.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4Exception.h"

// The stream is held as a plain pointer and not deleted here, so one given to setLogStream has to
// outlive the box's use of it.
Mpeg4Box::Mpeg4Box() : log_(&std::cout) {}

// Defined here rather than in the header, where NameValueElement is only declared: destroying the
// owned fields needs the complete type.
Mpeg4Box::~Mpeg4Box() = default;

void Mpeg4Box::print(std::ostream& out, int indent) {
    const int64_t limit = static_cast<int64_t>(payloadSize_) * 8;
    int64_t total = 0;
    for (size_t i = 0; i < fields_.size(); ++i) {
        // A field appended since the last decoding pass has no recorded width yet and counts as 0
        // bits.
        const int32_t width = i < fieldWidths_.size() ? fieldWidths_[i] : 0;
        out << std::string(static_cast<size_t>(indent) * 2, ' ');
        total += width;
        out << className_ << "." << fields_[i]->getName();
        if (total > limit) {
            out << "Skipped, no data";
        } else {
            out << " " << fields_[i]->getValue() << " bits: " << width;
        }
        out << "\n";
    }
    if (skippedBytes_ != 0) out << "Bytes skipped: " << skippedBytes_ << "\n";
}

void Mpeg4Box::addFields() {}

uint64_t Mpeg4Box::getSize() const {
    // Field bytes are whole bytes: 12 decoded bits count as 1. The sizes of nested boxes come from
    // their own getSize, so the sum runs down the whole subtree.
    uint64_t size = headerSize_ + getFieldBytes() + skippedBytes_;
    for (const auto& entry : childMap_) size += entry.second->getSize();
    for (const auto& entry : descriptorMap_) size += entry.second->getSize();
    return size;
}

// Only reports: a mismatch is logged and reading goes on. The nested sizes are added up again just
// for the message, to show which part of the total they make up.
void Mpeg4Box::validateParse() {
    const uint64_t expected = payloadSize_ + headerSize_;
    const uint64_t actual = getSize();
    if (actual == expected) return;
    uint64_t contained = 0;
    if (hasChildren_) {
        for (const auto& entry : childMap_) contained += entry.second->getSize();
    }
    if (hasDescriptors_) {
        for (const auto& entry : descriptorMap_) contained += entry.second->getSize();
    }
    std::ostream& out = *log_;
    out << "FullAtom::validateParse() " << type_ << " read : " << actual << " header: " << headerSize_
        << " fields: " << getBitsConsumed() / 8 << "/" << getBitsConsumed() % 8;
    if (contained > 0) out << " children: " << contained;
    out << " expected : " << expected << "\n\n";
}

void Mpeg4Box::parse(const unsigned char* payload, size_t size, ElementParser*) { parseHeader(payload, size); }

void Mpeg4Box::populateAttributes() {}

void Mpeg4Box::write(std::ostream& out, Mpeg4AtomFactory& writer) {
    unsigned char size[4];
    writer.putUInt32BE(static_cast<uint32_t>(getSize()), size);
    out.write(reinterpret_cast<const char*>(size), 4);
    out << type_.substr(0, 4);
    // Goes through childList_ because childMap_ is sorted by type and would lose the file order.
    // Descriptors are not written.
    for (Mpeg4Box* child : childList_) child->write(out, writer);
}

void Mpeg4Box::parseHeader(const unsigned char*, size_t) {}

// A field that starts inside the payload is decoded whole, even where it runs
// past the end (the decoder reads zeros there); fields that start at or after
// the end stay undecoded and keep the value they were made with.
void Mpeg4Box::parseFields() {
    // The limit is in bits, like the decoder's position. With a 6-byte payload the limit is 48: of
    // three 32-bit fields the first starts at 0 and the second at 32, so both are decoded, while
    // the third would start at 64 and is left alone.
    const int64_t limit = static_cast<int64_t>(payloadSize_) * 8;
    for (size_t i = static_cast<size_t>(nextFieldIndex_); i < fields_.size(); ++i) {
        if (decoder_.getBitsConsumed() < limit) {
            const int64_t before = decoder_.getBitsConsumed();
            fields_[i]->accept(decoder_);
            fieldWidths_.push_back(static_cast<int32_t>(decoder_.getBitsConsumed() - before));
            // Advances for decoded fields only. The next pass, after addFields has appended more,
            // resumes from here, and getUnsigned uses the index to tell a decoded value from an
            // initial one.
            ++nextFieldIndex_;
        } else {
            fieldWidths_.push_back(0);
        }
    }
}

NameValueElement* Mpeg4Box::getField(const std::string& name) const {
    for (const auto& field : fields_) {
        if (field->getName() == name) return field.get();
    }
    return nullptr;
}

// The first field of that name decides, even if a later one has the same name. A result of 0 can
// therefore mean a decoded zero, a missing or undecoded field, or a field of a kind not tested
// below; use getField where the difference matters.
uint64_t Mpeg4Box::getUnsigned(const std::string& name) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
        NameValueElement* field = fields_[i].get();
        if (field->getName() != name) continue;
        if (static_cast<int32_t>(i) >= nextFieldIndex_) return 0;
        if (auto* u8 = dynamic_cast<UnsignedInt8NameValueElement*>(field)) return u8->get();
        if (auto* u16 = dynamic_cast<UnsignedInt16NameValueElement*>(field)) return u16->get();
        if (auto* u32 = dynamic_cast<UnsignedInt32NameValueElement*>(field)) return u32->get();
        if (auto* u64 = dynamic_cast<UnsignedInt64NameValueElement*>(field)) return u64->get();
        if (auto* bits = dynamic_cast<BitArrayNameValueElement*>(field)) return bits->getBits();
        return 0;
    }
    return 0;
}

Mpeg4Box* Mpeg4Box::getChild(const std::string& type) const {
    // If several children share the type, find may return any one of them; getChildren returns
    // them all, in the order they were added.
    auto found = childMap_.find(type);
    return found == childMap_.end() ? nullptr : found->second.get();
}

Mpeg4Box::BoxList Mpeg4Box::getChildren(const std::string& type) const {
    BoxList boxes;
    if (type.empty()) {
        for (const auto& entry : childMap_) boxes.push_back(entry.second.get());
        return boxes;
    }
    auto range = childMap_.equal_range(type);
    for (auto it = range.first; it != range.second; ++it) boxes.push_back(it->second.get());
    return boxes;
}

// Tests each box before going into its subtree, and finishes that subtree before the next sibling.
// Siblings come in order of their type text, not file order, so with several matches the result
// need not be the first in the file.
Mpeg4Box* Mpeg4Box::findAtom(const std::string& type) const {
    for (const auto* map : {&childMap_, &descriptorMap_}) {
        for (const auto& entry : *map) {
            if (entry.second->getType() == type) return entry.second.get();
            if (Mpeg4Box* found = entry.second->findAtom(type)) return found;
        }
    }
    return nullptr;
}

Mpeg4Box* Mpeg4Box::getDescriptor(const std::string& type) const {
    auto found = descriptorMap_.find(type);
    return found == descriptorMap_.end() ? nullptr : found->second.get();
}

Mpeg4Box::BoxList Mpeg4Box::getDescriptors(const std::string& type) const {
    BoxList boxes;
    if (type.empty()) {
        for (const auto& entry : descriptorMap_) boxes.push_back(entry.second.get());
        return boxes;
    }
    auto range = descriptorMap_.equal_range(type);
    for (auto it = range.first; it != range.second; ++it) boxes.push_back(it->second.get());
    return boxes;
}

Mpeg4Box* Mpeg4Box::addChild(std::unique_ptr<Mpeg4Box> box) {
    Mpeg4Box* added = box.get();
    // The type is copied before the box is moved into the map. It becomes the lookup key, so it
    // must be set before this call; a later setType would leave the box filed under its old type.
    const std::string type = added->getType();
    childMap_.emplace(type, std::move(box));
    // The map owns the box; this list only remembers the order of arrival.
    childList_.push_back(added);
    return added;
}

Mpeg4Box* Mpeg4Box::addDescriptor(std::unique_ptr<Mpeg4Box> box) {
    Mpeg4Box* added = box.get();
    const std::string type = added->getType();
    descriptorMap_.emplace(type, std::move(box));
    return added;
}

void Mpeg4Box::addUInt8(const std::string& name) { addField(std::make_unique<UnsignedInt8NameValueElement>(name)); }

void Mpeg4Box::addUInt16(const std::string& name) { addField(std::make_unique<UnsignedInt16NameValueElement>(name)); }

void Mpeg4Box::addUInt24(const std::string& name) { addField(std::make_unique<UnsignedInt24NameValueElement>(name)); }

void Mpeg4Box::addUInt32(const std::string& name) { addField(std::make_unique<UnsignedInt32NameValueElement>(name)); }

void Mpeg4Box::addUInt64(const std::string& name) { addField(std::make_unique<UnsignedInt64NameValueElement>(name)); }

void Mpeg4Box::addInt16(const std::string& name) { addField(std::make_unique<Int16NameValueElement>(name)); }

void Mpeg4Box::addInt32(const std::string& name) { addField(std::make_unique<IntNameValueElement>(name)); }

void Mpeg4Box::addFloat16(const std::string& name) { addField(std::make_unique<Float16NameValueElement>(name)); }

void Mpeg4Box::addFixed(const std::string& name, int32_t byteSize) {
    auto element = std::make_unique<FloatNameValueElement>(name);
    element->setByteSize(byteSize);
    addField(std::move(element));
}

// The decoder gives the element its buffer of size + 1 bytes when it reads it.
UnsignedCharArrayNameValueElement* Mpeg4Box::addBytes(const std::string& name, uint64_t size) {
    auto element = std::make_unique<UnsignedCharArrayNameValueElement>(name);
    element->setSize(static_cast<uint32_t>(size));
    return addField(std::move(element));
}

BitArrayNameValueElement* Mpeg4Box::addBits(const std::string& name, int64_t bitCount) {
    auto element = std::make_unique<BitArrayNameValueElement>(name);
    // The count is capped because the element receives it as a 32-bit signed number.
    element->setBitCount(bitCount > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bitCount));
    return addField(std::move(element));
}

uint64_t Mpeg4Box::getRemainingBytes() const {
    const uint64_t used = getFieldBytes();
    // The last field may run past the payload, so used can be the larger; a plain unsigned
    // subtraction would then wrap to a huge number.
    return used < payloadSize_ ? payloadSize_ - used : 0;
}

uint64_t Mpeg4Box::fitEntryCount(uint64_t count, uint64_t entryBytes, const std::string& what) const {
    const uint64_t remaining = getRemainingBytes();
    // Divides instead of multiplying, so that a huge count taken from the file cannot overflow.
    // The test for 0 comes first to keep the division valid.
    if (entryBytes == 0 || count <= remaining / entryBytes) return count;
    // A size a few bytes short: the rest of the last entry follows the box.
    const uint64_t held = (remaining + trailingBytes_) / entryBytes;
    // With 30 bytes remaining, 3 trailing and entries of 8 bytes, 3 fit the payload and held is 33
    // / 8 = 4. A count of 4 is accepted and logged as running 2 bytes over; a count of 5 is cut to
    // 4 when reading damage and throws otherwise.
    if (count <= held) {
        getLogStream() << className_ << "::parseHeader() " << what << " " << count << " of " << entryBytes
                       << " bytes each runs " << count * entryBytes - remaining << " bytes past the end of "
                       << describe() << "; its size is taken to be short by those bytes\n";
        return count;
    }
    const std::string overrun = className_ + "::parseHeader() " + what + " " + std::to_string(count) + " of " +
                                std::to_string(entryBytes) + " bytes each exceeds the " + std::to_string(remaining) +
                                " bytes left in " + describe();
    // A count off by a bit or by one, as ffmpeg reads it: the entries
    // there are, which the other tables are then checked against.
    if (readsDamage_) {
        getLogStream() << overrun << "; the " << held << " entries it holds are read\n";
        return held;
    }
    throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4DataAlignmentError, overrun);
}

std::string Mpeg4Box::describe() const {
    return "\"" + readableType(type_) + "\" at offset " + std::to_string(offset_);
}

std::string Mpeg4Box::readableType(const std::string& type) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : type) {
        // Plain char may be signed, and a negative value would give a wrong digit index. The byte
        // 0xA9 gives digits A and 9, so it is written as \xA9. Backslash and quote are escaped
        // too, which keeps the text unambiguous inside the quotes that describe puts around it.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
            text += c;
        } else {
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0xF];
        }
    }
    return text;
}
