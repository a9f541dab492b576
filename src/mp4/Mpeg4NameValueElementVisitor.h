#ifndef ZEMB_MP4_MPEG4NAMEVALUEELEMENTVISITOR_H
#define ZEMB_MP4_MPEG4NAMEVALUEELEMENTVISITOR_H

#include <cstddef>
#include <cstdint>

#include "framework/NameValueElementVisitor.h"

// Decodes MP4 fields from a payload into the typed attribute elements: each
// visit reads the element's encoded form (big-endian) at the cursor, stores
// the value through the element's setter and counts the bits it consumed.
//
// The payload is bounded: bytes wanted beyond its end read as zero, so a
// field that starts inside the payload and runs past it decodes as if the
// payload went on with zeros, and nothing outside the buffer is touched.
//
// Bit fields are taken most significant bit first from a reservoir byte that
// keeps its unread bits between bit-field visits; byte visits start at the
// next whole byte and drop what is left in the reservoir.
class Mpeg4NameValueElementVisitor : public NameValueElementVisitor {
public:
    Mpeg4NameValueElementVisitor() = default;

    // Points the cursor at the first of `size` payload bytes.
    void setData(const unsigned char* data, size_t size);
    // The cursor (at most the end of the payload) and its distance from the
    // start, which may run past the end.
    const unsigned char* getData() const { return data_ + (position_ < size_ ? position_ : size_); }
    uint64_t getPosition() const { return position_; }
    void setBitsLeft(int32_t bitsLeft) { bitsLeft_ = bitsLeft; }
    int32_t getBitsLeft() const { return bitsLeft_; }
    // Bits decoded since construction; never reset.
    int64_t getBitsConsumed() const { return bitsConsumed_; }
    // Moves the cursor over n bytes that are counted as consumed without being
    // stored anywhere.
    void skipBytes(uint64_t n);

    void visitStringNameValueElement(NameValueElement& element) override;
    void visitInt16NameValueElement(Int16NameValueElement& element) override;
    void visitIntNameValueElement(IntNameValueElement& element) override;
    void visitLongNameValueElement(LongNameValueElement& element) override;
    void visitBoolNameValueElement(BoolNameValueElement& element) override;
    void visitFloat16NameValueElement(Float16NameValueElement& element) override;
    void visitFloatNameValueElement(FloatNameValueElement& element) override;
    void visitUnsignedInt8NameValueElement(UnsignedInt8NameValueElement& element) override;
    void visitUnsignedInt16NameValueElement(UnsignedInt16NameValueElement& element) override;
    void visitUnsignedInt24NameValueElement(UnsignedInt24NameValueElement& element) override;
    void visitUnsignedInt32NameValueElement(UnsignedInt32NameValueElement& element) override;
    void visitUnsignedInt64NameValueElement(UnsignedInt64NameValueElement& element) override;
    void visitUnsignedCharArrayNameValueElement(UnsignedCharArrayNameValueElement& element) override;
    void visitBitArrayNameValueElement(BitArrayNameValueElement& element) override;
    int32_t getConsumedBits() override;

private:
    // Reads n (at most 8) whole bytes as one big-endian number.
    uint64_t readWhole(int bytes);
    // Copies n bytes from the cursor, zeros past the payload; the cursor stays.
    void copyAhead(unsigned char* dest, uint64_t n) const;
    unsigned char byteAt(uint64_t index) const { return index < size_ ? data_[index] : 0; }
    uint64_t readBits(int64_t count);

    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    // May run past size_ once fields have run past the payload.
    uint64_t position_ = 0;
    int32_t bitsLeft_ = 0;
    uint8_t reservoir_ = 0;
    int64_t bitsConsumed_ = 0;
};

#endif
