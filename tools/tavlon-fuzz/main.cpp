// libFuzzer entry: one input of the decoder core's fuzz target, or of its
// session target when built with ZEMB_FUZZ_SESSION (tavlon-fuzz-session).
#include <cstdlib>

#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#ifdef ZEMB_FUZZ_SESSION
    const bool ok = codec_test::fuzzSession(data, size);
#else
    const bool ok = codec_test::fuzzOneInput(data, size);
#endif
    if (!ok) {
        std::abort();  // a result other than 0, 2 or 3
    }
    return 0;
}
