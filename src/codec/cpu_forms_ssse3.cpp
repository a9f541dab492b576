// The slots with an SSSE3 form. Built with SSSE3 enabled; the forms run only
// where the processor reports it (cpu_dispatch.cpp).
#include "codec/cpu_dispatch.h"
#include "codec/postprocess.h"

bool fill_ssse3_functions(function_table* table)
{
#if defined(__SSSE3__)
    table->postprocess = postprocess_ssse3;
    table->deblock_horiz_default_filter = deblock_horiz_default_filter_ssse3;
    return true;
#else
    (void)table;
    return false;
#endif
}
