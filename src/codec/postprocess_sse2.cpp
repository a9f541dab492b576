// The SSE2 form of the deblocking kernels (postprocess_simd.h).
#include "codec/postprocess.h"

#if defined(__SSE2__)

#define PP_FORM(name) name##_sse2
#include "codec/postprocess_simd.h"

#endif
