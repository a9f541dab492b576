// libFuzzer entry of one framework fuzz target (tests/fuzz/FuzzTargets.h),
// chosen at build time with ZEMB_FUZZ_TARGET.
#include <cstdlib>

#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_targets::ZEMB_FUZZ_TARGET(data, size)) std::abort();
    return 0;
}
