#ifndef ZEMB_FRAMEWORK_TYPEDNAMEVALUEELEMENTS_H
#define ZEMB_FRAMEWORK_TYPEDNAMEVALUEELEMENTS_H

#include <cstdint>
#include <memory>
#include <string>

#include "framework/NameValueElement.h"

// The typed attribute elements. Each keeps a value of its own type and, on
// `set`, writes the value's text into its "value" sub-element; `setValue`
// changes the text alone. Until the first `set` the text is "VALUE NOT SET"
// and the typed value is zero.

class BoolNameValueElement : public StringNameValueElement {
public:
    BoolNameValueElement();
    BoolNameValueElement(const std::string& name, bool value);
    void set(bool value);
    bool get() const { return value_; }
    void accept(NameValueElementVisitor& visitor) override;

private:
    bool value_ = false;
};

class Int16NameValueElement : public StringNameValueElement {
public:
    explicit Int16NameValueElement(const std::string& name);
    void set(int16_t value);
    int16_t get() const { return value_; }
    void accept(NameValueElementVisitor& visitor) override;

private:
    int16_t value_ = 0;
};

class IntNameValueElement : public StringNameValueElement {
public:
    IntNameValueElement();
    explicit IntNameValueElement(const std::string& name);
    IntNameValueElement(const std::string& name, int32_t value);
    void set(int32_t value);
    int32_t get() const { return value_; }
    void accept(NameValueElementVisitor& visitor) override;

private:
    int32_t value_ = 0;
};

// A "long" is 32 bits wide, as on the platform the stored texts come from.
class LongNameValueElement : public StringNameValueElement {
public:
    LongNameValueElement();
    LongNameValueElement(const std::string& name, int32_t value);
    void set(int32_t value);
    int32_t get() const { return value_; }
    void accept(NameValueElementVisitor& visitor) override;

private:
    int32_t value_ = 0;
};

// In MP4 data a 16-bit 8.8 fixed-point field.
class Float16NameValueElement : public StringNameValueElement {
public:
    explicit Float16NameValueElement(const std::string& name);
    void set(float value);
    float get() const { return value_; }
    void accept(NameValueElementVisitor& visitor) override;

private:
    float value_ = 0.0f;
};

class FloatNameValueElement : public StringNameValueElement {
public:
    FloatNameValueElement();
    explicit FloatNameValueElement(const std::string& name);
    FloatNameValueElement(const std::string& name, float value);
    void set(float value);
    float get() const { return value_; }
    // The field's width in MP4 data: 4 for 16.16, 2 for 8.8 fixed point.
    void setByteSize(int32_t byteSize) { byteSize_ = byteSize; }
    int32_t getByteSize() const { return byteSize_; }
    void accept(NameValueElementVisitor& visitor) override;

private:
    float value_ = 0.0f;
    int32_t byteSize_ = 4;
};

class UnsignedInt8NameValueElement : public StringNameValueElement {
public:
    UnsignedInt8NameValueElement();
    explicit UnsignedInt8NameValueElement(const std::string& name);
    void set(uint8_t value);
    uint8_t get() const { return value_; }
    void accept(NameValueElementVisitor& visitor) override;
    // "==" compares the stored bytes; `other` must be of this class.
    bool compare(NameValueElement& other, const std::string& op) override;

private:
    uint8_t value_ = 0;
};

class UnsignedInt16NameValueElement : public StringNameValueElement {
public:
    explicit UnsignedInt16NameValueElement(const std::string& name);
    void set(uint16_t value);
    uint16_t get() const { return value_; }
    void accept(NameValueElementVisitor& visitor) override;

private:
    uint16_t value_ = 0;
};

class UnsignedInt32NameValueElement : public StringNameValueElement {
public:
    UnsignedInt32NameValueElement();
    explicit UnsignedInt32NameValueElement(const std::string& name);
    UnsignedInt32NameValueElement(const std::string& name, uint32_t value);
    void set(uint32_t value);
    uint32_t get() const { return value_; }
    void accept(NameValueElementVisitor& visitor) override;

private:
    uint32_t value_ = 0;
};

// A 24-bit field held in 32 bits.
class UnsignedInt24NameValueElement : public UnsignedInt32NameValueElement {
public:
    UnsignedInt24NameValueElement();
    explicit UnsignedInt24NameValueElement(const std::string& name);
    void accept(NameValueElementVisitor& visitor) override;
    // "==" compares the numbers; `other` must be a 24- or 32-bit element.
    bool compare(NameValueElement& other, const std::string& op) override;
};

class UnsignedInt64NameValueElement : public StringNameValueElement {
public:
    explicit UnsignedInt64NameValueElement(const std::string& name);
    void set(uint64_t value);
    uint64_t get() const { return value_; }
    void accept(NameValueElementVisitor& visitor) override;

private:
    uint64_t value_ = 0;
};

// An owned byte array; the array operations leave the text alone.
class UnsignedCharArrayNameValueElement : public StringNameValueElement {
public:
    explicit UnsignedCharArrayNameValueElement(const std::string& name);
    UnsignedCharArrayNameValueElement(const std::string& name, unsigned char* data);
    ~UnsignedCharArrayNameValueElement() override;
    void setSize(uint32_t size) { size_ = size; }
    uint32_t getSize() const { return size_; }
    // Takes ownership of the array (allocated with new[]); releases the old one.
    void setData(unsigned char* data);
    unsigned char* getData() const { return data_; }
    void accept(NameValueElementVisitor& visitor) override;

private:
    unsigned char* data_ = nullptr;
    uint32_t size_ = 0;
};

// A bit field of up to 64 bits, with the raw bytes it came from.
class BitArrayNameValueElement : public StringNameValueElement {
public:
    explicit BitArrayNameValueElement(const std::string& name);
    ~BitArrayNameValueElement() override;
    void setBits(uint64_t bits);
    uint64_t getBits() const { return bits_; }
    void setBitCount(int32_t count) { bitCount_ = count; }
    int32_t getBitCount() const { return bitCount_; }
    // Takes ownership of the array (allocated with new[]); releases the old one.
    void setRawBytes(unsigned char* bytes);
    unsigned char* getRawBytes() const { return rawBytes_; }
    void accept(NameValueElementVisitor& visitor) override;

private:
    int32_t bitCount_ = 0;
    uint64_t bits_ = 0;
    unsigned char* rawBytes_ = nullptr;
};

#endif
