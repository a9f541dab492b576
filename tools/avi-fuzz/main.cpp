// libFuzzer entry: one input of the AVI reader's fuzz target.
#include <cstdlib>

#include "AviFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!avi_fuzz::aviReader(data, size)) std::abort();  // an inconsistent answer
    return 0;
}
