// libFuzzer entry of one skin fuzz target (tests/skin/SkinFuzzTargets.h),
// chosen at build time with ZEMB_FUZZ_TARGET.
#include <cstdlib>

#include "support/FuzzScratch.h"
#include "SkinFuzzTargets.h"

// Leak checking (-detect_leaks, on under the address sanitizer): the
// system's fontconfig keeps 288 bytes of its configuration from the first
// font the toolkit loads, for the life of the process. That is not ours to
// free; left unsuppressed, it would end every run at its first input and
// hide a real leak behind it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Before libFuzzer starts the jobs of a -fork run: they make their folders
// inside the run's scratch folder, which this process removes as it ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    test_support::FuzzScratch::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!skin_fuzz::ZEMB_FUZZ_TARGET(data, size)) std::abort();
    return 0;
}
