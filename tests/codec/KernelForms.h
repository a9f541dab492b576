// The forms of the kernels this build offers and this processor runs, by the
// function tables that hold them: the portable table always, then the table
// of every SIMD level (sse2, ssse3, avx2) that is built and supported.
#pragma once

#include <string>
#include <vector>

#include "codec/cpu_dispatch.h"
#include "codec/function_table.h"

namespace codec_test {

struct KernelForm {
    std::string name;
    function_table table;
};

inline std::vector<KernelForm> kernelForms()
{
    std::vector<KernelForm> forms(1);
    forms[0].name = "portable";
    fill_portable_functions(&forms[0].table);
    const simd_level highest = choose_simd_level(CpuFeatureDetect(), nullptr);
    for (int level = SIMD_SSE2; level <= highest; ++level) {
        KernelForm form;
        form.name = simd_level_name(static_cast<simd_level>(level));
        if (fill_level_functions(&form.table, static_cast<simd_level>(level))) {
            forms.push_back(form);
        }
    }
    return forms;
}

}  // namespace codec_test
