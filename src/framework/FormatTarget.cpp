/*
 * Appends each chunk of formatter output to one string by its byte count, so no chunk needs a
 * terminator.
 */
#include "framework/FormatTarget.h"

namespace {
const std::size_t initialCapacity = 4096;
}

FormatTarget::FormatTarget() { buffer_.reserve(initialCapacity); }

FormatTarget::~FormatTarget() = default;

void FormatTarget::writeChars(const XMLByte* const toWrite, const XMLSize_t count, xercesc::XMLFormatter* const) {
    buffer_.append(reinterpret_cast<const char*>(toWrite), count);
}
