#ifndef ZEMB_FRAMEWORK_STRINGSTREAMNAMEVALUEELEMENTVISITOR_H
#define ZEMB_FRAMEWORK_STRINGSTREAMNAMEVALUEELEMENTVISITOR_H

#include <iosfwd>

#include "framework/NameValueElementVisitor.h"

// Writes elements to a text stream as values each followed by one blank, or
// reads them back in the same order. Words and numbers are read as a stream
// extracts them, so a text holding a blank does not come back whole. When the
// stream holds nothing more, a word reads as the empty text and a number as
// what the failed extraction leaves (0).
class StringStreamNameValueElementVisitor : public NameValueElementVisitor {
public:
    // False (the default) writes to the stream, true reads from it.
    void setReading(bool reading) { reading_ = reading; }
    bool isReading() const { return reading_; }
    // Not owned; must be set before the first visit.
    void setStream(std::iostream* stream) { stream_ = stream; }
    std::iostream* getStream() const { return stream_; }

    void visitStringNameValueElement(NameValueElement& element) override;
    void visitInt16NameValueElement(Int16NameValueElement& element) override;
    void visitIntNameValueElement(IntNameValueElement& element) override;
    void visitLongNameValueElement(LongNameValueElement& element) override;
    void visitBoolNameValueElement(BoolNameValueElement& element) override;
    // Written in the stream's default form: at most six significant digits.
    void visitFloat16NameValueElement(Float16NameValueElement& element) override;
    void visitFloatNameValueElement(FloatNameValueElement& element) override;
    // One raw character, not digits.
    void visitUnsignedInt8NameValueElement(UnsignedInt8NameValueElement& element) override;
    void visitUnsignedInt16NameValueElement(UnsignedInt16NameValueElement& element) override;
    void visitUnsignedInt24NameValueElement(UnsignedInt24NameValueElement& element) override;
    void visitUnsignedInt32NameValueElement(UnsignedInt32NameValueElement& element) override;
    // Eight raw characters, lowest byte first.
    void visitUnsignedInt64NameValueElement(UnsignedInt64NameValueElement& element) override;
    // The raw bytes. Reading skips white space and takes every character up
    // to the next blank or the end of the stream.
    void visitUnsignedCharArrayNameValueElement(UnsignedCharArrayNameValueElement& element) override;
    // Not supported: fails with "visitorMethodNotImplemented".
    void visitBitArrayNameValueElement(BitArrayNameValueElement& element) override;

private:
    std::iostream& stream();

    bool reading_ = false;
    std::iostream* stream_ = nullptr;
};

#endif
