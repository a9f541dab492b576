/*
 * Keeps a counted, NUL-terminated copy of a byte range in a heap array that it frees on
 * replacement or destruction.
 */
#include "framework/RawXml.h"

#include <cstring>

// A negative size counts as 0, and then the bytes pointer is never read.
RawXml::RawXml(const char* bytes, int size) : data_(nullptr), size_(size < 0 ? 0 : size) {
    data_ = new char[static_cast<unsigned>(size_) + 1];
    if (size_ > 0) std::memcpy(data_, bytes, static_cast<unsigned>(size_));
    data_[size_] = '\0';
}

RawXml::~RawXml() { delete[] data_; }

void RawXml::setData(char* data) {
    // Passing the held array back must not free it.
    if (data == data_) return;
    delete[] data_;
    data_ = data;
}
