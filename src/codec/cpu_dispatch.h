// Processor detection and the choice of kernel forms.
//
// On x86-64 every processor has SSE2, so the table holds the SSE2 forms unless
// the environment variable ZEMB_CPU is "portable". The choice is made once per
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

// EAX, ECX and EDX of the last CPUID query.
extern uint32_t eax_t;
extern uint32_t ecx_t;
extern uint32_t edx_t;

int32_t CpuFeatureDetect();

// Whether the SIMD forms are used for the given flags and ZEMB_CPU value
// (null when unset).
bool use_simd_forms(int32_t flags, const char* zemb_cpu);

// Every slot filled with its portable form (null where no form exists yet).
void fill_portable_functions(function_table* table);
// Every slot with an SSE2 form gets it, the others their portable form.
// Returns false (and fills the portable forms) where SSE2 is not built.
bool fill_sse2_functions(function_table* table);

// Fills the process table funcs with the forms chosen for this process and
// reports whether SIMD forms are in use and whether 3DNow! was detected.
void InstallCpuVariants(int32_t* simd_available, int32_t* has_3dnow);

// The picture's six half-sample copies by its rounding control.
void choose_halfpel_copies(mp4_state* state, int32_t rounding_type);
