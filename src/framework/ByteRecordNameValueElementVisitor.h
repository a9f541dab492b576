#ifndef ZEMB_FRAMEWORK_BYTERECORDNAMEVALUEELEMENTVISITOR_H
#define ZEMB_FRAMEWORK_BYTERECORDNAMEVALUEELEMENTVISITOR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/NameValueElementVisitor.h"

// Decodes elements from a record of bytes, one after the other, the way the
// field parser reads a record: integers big-endian and at any bit position,
// each element taking the width of its type (8, 16, 24, 32 or 64 bits; a bit
// array its bit count; a byte array its size in bytes; a text the bytes up to
// and including a zero byte, or to the end of the record). Booleans are one
// byte; floats are signed fixed point (16.16, or 8.8 for Float16 and for a
// float of byte size 2).
//
// A field that runs past the end of the record is not decoded: the visit
// raises ExecutionException "arrayBoundsError" and consumes nothing.
class ByteRecordNameValueElementVisitor : public NameValueElementVisitor {
public:
    ByteRecordNameValueElementVisitor() = default;
    explicit ByteRecordNameValueElementVisitor(std::vector<uint8_t> record) : record_(std::move(record)) {}

    // Starts over on a new record.
    void setRecord(std::vector<uint8_t> record);
    int32_t getConsumedBits() override { return static_cast<int32_t>(position_); }
    std::size_t getRemainingBits() const { return record_.size() * 8 - position_; }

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

private:
    // Checks that the element's bits are there before anything is read.
    void require(NameValueElement& element, std::size_t bits) const;
    uint64_t readBits(std::size_t bits);

    std::vector<uint8_t> record_;
    std::size_t position_ = 0;  // in bits
};

#endif
