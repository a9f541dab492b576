/*
 * Turns processor features into a table of kernel pointers for the decoder to call through.
 * CpuFeatureDetect gathers flags from CPUID, choose_simd_level reduces them and ZEMB_CPU to one
 * level, and fill_level_functions builds the table in layers, portable forms first and then the
 * forms of each higher level over them. decided_choice runs this selection once and remembers it,
 * and InstallCpuVariants writes the result into the shared table funcs. choose_halfpel_copies
 * reads funcs, so it has to come after an InstallCpuVariants call.
 */
#include "codec/cpu_dispatch.h"

#include <cstdlib>
#include <cstring>

#include "codec/bidir_average.h"
#include "codec/block_copy.h"
#include "codec/colour_convert.h"
#include "codec/decoder_state.h"
#include "codec/dering.h"
#include "codec/gmc.h"
#include "codec/idct.h"
#include "codec/motion_comp.h"
#include "codec/noise.h"
#include "codec/postprocess.h"
#include "codec/qpel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Shared by the whole process. Its slots are null until InstallCpuVariants has run, so no kernel
// may be called through it before that.
function_table funcs;

uint32_t eax_t;
uint32_t ecx_t;
uint32_t edx_t;

namespace {

// Each query overwrites eax_t, ecx_t and edx_t, so a caller must test or save what it needs before
// the next query. EBX has no global and comes back through the pointer.
void cpuid(uint32_t leaf, uint32_t* ebx)
{
#if defined(__x86_64__) || defined(__i386__)
    uint32_t a = 0, b = 0, c = 0, d = 0;
    __cpuid(leaf, a, b, c, d);
    eax_t = a;
    ecx_t = c;
    edx_t = d;
    *ebx = b;
#else
    (void)leaf;
    eax_t = ecx_t = edx_t = 0;
    *ebx = 0;
#endif
}

// For leaves that are split into subleaves, such as 7: the subleaf number has to be in ECX when
// the instruction runs, which the plain form does not arrange.
void cpuid_sub(uint32_t leaf, uint32_t sub, uint32_t* ebx)
{
#if defined(__x86_64__) || defined(__i386__)
    uint32_t a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, sub, a, b, c, d);
    eax_t = a;
    ecx_t = c;
    edx_t = d;
    *ebx = b;
#else
    (void)leaf;
    (void)sub;
    eax_t = ecx_t = edx_t = 0;
    *ebx = 0;
#endif
}

// The extended control register 0 (the register states the operating system saves).
uint64_t xcr0()
{
#if defined(__x86_64__) || defined(__i386__)
    uint32_t lo = 0, hi = 0;
    // XGETBV raises an invalid-opcode fault unless the system has enabled it, so CpuFeatureDetect
    // tests the OSXSAVE bit (27) before calling here. ECX = 0 selects the register, and the result
    // arrives split over EDX:EAX.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
#else
    return 0;
#endif
}

// Copies pointers out of the table's own To slots, so it must run after those are filled and again
// whenever they change. Example: a 16-wide block with rounding control 1 and only a horizontal
// half sample has index 8 + 4 + 0 + 1 = 13, which is mblock[5], CopyMBlockHorRoundTo. The
// full-sample copy appears under both rounding values because it has nothing to round.
void fill_interpolation_table(function_table* t)
{
    // (N == 16) * 8 + rc * 4 + vertical half * 2 + horizontal half
    const copy_to_fn block[8] = {t->CopyBlockTo, t->CopyBlockHorTo, t->CopyBlockVerTo, t->CopyBlockHorVerTo,
                                 t->CopyBlockTo, t->CopyBlockHorRoundTo, t->CopyBlockVerRoundTo,
                                 t->CopyBlockHorVerRoundTo};
    const copy_to_fn mblock[8] = {t->CopyMBlockTo, t->CopyMBlockHorTo, t->CopyMBlockVerTo, t->CopyMBlockHorVerTo,
                                  t->CopyMBlockTo, t->CopyMBlockHorRoundTo, t->CopyMBlockVerRoundTo,
                                  t->CopyMBlockHorVerRoundTo};
    for (int i = 0; i < 8; ++i) {
        t->interpolate_to[i] = block[i];
        t->interpolate_to[8 + i] = mblock[i];
    }
}

}  // namespace

