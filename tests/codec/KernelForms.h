// The forms of the kernels this build offers, by the function tables that
// hold them: the portable table always, the SSE2 table where it is built.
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
    function_table simd;
    if (fill_sse2_functions(&simd)) {
        forms.push_back({"sse2", simd});
    }
    return forms;
}

}  // namespace codec_test
