// Checks every SIMD form of a kernel (every level this processor runs)
// against its portable twin: both run on
// the same buffers (random contents for several seeds, then all minimum, all
// zero and all maximum) and must leave identical bytes in every buffer.
//
// A kernel family plugs in with a KernelCase: the buffers it works on (sized
// exactly, so the sanitizer build catches reads and writes beyond them) and
// a function that runs the kernel of a given function table on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/function_table.h"

namespace codec_test {

struct KernelBuffer {
    enum Kind { U8, S16 };
    size_t elements;
    Kind kind = U8;
    int minValue = 0;     // value domain of the contents
    int maxValue = 255;
};

struct KernelCase {
    std::string name;
    std::vector<KernelBuffer> buffers;
    // Runs the kernel of the table on the buffers (in the order of buffers).
    std::function<void(const function_table& table, const std::vector<void*>& buffers)> run;
};

// False (and nothing runs) when this build has no SIMD forms.
bool simdFormsAvailable();

// Runs the case with the portable and the SIMD table and adds a test failure
// naming the pattern, the buffer and the first differing element.
void expectFormsAgree(const KernelCase& kernel, int randomRounds = 16);

}  // namespace codec_test
