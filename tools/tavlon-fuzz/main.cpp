// libFuzzer entry: one input of the decoder core's fuzz target.
#include <cstdlib>

#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!codec_test::fuzzOneInput(data, size)) {
        std::abort();  // a result other than 0, 2 or 3
    }
    return 0;
}
