// Processor detection and the choice of kernel forms.
//
// On x86-64 every processor has SSE2; kernels that gain from later
// instruction sets have SSSE3 and AVX2 forms as well. The table holds the
// forms of the highest level the processor offers, each slot falling back to
// the form of the level below where it has none of its own. The environment
// variable ZEMB_CPU lowers the level: "portable", "sse2", "ssse3" or "avx2"
// (a level the processor lacks is not taken). The choice is made once per
// process; every instance set-up installs the same table again.
#pragma once

#include <cstdint>

#include "codec/function_table.h"

struct mp4_state;

// Feature flags of CpuFeatureDetect.
constexpr int32_t CPU_MMX = 1;
constexpr int32_t CPU_3DNOW = 4;
constexpr int32_t CPU_MMX_EXTENSIONS = 8;
constexpr int32_t CPU_SSE = 16;
constexpr int32_t CPU_SSE2 = 32;
constexpr int32_t CPU_SSSE3 = 64;
constexpr int32_t CPU_AVX2 = 128;  // with the operating system saving the AVX state

// Kernel form levels, each including the ones below it.
enum simd_level { SIMD_PORTABLE = 0, SIMD_SSE2 = 1, SIMD_SSSE3 = 2, SIMD_AVX2 = 3 };

// EAX, ECX and EDX of the last CPUID query.
extern uint32_t eax_t;
extern uint32_t ecx_t;
extern uint32_t edx_t;

int32_t CpuFeatureDetect();

// The level of forms for the given flags and ZEMB_CPU value (null when
// unset): the highest the flags allow, lowered to the one ZEMB_CPU names.
simd_level choose_simd_level(int32_t flags, const char* zemb_cpu);

// Whether SIMD forms are used for the given flags and ZEMB_CPU value.
bool use_simd_forms(int32_t flags, const char* zemb_cpu);

// The level name as ZEMB_CPU spells it.
const char* simd_level_name(simd_level level);

// Every slot filled with its portable form (null where no form exists yet).
void fill_portable_functions(function_table* table);
// Every slot with an SSE2 form gets it, the others their portable form.
// Returns false (and fills the portable forms) where SSE2 is not built.
bool fill_sse2_functions(function_table* table);

// The SSE2 forms, then the SSSE3 (AVX2) forms of the slots that have one.
// Return false (leaving the table as it was) where that level is not built;
// they do not look at the processor.
bool fill_ssse3_functions(function_table* table);
bool fill_avx2_functions(function_table* table);

// The table of a level: false (and the portable forms) where it is not built.
bool fill_level_functions(function_table* table, simd_level level);

// The level of forms this process uses (decided on the first call).
simd_level process_simd_level();

// Fills the process table funcs with the forms chosen for this process and
// reports whether SIMD forms are in use and whether 3DNow! was detected.
void InstallCpuVariants(int32_t* simd_available, int32_t* has_3dnow);

// The picture's six half-sample copies by its rounding control.
void choose_halfpel_copies(mp4_state* state, int32_t rounding_type);
