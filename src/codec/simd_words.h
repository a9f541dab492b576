// Operations on vectors of 16-bit lanes under one set of names for 128-bit
// (SSE2, with SSSE3 instructions where the file is built for them) and
// 256-bit vectors (AVX2 files), so that one kernel body serves every width.
//
// Included only by the files of SIMD kernel forms, each built for its own
// instruction set: everything here has internal linkage, so no form's code
// can stand in for another's at link time.
#pragma once

#if defined(__SSE2__)

#include <immintrin.h>

#include <cstdint>

namespace {

// Gives the 128-bit and 256-bit intrinsics common names, so that a kernel written as a template
// over the vector type V finds the right instruction by overload. Where no argument shows the
// width, as when a constant is spread over all lanes, the kernel names V itself and a
// specialisation answers. Comparisons produce masks whose lanes are all ones or all zeros; the
// select and test helpers build on that form. The 256-bit half exists only in files built for
// AVX2.
template <typename V>
V set_words(int v);

// Only the low 16 bits of v count: 0xFFFF fills the lanes with -1.
template <>
inline __m128i set_words<__m128i>(int v)
{
    return _mm_set1_epi16(static_cast<int16_t>(v));
}

// Sums and differences wrap instead of saturating: 32767 + 1 becomes -32768.
inline __m128i add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
inline __m128i min16(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
inline __m128i max16(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
// The comparisons are signed, so a lane holding 0x8000 is less than 0.
inline __m128i lt16(__m128i a, __m128i b) { return _mm_cmplt_epi16(a, b); }
inline __m128i gt16(__m128i a, __m128i b) { return _mm_cmpgt_epi16(a, b); }
inline __m128i eq16(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
inline __m128i and_v(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
// The first operand is the one inverted: (~a) & b. Swapping the arguments changes the result.
inline __m128i andnot_v(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }
inline __m128i or_v(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
template <int N> inline __m128i shl16(__m128i a) { return _mm_slli_epi16(a, N); }
// Shifts zeros in, so 0xFFF0 by 4 gives 0x0FFF; sar16 copies the sign instead, and the same lane,
// -16, gives -1.
template <int N> inline __m128i shr16(__m128i a) { return _mm_srli_epi16(a, N); }
template <int N> inline __m128i sar16(__m128i a) { return _mm_srai_epi16(a, N); }
// The argument serves only to pick the overload; its value is ignored.
inline __m128i zero_like(__m128i) { return _mm_setzero_si128(); }

// Both forms agree on every input, including -32768, which has no positive counterpart in 16 bits
// and stays -32768.
inline __m128i abs16(__m128i a)
{
#if defined(__SSSE3__)
    return _mm_abs_epi16(a);
#else
    return _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a));
#endif
}

// The mask must come from a comparison or be built the same way. The blend looks only at the top
// bit of each mask byte, while the other form mixes bit by bit; a mask byte of 0x80 would give
// different results in the two builds.
inline __m128i select_v(__m128i mask, __m128i yes, __m128i no)
{
#if defined(__SSE4_1__)
    return _mm_blendv_epi8(no, yes, mask);
#else
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
#endif
}

// Looks at the top bit of each byte, so it is meant for comparison masks: a lane holding plain 1
// does not count as set.
inline bool any_v(__m128i mask) { return _mm_movemask_epi8(mask) != 0; }
inline bool all_v(__m128i mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }

// Shuffles within each 128-bit lane (for 256-bit vectors the two lanes are
// two independent 128-bit vectors).
inline __m128i unpacklo8(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
inline __m128i unpackhi8(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
inline __m128i unpacklo16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
inline __m128i unpackhi16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
inline __m128i unpacklo32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
inline __m128i unpackhi32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
inline __m128i unpacklo64(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
inline __m128i unpackhi64(__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }
// Reads the lanes as signed and clamps them to 0..255: -5 becomes 0 and 300 becomes 255.
inline __m128i packus16(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
// Multiplies signed 16-bit lanes and adds neighbouring products, so 32-bit lane 0 is a0 * b0 + a1
// * b1.
inline __m128i madd16(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }
inline __m128i add32(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
inline __m128i gt32(__m128i a, __m128i b) { return _mm_cmpgt_epi32(a, b); }
// N counts bytes, not bits; zeros enter at the top.
template <int N> inline __m128i bytes_right(__m128i a) { return _mm_srli_si128(a, N); }
template <int I> inline __m128i shuffle32(__m128i a) { return _mm_shuffle_epi32(a, I); }
// Rearranges the low four words and copies the high four; shufflehi16 does the opposite.
template <int I> inline __m128i shufflelo16(__m128i a) { return _mm_shufflelo_epi16(a, I); }
template <int I> inline __m128i shufflehi16(__m128i a) { return _mm_shufflehi_epi16(a, I); }
inline int movemask8(__m128i a) { return _mm_movemask_epi8(a); }

template <typename V>
V set_dwords(int v);

template <>
inline __m128i set_dwords<__m128i>(int v)
{
    return _mm_set1_epi32(v);
}

#if defined(__AVX2__)

template <>
inline __m256i set_words<__m256i>(int v)
{
    return _mm256_set1_epi16(static_cast<int16_t>(v));
}

inline __m256i add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
inline __m256i sub16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
inline __m256i min16(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }
inline __m256i max16(__m256i a, __m256i b) { return _mm256_max_epi16(a, b); }
// AVX2 has only the greater-than comparison, hence the swapped operands.
inline __m256i lt16(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(b, a); }
inline __m256i gt16(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(a, b); }
inline __m256i eq16(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(a, b); }
inline __m256i and_v(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m256i andnot_v(__m256i a, __m256i b) { return _mm256_andnot_si256(a, b); }
inline __m256i or_v(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
template <int N> inline __m256i shl16(__m256i a) { return _mm256_slli_epi16(a, N); }
template <int N> inline __m256i shr16(__m256i a) { return _mm256_srli_epi16(a, N); }
template <int N> inline __m256i sar16(__m256i a) { return _mm256_srai_epi16(a, N); }
inline __m256i zero_like(__m256i) { return _mm256_setzero_si256(); }
inline __m256i abs16(__m256i a) { return _mm256_abs_epi16(a); }
inline __m256i select_v(__m256i mask, __m256i yes, __m256i no) { return _mm256_blendv_epi8(no, yes, mask); }
inline bool any_v(__m256i mask) { return _mm256_movemask_epi8(mask) != 0; }
// 32 bytes fill all 32 bits of the int, so a full mask reads as -1 rather than 0xFFFF.
inline bool all_v(__m256i mask) { return _mm256_movemask_epi8(mask) == -1; }

inline __m256i unpacklo8(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
inline __m256i unpackhi8(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }
inline __m256i unpacklo16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
inline __m256i unpackhi16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
inline __m256i unpacklo32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
inline __m256i unpackhi32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
inline __m256i unpacklo64(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
inline __m256i unpackhi64(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }
// Packs lane by lane: the result holds the low half of a, the low half of b, the high half of a,
// then the high half of b. Code that needs a before b throughout must reorder the quarters.
inline __m256i packus16(__m256i a, __m256i b) { return _mm256_packus_epi16(a, b); }
inline __m256i madd16(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
inline __m256i add32(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
inline __m256i gt32(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }
// Bytes do not cross from the high lane into the low one; each lane gets its own zeros.
template <int N> inline __m256i bytes_right(__m256i a) { return _mm256_srli_si256(a, N); }
template <int I> inline __m256i shuffle32(__m256i a) { return _mm256_shuffle_epi32(a, I); }
template <int I> inline __m256i shufflelo16(__m256i a) { return _mm256_shufflelo_epi16(a, I); }
template <int I> inline __m256i shufflehi16(__m256i a) { return _mm256_shufflehi_epi16(a, I); }
inline int movemask8(__m256i a) { return _mm256_movemask_epi8(a); }

template <>
inline __m256i set_dwords<__m256i>(int v)
{
    return _mm256_set1_epi32(v);
}

// Two 128-bit vectors as the low and high lane of one.
inline __m256i join(__m128i lo, __m128i hi)
{
    // The cast leaves the upper half undefined, and the insert then fills it with hi.
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

#endif

// Exact while the difference fits a signed 16-bit lane, as it does for widened bytes: 3 and 250
// give -247, then 247. Beyond that it wraps: 30000 and -30000 give 5536.
template <typename V>
inline V absdiff16(V a, V b)
{
    return abs16(sub16(a, b));
}

}  // namespace

#endif
