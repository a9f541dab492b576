// libFuzzer entry of one framework fuzz target (tests/fuzz/FuzzTargets.h),
// chosen at build time with ZEMB_FUZZ_TARGET.
#include <cstdlib>

#include "support/FuzzScratch.h"
#include "FuzzTargets.h"

// Before libFuzzer starts the jobs of a -fork run: they make their folders
// inside the run's scratch folder, which this process removes as it ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    test_support::FuzzScratch::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_targets::ZEMB_FUZZ_TARGET(data, size)) std::abort();
    return 0;
}
