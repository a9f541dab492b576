#include "Mpg123Refusal.h"

#include <dlfcn.h>
#include <mpg123.h>

#include <atomic>

namespace {

std::atomic<long> refused{-1};
std::atomic<long> decoded{0};

}  // namespace

void mpg123_refusal::refuseFrame(long frame) {
    decoded = 0;
    refused = frame;
}

// Defined in the test program, so the player's calls come here; the
// library's own is the next one of that name.
extern "C" int mpg123_decode_frame(mpg123_handle* handle, off_t* number, unsigned char** audio, size_t* bytes) {
    using Decode = int (*)(mpg123_handle*, off_t*, unsigned char**, size_t*);
    static const auto library = reinterpret_cast<Decode>(dlsym(RTLD_NEXT, "mpg123_decode_frame"));
    const int result = library(handle, number, audio, bytes);
    if (result != MPG123_OK || refused < 0) return result;
    if (decoded++ != refused) return result;
    refused = -1;
    return MPG123_ERR;
}
