// Writes bit fields most significant bit first, for hand-made bitstreams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace codec_test {

class BitWriter {
public:
    BitWriter& put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            putBit((value >> i) & 1);
        }
        return *this;
    }

    // A string of '0' and '1' characters; other characters are skipped.
    BitWriter& bits(const std::string& text)
    {
        for (char c : text) {
            if (c == '0' || c == '1') {
                putBit(c == '1');
            }
        }
        return *this;
    }

    BitWriter& marker() { return put(1, 1); }

    // MPEG-4 stuffing: a 0 and ones up to the byte boundary (a whole 0x7F at one).
    BitWriter& stuffing()
    {
        putBit(0);
        while (count_ % 8) {
            putBit(1);
        }
        return *this;
    }

    // Zero bits up to the byte boundary.
    BitWriter& align()
    {
        while (count_ % 8) {
            putBit(0);
        }
        return *this;
    }

    BitWriter& bytes(const std::string& text)
    {
        for (unsigned char c : text) {
            put(c, 8);
        }
        return *this;
    }

    std::vector<uint8_t> data() const { return bytes_; }
    size_t bitCount() const { return count_; }

private:
    void putBit(bool bit)
    {
        if (count_ % 8 == 0) {
            bytes_.push_back(0);
        }
        if (bit) {
            bytes_.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
        }
        ++count_;
    }

    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

}  // namespace codec_test
