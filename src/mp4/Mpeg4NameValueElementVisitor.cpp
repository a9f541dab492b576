/*
 * Turns payload bytes into element values, with one cursor shared by two ways of reading.
 * Whole-byte numbers go through readWhole, which first drops unread reservoir bits; bit fields go
 * through readBits, which leaves its remainder for the next bit field. Raw copies come from
 * copyAhead, which does not move the cursor, so its callers advance it afterwards. Until setData
 * supplies a payload, fields decode as zeros.
 */
#include "mp4/Mpeg4NameValueElementVisitor.h"

#include <cstring>
#include <limits>

#include "framework/TypedNameValueElements.h"

// The reservoir and the consumed count carry over: bits left from the previous payload start the
// next bit field unless setBitsLeft(0) or a byte read comes first.
void Mpeg4NameValueElementVisitor::setData(const unsigned char* data, size_t size) {
    data_ = data;
    size_ = data == nullptr ? 0 : size;
    position_ = 0;
}

// Dropped reservoir bits are not counted: a 3-bit field and then skipBytes(1) leave the position
// at 2 but the count at 11.
void Mpeg4NameValueElementVisitor::skipBytes(uint64_t n) {
    bitsLeft_ = 0;
    position_ += n;
    bitsConsumed_ += static_cast<int64_t>(n) * 8;
}

