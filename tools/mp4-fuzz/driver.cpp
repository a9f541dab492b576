// libFuzzer entry of the MP4 box reader's fuzz target (tests/mp4/Mp4FuzzTarget.h).
#include <cstdlib>

#include "Mp4FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!mp4_fuzz::boxReader(data, size)) std::abort();
    return 0;
}