int32_t CpuFeatureDetect()
{
#if defined(__x86_64__) || defined(__i386__)
    uint32_t ebx = 0;
    cpuid(0, &ebx);
    // Saved here because the query of leaf 1 replaces eax_t, and the test for leaf 7 further down
    // still needs it.
    const uint32_t highest = eax_t;
    if (highest == 0) {
        return 0;
    }
    // "AuthenticAMD": EBX "Auth", EDX "enti", ECX "cAMD".
    const bool amd = edx_t == 0x69746e65 && ecx_t == 0x444d4163;
    // Replaces the vendor words in ecx_t and edx_t, so the vendor comparison has to stand before
    // this query.
    cpuid(1, &ebx);
    // A processor without MMX reports no features at all, whatever its other bits say.
    if (!(edx_t & (1u << 23))) {
        return 0;
    }
    int32_t flags = CPU_MMX;
    if (edx_t & (1u << 25)) {
        flags |= CPU_SSE;
    }
    if (edx_t & (1u << 26)) {
        flags |= CPU_SSE2;
    }
    // Counted only on top of SSE2, so that the flags stay nested like the levels built from them.
    if ((flags & CPU_SSE2) && (ecx_t & (1u << 9))) {
        flags |= CPU_SSSE3;
    }
    // AVX2 needs the processor's AVX and AVX2 and an operating system that
    // saves the YMM registers (OSXSAVE, then XCR0 bits 1 and 2).
    const bool ymm_saved = (ecx_t & (1u << 27)) && (ecx_t & (1u << 28)) && (xcr0() & 6) == 6;
    // Leaf 7 is asked for only if the processor reports it, since a leaf above the highest one
    // does not return feature bits of its own. ymm_saved was worked out from leaf 1 beforehand, as
    // this query overwrites ecx_t.
    if ((flags & CPU_SSSE3) && ymm_saved && highest >= 7) {
        cpuid_sub(7, 0, &ebx);
        if (ebx & (1u << 5)) {
            flags |= CPU_AVX2;
        }
    }
    // The extended leaves have their own maximum, returned in EAX. Below 0x80000001 there are no
    // extended feature bits to read, and the flags found so far are the answer.
    cpuid(0x80000000u, &ebx);
    if (eax_t < 0x80000001u) {
        return flags;
    }
    cpuid(0x80000001u, &ebx);
    if (edx_t & (1u << 31)) {
        flags |= CPU_3DNOW;
    }
    // The bit is trusted only under the AMD vendor string, so other vendors never get this flag.
    if (amd && (edx_t & (1u << 22))) {
        flags |= CPU_MMX_EXTENSIONS;
    }
    return flags;
#else
    return 0;
#endif
}

// Climbs one level at a time, each step requiring the one below. Flags with SSE2 and AVX2 but no
// SSSE3 therefore stop at SIMD_SSE2.
simd_level choose_simd_level(int32_t flags, const char* zemb_cpu)
{
    simd_level level = SIMD_PORTABLE;
    if (flags & CPU_SSE2) {
        level = SIMD_SSE2;
    }
    if ((flags & CPU_SSSE3) && level == SIMD_SSE2) {
        level = SIMD_SSSE3;
    }
    if ((flags & CPU_AVX2) && level == SIMD_SSSE3) {
        level = SIMD_AVX2;
    }
    // The name can only lower the level. With AVX2 available, "sse2" gives 1 < 3 and the level
    // drops to 1; on an SSE2 processor "avx2" gives 3 < 1, which is false, and nothing changes.
    // Text that matches no name leaves the level alone, as does a null pointer.
    for (int named = SIMD_PORTABLE; zemb_cpu && named <= SIMD_AVX2; ++named) {
        if (std::strcmp(zemb_cpu, simd_level_name(static_cast<simd_level>(named))) == 0 && named < level) {
            level = static_cast<simd_level>(named);
        }
    }
    return level;
}

bool use_simd_forms(int32_t flags, const char* zemb_cpu)
{
    return choose_simd_level(flags, zemb_cpu) != SIMD_PORTABLE;
}

const char* simd_level_name(simd_level level)
{
    // Indexed directly by the enum value, so the order must follow simd_level, and a new level
    // needs an entry here.
    static const char* const names[] = {"portable", "sse2", "ssse3", "avx2"};
    return names[level];
}

