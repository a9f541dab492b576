/*
 * Turns the bytes of a record into element values, moving one bit cursor, position_, forward
 * through record_. Except for texts, a visit calls require before it takes its bits with readBits,
 * which has no bounds check of its own. The bits are then converted and stored in the element.
 * Nothing marks where a field begins, so the visits must come in the order of the fields in the
 * record.
 */
#include "framework/ByteRecordNameValueElementVisitor.h"

#include <cstring>

#include "framework/TypedNameValueElements.h"
#include "framework/ZembException.h"

namespace {

// A two's complement field of the given width as a signed number.
int64_t signExtend(uint64_t value, std::size_t bits) {
    // Flipping the sign bit and subtracting it again maps the upper half of the range to
    // negatives. For 16 bits, 0xFFFE ^ 0x8000 is 0x7FFE, and less 0x8000 gives -2. The width must
    // be at least 1.
    const uint64_t sign = uint64_t{1} << (bits - 1);
    return static_cast<int64_t>((value ^ sign) - sign);
}

}  // namespace

void ByteRecordNameValueElementVisitor::setRecord(std::vector<uint8_t> record) {
    record_ = std::move(record);
    position_ = 0;
}

void ByteRecordNameValueElementVisitor::require(NameValueElement& element, std::size_t bits) const {
    // An exact fit passes. The cursor has not moved when this throws, so a shorter field can still
    // be read from the same place.
    if (bits <= getRemainingBits()) return;
    throw ExecutionException(ExceptionType::errorStop, ExecutionException::arrayBoundsError,
                             "ByteRecordNameValueElementVisitor: field " + element.getName() + " needs " +
                                 std::to_string(bits) + " bits, " + std::to_string(getRemainingBits()) + " left");
}

uint64_t ByteRecordNameValueElementVisitor::readBits(std::size_t bits) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < bits; ++i, ++position_) {
        const uint8_t byte = record_[position_ / 8];
        // The highest bit of a byte comes first: position 10 lies in byte 1 and is reached by a
        // shift of 7 - 2 = 5.
        value = (value << 1) | ((byte >> (7 - position_ % 8)) & 1u);
    }
    return value;
}

void ByteRecordNameValueElementVisitor::visitStringNameValueElement(NameValueElement& element) {
    std::string text;
    // A text needs no require: it ends where fewer than 8 bits are left, and at the end of the
    // record it is empty. The zero byte is consumed but not stored.
    while (getRemainingBits() >= 8) {
        const char c = static_cast<char>(readBits(8));
        if (c == '\0') break;
        text += c;
    }
    element.setValue(text);
}

void ByteRecordNameValueElementVisitor::visitInt16NameValueElement(Int16NameValueElement& element) {
    require(element, 16);
    element.set(static_cast<int16_t>(signExtend(readBits(16), 16)));
}

void ByteRecordNameValueElementVisitor::visitIntNameValueElement(IntNameValueElement& element) {
    require(element, 32);
    element.set(static_cast<int32_t>(signExtend(readBits(32), 32)));
}

void ByteRecordNameValueElementVisitor::visitLongNameValueElement(LongNameValueElement& element) {
    // A long takes 32 bits here, the same as an int.
    require(element, 32);
    element.set(static_cast<int32_t>(signExtend(readBits(32), 32)));
}

void ByteRecordNameValueElementVisitor::visitBoolNameValueElement(BoolNameValueElement& element) {
    require(element, 8);
    element.set(readBits(8) != 0);
}

void ByteRecordNameValueElementVisitor::visitFloat16NameValueElement(Float16NameValueElement& element) {
    require(element, 16);
    // 8.8 fixed point: 0x0180 is 384 / 256 = 1.5, and 0xFF80 is -128 / 256 = -0.5.
    element.set(static_cast<float>(signExtend(readBits(16), 16)) / 256.0f);
}

void ByteRecordNameValueElementVisitor::visitFloatNameValueElement(FloatNameValueElement& element) {
    const bool narrow = element.getByteSize() == 2;
    const std::size_t bits = narrow ? 16 : 32;
    require(element, bits);
    // The division is done in double, which holds every 32-bit integer exactly, so rounding
    // happens only in the cast to float. In 16.16, 0x00018000 is 98304 / 65536 = 1.5.
    const double scale = narrow ? 256.0 : 65536.0;
    element.set(static_cast<float>(static_cast<double>(signExtend(readBits(bits), bits)) / scale));
}

void ByteRecordNameValueElementVisitor::visitUnsignedInt8NameValueElement(UnsignedInt8NameValueElement& element) {
    require(element, 8);
    element.set(static_cast<uint8_t>(readBits(8)));
}

void ByteRecordNameValueElementVisitor::visitUnsignedInt16NameValueElement(UnsignedInt16NameValueElement& element) {
    require(element, 16);
    element.set(static_cast<uint16_t>(readBits(16)));
}

void ByteRecordNameValueElementVisitor::visitUnsignedInt24NameValueElement(UnsignedInt24NameValueElement& element) {
    require(element, 24);
    element.set(static_cast<uint32_t>(readBits(24)));
}

void ByteRecordNameValueElementVisitor::visitUnsignedInt32NameValueElement(UnsignedInt32NameValueElement& element) {
    require(element, 32);
    element.set(static_cast<uint32_t>(readBits(32)));
}

void ByteRecordNameValueElementVisitor::visitUnsignedInt64NameValueElement(UnsignedInt64NameValueElement& element) {
    require(element, 64);
    element.set(readBits(64));
}

void ByteRecordNameValueElementVisitor::visitUnsignedCharArrayNameValueElement(
    UnsignedCharArrayNameValueElement& element) {
    const std::size_t size = element.getSize();
    // Checked before the allocation, so a field that is too long leaves no array behind.
    require(element, size * 8);
    // One byte more, zero, so the array can also be read as a text.
    auto* data = new unsigned char[size + 1]();
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(readBits(8));
    element.setData(data);
    // This text stops at the first zero byte, while the array keeps all the bytes.
    element.setValue(std::string(reinterpret_cast<const char*>(data)));
}

void ByteRecordNameValueElementVisitor::visitBitArrayNameValueElement(BitArrayNameValueElement& element) {
    const int32_t count = element.getBitCount();
    // readBits returns at most 64 bits, and a negative count would turn into a huge size in the
    // casts below.
    if (count < 0 || count > 64) {
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::arrayBoundsError,
                                 "ByteRecordNameValueElementVisitor: field " + element.getName() +
                                     " has a bit count out of range: " + std::to_string(count));
    }
    require(element, static_cast<std::size_t>(count));
    const std::size_t start = position_;
    element.setBits(readBits(static_cast<std::size_t>(count)));
    // The bytes the field came from, the first holding its first bit.
    const std::size_t first = start / 8;
    // Rounded up to take in a partly used last byte: 5 bits from position 6 end at 11, so first is
    // 0, last is 2 and two bytes are copied. An empty field on a byte boundary copies none and
    // leaves just the extra zero byte.
    const std::size_t last = (position_ + 7) / 8;
    auto* raw = new unsigned char[last - first + 1]();
    if (last > first) std::memcpy(raw, record_.data() + first, last - first);
    element.setRawBytes(raw);
}
