// libFuzzer entry of one skin fuzz target (tests/skin/SkinFuzzTargets.h),
// chosen at build time with ZEMB_FUZZ_TARGET.
#include <cstdlib>

#include "SkinFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!skin_fuzz::ZEMB_FUZZ_TARGET(data, size)) std::abort();
    return 0;
}