// Fills two slots for a kernel, the plain one and its To partner, by pasting the suffix onto the
// name. A kernel in the BLOCK_COPY_KERNELS list must therefore exist in both forms.
#define FILL_GENERIC(name) \
    table->name = name##_generic; \
    table->name##To = name##To_generic;
#define FILL_SSE2(name) \
    table->name = name##_sse2; \
    table->name##To = name##To_sse2;

// Clears the table first, so a slot with no portable form, such as YV12toRGB32_mb, ends up null
// instead of keeping an old pointer.
void fill_portable_functions(function_table* table)
{
    *table = function_table{};
    BLOCK_COPY_KERNELS(FILL_GENERIC)
    table->CopyMBlock_nt = CopyMBlock_generic;
    table->AverageBlockTo = AverageBlockTo_generic;
    table->AverageMBlockTo = AverageMBlockTo_generic;
    table->do_emms = do_emms_generic;
    fill_interpolation_table(table);
    table->clearblock = clearblock_generic;
    table->idct_intra = idct_intra_generic;
    table->idct_inter = idct_inter_generic;
    table->idct_inter_311 = idct_inter_generic_311;
    table->transferIDCT_add = transferIDCT_add_generic;
    table->transferIDCT_copy = transferIDCT_copy_generic;
    table->qpel_filtering_8tap_hor = qpel_filtering_8tap_hor_generic;
    table->qpel_filtering_8tap_ver = qpel_filtering_8tap_ver_generic;
    table->qpel_predict = qpel_predict_generic;
    table->obmc_blend_block = obmc_blend_block_generic;
    table->recon_comp_accurate_internal = recon_comp_accurate_internal_generic;
    table->recon_comp_mblock_affine = recon_comp_mblock_affine_generic;
    table->recon_comp_block_affine = recon_comp_block_affine_generic;
    table->YV12toRGB32 = YV12toRGB32_generic;
    table->YV12toRGB555 = YV12toRGB555_generic;
    table->YV12toRGB565 = YV12toRGB565_generic;
    table->YV12toRGB24 = YV12toRGB24_generic;
    table->YV12toYUY2 = YV12toYUY2_generic;
    table->YV12toUYVY = YV12toUYVY_generic;
    table->YV12toARGB = YV12toARGB_generic;
    table->postprocess = postprocess_generic;
    table->deblock_horiz_default_filter = deblock_horiz_default_filter_generic;
    table->dering_prepare = dering_prepare_generic;
    table->dering_prepare_mb = dering_prepare_mb_generic;
    table->dering = dering_generic;
    table->noise_adder_set = noise_adder_generic_set;
    table->noise_adder_go = noise_adder_generic_go;
}

// Starts from the portable table and overwrites slots, so one not assigned below, such as
// noise_adder_set, keeps its portable form.
bool fill_sse2_functions(function_table* table)
{
    fill_portable_functions(table);
#if defined(__SSE2__)
    BLOCK_COPY_KERNELS(FILL_SSE2)
    table->CopyMBlock_nt = CopyMBlock_nt_sse2;
    table->AverageBlockTo = AverageBlockTo_sse2;
    table->AverageMBlockTo = AverageMBlockTo_sse2;
    // The portable fill left interpolate_to pointing at the generic copies; without this second
    // call it would keep them although the To slots have changed.
    fill_interpolation_table(table);
    table->clearblock = clearblock_sse2;
    table->idct_intra = idct_intra_sse2;
    table->idct_inter = idct_inter_sse2;
    table->idct_inter_311 = idct_inter_sse2_311;
    table->transferIDCT_add = transferIDCT_add_sse2;
    table->transferIDCT_copy = transferIDCT_copy_sse2;
    table->qpel_filtering_8tap_hor = qpel_filtering_8tap_hor_sse2;
    table->qpel_filtering_8tap_ver = qpel_filtering_8tap_ver_sse2;
    table->qpel_predict = qpel_predict_sse2;
    table->obmc_blend_block = obmc_blend_block_sse2;
    table->recon_comp_accurate_internal = recon_comp_accurate_internal_sse2;
    table->recon_comp_mblock_affine = recon_comp_mblock_affine_sse2;
    table->recon_comp_block_affine = recon_comp_block_affine_sse2;
    // The macroblock converters are the whole-picture converters: they
    // take any width, so one form serves both.
    table->YV12toRGB32 = table->YV12toRGB32_mb = YV12toRGB32_sse2;
    table->YV12toRGB24 = table->YV12toRGB24_mb = YV12toRGB24_sse2;
    table->YV12toYUY2 = table->YV12toYUY2_mb = YV12toYUY2_sse2;
    table->YV12toRGB555 = YV12toRGB555_sse2;
    table->YV12toRGB565 = YV12toRGB565_sse2;
    table->YV12toUYVY = YV12toUYVY_sse2;
    table->YV12toARGB = YV12toARGB_sse2;
    table->postprocess = postprocess_sse2;
    table->deblock_horiz_default_filter = deblock_horiz_default_filter_sse2;
    table->dering_prepare = dering_prepare_sse2;
    table->dering_prepare_mb = dering_prepare_mb_sse2;
    table->dering = dering_sse2;
    table->noise_adder_go = noise_adder_sse2_go;
    return true;
#else
    return false;
#endif
}