int32_t Mpeg4NameValueElementVisitor::getConsumedBits() {
    // Saturates instead of wrapping negative; 256 MiB of decoded fields already reach the limit.
    if (bitsConsumed_ > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(bitsConsumed_);
}

uint64_t Mpeg4NameValueElementVisitor::readWhole(int bytes) {
    bitsLeft_ = 0;
    uint64_t value = 0;
    // Bytes 01 02 give 258; if the payload ends after the 01, the result is 256.
    for (int i = 0; i < bytes; ++i) value = (value << 8) | byteAt(position_ + i);
    position_ += bytes;
    bitsConsumed_ += bytes * 8;
    return value;
}

void Mpeg4NameValueElementVisitor::copyAhead(unsigned char* dest, uint64_t n) const {
    // The cursor may lie past the end, where the unsigned subtraction would wrap to a huge length.
    uint64_t inside = position_ < size_ ? size_ - position_ : 0;
    if (inside > n) inside = n;
    if (inside > 0) std::memcpy(dest, data_ + position_, inside);
    if (n > inside) std::memset(dest + inside, 0, n - inside);
}

void Mpeg4NameValueElementVisitor::visitStringNameValueElement(NameValueElement&) {}

void Mpeg4NameValueElementVisitor::visitInt16NameValueElement(Int16NameValueElement& element) {
    // FF FE is read as 65534 and narrowed to -2.
    element.set(static_cast<int16_t>(static_cast<uint16_t>(readWhole(2))));
}

void Mpeg4NameValueElementVisitor::visitIntNameValueElement(IntNameValueElement& element) {
    element.set(static_cast<int32_t>(static_cast<uint32_t>(readWhole(4))));
}

// No box has fields of the two classes below; they are passed over.
void Mpeg4NameValueElementVisitor::visitLongNameValueElement(LongNameValueElement&) { readWhole(4); }

void Mpeg4NameValueElementVisitor::visitBoolNameValueElement(BoolNameValueElement&) { readWhole(1); }

// 8.8 fixed point with an unsigned integer part: FF 00 is 255.0, not -1.0.
void Mpeg4NameValueElementVisitor::visitFloat16NameValueElement(Float16NameValueElement& element) {
    const uint64_t raw = readWhole(2);
    element.set(static_cast<float>(raw >> 8) + static_cast<float>(raw & 0xFF) / 256.0f);
}

void Mpeg4NameValueElementVisitor::visitFloatNameValueElement(FloatNameValueElement& element) {
    // The element's size picks the format: two bytes are 8.8 fixed point, any other size is read
    // as four bytes of 16.16, so 00 01 80 00 is 1.5.
    if (element.getByteSize() == 2) {
        const uint64_t raw = readWhole(2);
        element.set(static_cast<float>(raw >> 8) + static_cast<float>(raw & 0xFF) / 256.0f);
        return;
    }
    const uint64_t raw = readWhole(4);
    element.set(static_cast<float>(raw >> 16) + static_cast<float>(raw & 0xFFFF) / 65536.0f);
}

void Mpeg4NameValueElementVisitor::visitUnsignedInt8NameValueElement(UnsignedInt8NameValueElement& element) {
    element.set(static_cast<uint8_t>(readWhole(1)));
}

void Mpeg4NameValueElementVisitor::visitUnsignedInt16NameValueElement(UnsignedInt16NameValueElement& element) {
    element.set(static_cast<uint16_t>(readWhole(2)));
}

void Mpeg4NameValueElementVisitor::visitUnsignedInt24NameValueElement(UnsignedInt24NameValueElement& element) {
    element.set(static_cast<uint32_t>(readWhole(3)));
}

void Mpeg4NameValueElementVisitor::visitUnsignedInt32NameValueElement(UnsignedInt32NameValueElement& element) {
    element.set(static_cast<uint32_t>(readWhole(4)));
}

void Mpeg4NameValueElementVisitor::visitUnsignedInt64NameValueElement(UnsignedInt64NameValueElement& element) {
    element.set(readWhole(8));
}

// The bytes land in a buffer of size + 1 with a zero after them, so the
// element's text is the bytes up to the first zero byte.
void Mpeg4NameValueElementVisitor::visitUnsignedCharArrayNameValueElement(
    UnsignedCharArrayNameValueElement& element) {
    const uint32_t size = element.getSize();
    unsigned char* buffer = new unsigned char[static_cast<size_t>(size) + 1];
    bitsLeft_ = 0;
    copyAhead(buffer, size);
    buffer[size] = 0;
    element.setData(buffer);
    element.setValue(std::string(reinterpret_cast<const char*>(buffer)));
    // Advances by the declared size even when the payload ended earlier, so later fields read as
    // zeros.
    position_ += size;
    bitsConsumed_ += static_cast<int64_t>(size) * 8;
}

// Only the last 64 bits of a longer field make its value, so whole bytes
// before them are stepped over rather than read bit by bit.
uint64_t Mpeg4NameValueElementVisitor::readBits(int64_t count) {
    uint64_t value = 0;
    // For 80 bits with 3 in the reservoir, 16 are surplus: 3 come from the reservoir, 8 as a
    // skipped byte, and the last 5 are shifted out of the top of value by the loop.
    int64_t discard = count > 64 ? count - 64 : 0;
    const int64_t fromReservoir = discard < bitsLeft_ ? discard : bitsLeft_;
    bitsLeft_ -= static_cast<int32_t>(fromReservoir);
    discard -= fromReservoir;
    count -= fromReservoir;
    // Surplus remains here only if the reservoir was emptied, so jumping whole bytes cannot skip
    // past unread bits.
    if (discard >= 8) {
        const int64_t wholeBytes = discard / 8;
        position_ += static_cast<uint64_t>(wholeBytes);
        count -= wholeBytes * 8;
    }
    for (; count > 0; --count) {
        if (bitsLeft_ == 0) {
            reservoir_ = byteAt(position_);
            ++position_;
            bitsLeft_ = 8;
        }
        --bitsLeft_;
        value = (value << 1) | ((reservoir_ >> bitsLeft_) & 1u);
    }
    return value;
}

void Mpeg4NameValueElementVisitor::visitBitArrayNameValueElement(BitArrayNameValueElement& element) {
    const int32_t count = element.getBitCount();
    // A negative count consumes nothing and sets no raw bytes.
    if (count < 0) {
        element.setBits(0);
        return;
    }
    const uint64_t rawSize = static_cast<uint64_t>(count) / 8 + 2;
    unsigned char* raw = new unsigned char[rawSize];
    // Must precede readBits, which moves the cursor; the copy starts at the first byte not yet
    // loaded into the reservoir.
    copyAhead(raw, rawSize);
    element.setRawBytes(raw);
    element.setBits(count == 0 ? 0 : readBits(count));
    bitsConsumed_ += count;
}
