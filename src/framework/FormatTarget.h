#ifndef ZEMB_FRAMEWORK_FORMATTARGET_H
#define ZEMB_FRAMEWORK_FORMATTARGET_H

#include <string>

#include <xercesc/framework/XMLFormatter.hpp>

// Collects the XML formatter's output bytes in memory for one write.
class FormatTarget : public xercesc::XMLFormatTarget {
public:
    FormatTarget();
    ~FormatTarget() override;

    void writeChars(const XMLByte* const toWrite, const XMLSize_t count, xercesc::XMLFormatter* const formatter) override;

    // The collected bytes; not terminated by a NUL.
    const char* getRawBuffer() const { return buffer_.data(); }
    int getLength() const { return static_cast<int>(buffer_.size()); }
    // Cuts the collected text (or pads it with NULs) to the given length.
    void setLength(int length) { buffer_.resize(length < 0 ? 0 : static_cast<std::size_t>(length)); }

private:
    std::string buffer_;
};

#endif
