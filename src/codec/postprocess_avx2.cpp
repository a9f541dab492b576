// The AVX2 form of the deblocking kernels (postprocess_simd.h).
#include "codec/postprocess.h"

#if defined(__AVX2__)

#define PP_FORM(name) name##_avx2
#include "codec/postprocess_simd.h"

#endif
