// Reads bit fields most significant bit first, for taking apart the
// bitstreams an encoder wrote (the counterpart of BitWriter). A read past the
// end throws: a test that misreads a stream fails with a message instead of
// reading beyond it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "BitWriter.h"

namespace codec_test {

class BitReader {
public:
    // Reads from byte `byte` on; the data outlives the reader.
    explicit BitReader(const std::vector<uint8_t>& data, size_t byte = 0) : data_(data), pos_(8 * byte) {}
    BitReader(std::vector<uint8_t>&&, size_t = 0) = delete;

    uint32_t get(int bits)
    {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i) {
            v = (v << 1) | bitAt(pos_);
            ++pos_;
        }
        return v;
    }

    // Whether the next bits are these '0' and '1' characters (false where the
    // data ends first); reads nothing.
    bool nextBitsAre(const std::string& code) const
    {
        for (size_t i = 0; i < code.size(); ++i) {
            if (pos_ + i >= bitCount() || bitAt(pos_ + i) != static_cast<unsigned>(code[i] - '0')) {
                return false;
            }
        }
        return true;
    }

    // Copies the bits from here up to bit `end` to the writer.
    void copyTo(BitWriter& out, size_t end)
    {
        while (pos_ < end) {
            out.put(get(1), 1);
        }
    }

    size_t position() const { return pos_; }
    void seek(size_t bit) { pos_ = bit; }
    size_t bitCount() const { return 8 * data_.size(); }

private:
    unsigned bitAt(size_t bit) const
    {
        if (bit >= bitCount()) {
            throw std::runtime_error("read beyond the end of the bitstream");
        }
        return (data_[bit >> 3] >> (7 - (bit & 7))) & 1;
    }

    const std::vector<uint8_t>& data_;
    size_t pos_;
};

}  // namespace codec_test