#undef FILL_GENERIC
#undef FILL_SSE2

// The layers are built in a local table and copied out only when every one succeeds. On failure
// the caller's table holds the complete portable set, never a mixture.
bool fill_level_functions(function_table* table, simd_level level)
{
    fill_portable_functions(table);
    if (level == SIMD_PORTABLE) {
        return true;
    }
    function_table t;
    bool built = fill_sse2_functions(&t);
    // A layer above the requested level is skipped and counts as success: for SIMD_SSE2 both tests
    // are settled by the comparison alone. For SIMD_AVX2 the SSSE3 layer must be built too.
    built = built && (level < SIMD_SSSE3 || fill_ssse3_functions(&t));
    built = built && (level < SIMD_AVX2 || fill_avx2_functions(&t));
    if (built) {
        *table = t;
    }
    return built;
}

namespace {

struct process_choice {
    int32_t flags;
    simd_level level;
};

const process_choice& decided_choice()
{
    // A local static is initialised once, even with several threads arriving together. A later
    // change of ZEMB_CPU therefore has no effect.
    static const process_choice choice = [] {
        const int32_t flags = CpuFeatureDetect();
        simd_level level = choose_simd_level(flags, std::getenv("ZEMB_CPU"));
        function_table probe;
        // Steps down past levels that are not built: a processor with AVX2 in a build without it
        // falls back to SIMD_SSSE3. The probe table is thrown away, only the return value matters,
        // and SIMD_PORTABLE ends the loop.
        while (level > SIMD_PORTABLE && !fill_level_functions(&probe, level)) {
            level = static_cast<simd_level>(level - 1);
        }
        return process_choice{flags, level};
    }();
    return choice;
}

}  // namespace

simd_level process_simd_level()
{
    return decided_choice().level;
}

// The two results have different sources. The SIMD answer follows the final level, so ZEMB_CPU set
// to "portable" makes it 0, while the 3DNow! answer comes from the detected flags and is not
// affected.
void InstallCpuVariants(int32_t* simd_available, int32_t* has_3dnow)
{
    const process_choice& choice = decided_choice();
    fill_level_functions(&funcs, choice.level);
    *simd_available = choice.level != SIMD_PORTABLE ? 1 : 0;
    *has_3dnow = (choice.flags & CPU_3DNOW) ? 1 : 0;
}

// Copies the pointers into the state, so it must be called again whenever the rounding control
// changes; a later change to funcs does not reach the state by itself.
void choose_halfpel_copies(mp4_state* st, int32_t rounding_type)
{
    if (rounding_type) {
        st->copy_block_hor = funcs.CopyBlockHorRound;
        st->copy_block_ver = funcs.CopyBlockVerRound;
        st->copy_block_horver = funcs.CopyBlockHorVerRound;
        st->copy_mblock_hor = funcs.CopyMBlockHorRound;
        st->copy_mblock_ver = funcs.CopyMBlockVerRound;
        st->copy_mblock_horver = funcs.CopyMBlockHorVerRound;
    } else {
        st->copy_block_hor = funcs.CopyBlockHor;
        st->copy_block_ver = funcs.CopyBlockVer;
        st->copy_block_horver = funcs.CopyBlockHorVer;
        st->copy_mblock_hor = funcs.CopyMBlockHor;
        st->copy_mblock_ver = funcs.CopyMBlockVer;
        st->copy_mblock_horver = funcs.CopyMBlockHorVer;
    }
}
