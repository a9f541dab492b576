// The SSSE3 form of the deblocking kernels (postprocess_simd.h).
#include "codec/postprocess.h"

#if defined(__SSSE3__)

#define PP_FORM(name) name##_ssse3
#include "codec/postprocess_simd.h"

#endif
