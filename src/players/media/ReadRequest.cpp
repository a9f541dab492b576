/*
 * Translates request types between codes and names through one table, and copies requests.
 */
#include "players/media/ReadRequest.h"

namespace {

// A name's index is its code, so the order must follow ReadRequestType: index 3 is
// AVI_VIDEO_CHUNK.
const char* const kTypeNames[] = {"MEMORY_BUFFER",     "CHUNK",            "AVI_AUDIO_CHUNK", "AVI_VIDEO_CHUNK",
                                  "MPEG4_AUDIO_CHUNK", "MPEG4_VIDEO_CHUNK", "RAW_BYTES"};
constexpr int32_t kTypeCount = static_cast<int32_t>(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

}  // namespace

std::string readRequestTypeName(int32_t type) {
    if (type < 0 || type >= kTypeCount) return std::string();
    return kTypeNames[type];
}

int32_t readRequestTypeCode(const std::string& name) {
    for (int32_t code = 0; code < kTypeCount; ++code) {
        if (name == kTypeNames[code]) return code;
    }
    return RAW_BYTES;
}

// Pointers are copied as they are, so both requests then refer to the same chunk and buffers.
void ReadRequest::copy(const ReadRequest& other) { *this = other; }
