// libFuzzer entry: one input of the play models' fuzz target.
#include <cstdlib>

#include "PlayModelFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!play_model_fuzz::playModel(data, size)) std::abort();  // a decoder broke its contract
    return 0;
}
