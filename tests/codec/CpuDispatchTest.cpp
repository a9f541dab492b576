// Processor detection and the choice of kernel forms. The suite runs once
// more with ZEMB_CPU=portable (tests/codec/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "CodecTestSupport.h"
#include "codec/block_copy.h"
#include "codec/cpu_dispatch.h"

using namespace codec_test;

TEST(CpuDispatch, DetectsTheBaselineOfThisProcessor)
{
    const int32_t flags = CpuFeatureDetect();
#if defined(__x86_64__)
    EXPECT_EQ(flags & (CPU_MMX | CPU_SSE | CPU_SSE2), CPU_MMX | CPU_SSE | CPU_SSE2);
#endif
    EXPECT_EQ(flags & ~(CPU_MMX | CPU_3DNOW | CPU_MMX_EXTENSIONS | CPU_SSE | CPU_SSE2 | CPU_SSSE3 | CPU_AVX2), 0);
    // Each level needs the one below it.
    if (flags & CPU_AVX2) {
        EXPECT_TRUE(flags & CPU_SSSE3);
    }
    if (flags & CPU_SSSE3) {
        EXPECT_TRUE(flags & CPU_SSE2);
    }
}

TEST(CpuDispatch, EnvironmentChoosesEachLevelUpToTheProcessors)
{
    const int32_t sse2 = CPU_MMX | CPU_SSE | CPU_SSE2;
    const int32_t all = sse2 | CPU_SSSE3 | CPU_AVX2;
    const struct {
        int32_t flags;
        const char* zemb_cpu;
        simd_level level;
    } cases[] = {
        {all, nullptr, SIMD_AVX2},          {all, "", SIMD_AVX2},
        {all, "avx2", SIMD_AVX2},           {all, "ssse3", SIMD_SSSE3},
        {all, "sse2", SIMD_SSE2},           {all, "portable", SIMD_PORTABLE},
        {all, "AVX2", SIMD_AVX2},           {all, "mmx", SIMD_AVX2},
        {sse2 | CPU_SSSE3, nullptr, SIMD_SSSE3}, {sse2 | CPU_SSSE3, "avx2", SIMD_SSSE3},
        {sse2, "ssse3", SIMD_SSE2},         {sse2 | CPU_AVX2, nullptr, SIMD_SSE2},
        {CPU_MMX | CPU_SSE, "avx2", SIMD_PORTABLE}, {0, nullptr, SIMD_PORTABLE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_simd_level(c.flags, c.zemb_cpu), c.level)
            << "flags " << c.flags << ", ZEMB_CPU " << (c.zemb_cpu ? c.zemb_cpu : "unset");
    }
}

TEST(CpuDispatch, EachLevelKeepsEverySlotOfTheLevelBelowFilled)
{
    function_table below;
    fill_portable_functions(&below);
    for (int level = SIMD_SSE2; level <= SIMD_AVX2; ++level) {
        function_table table;
        if (!fill_level_functions(&table, static_cast<simd_level>(level))) {
            continue;  // not built for this target
        }
        const auto* a = reinterpret_cast<const void* const*>(&below);
        const auto* b = reinterpret_cast<const void* const*>(&table);
        for (size_t i = 0; i < sizeof(function_table) / sizeof(void*); ++i) {
            EXPECT_TRUE(a[i] == nullptr || b[i] != nullptr)
                << simd_level_name(static_cast<simd_level>(level)) << " leaves slot " << i << " empty";
        }
        below = table;
    }
}

TEST(CpuDispatch, EnvironmentForcesThePortableForms)
{
    EXPECT_TRUE(use_simd_forms(CPU_MMX | CPU_SSE | CPU_SSE2, nullptr));
    EXPECT_TRUE(use_simd_forms(CPU_MMX | CPU_SSE | CPU_SSE2, "sse2"));
    EXPECT_TRUE(use_simd_forms(CPU_MMX | CPU_SSE | CPU_SSE2, ""));
    EXPECT_FALSE(use_simd_forms(CPU_MMX | CPU_SSE | CPU_SSE2, "portable"));
    EXPECT_FALSE(use_simd_forms(CPU_MMX | CPU_SSE, nullptr));
    EXPECT_FALSE(use_simd_forms(0, nullptr));
}

TEST(CpuDispatch, InstanceSetUpInstallsTheChosenForms)
{
    ScopedInstance inst(1, 176, 144);
    const simd_level level = choose_simd_level(CpuFeatureDetect(), std::getenv("ZEMB_CPU"));
    EXPECT_EQ(process_simd_level(), level);
    function_table expected;
    ASSERT_TRUE(fill_level_functions(&expected, level));
    const bool simd = level != SIMD_PORTABLE;
    EXPECT_EQ(inst.state()->simd_available, simd ? 1 : 0);
    EXPECT_EQ(funcs.CopyBlock == CopyBlock_generic, !simd);
    EXPECT_EQ(funcs.CopyBlock, expected.CopyBlock);
    EXPECT_EQ(funcs.CopyMBlockHorVerRound, expected.CopyMBlockHorVerRound);
    EXPECT_EQ(funcs.CopyMBlock_nt, expected.CopyMBlock_nt);
    EXPECT_EQ(funcs.interpolate_to[15], expected.interpolate_to[15]);
    EXPECT_EQ(funcs.postprocess, expected.postprocess);
    // The half-sample set of the first picture is the plain one.
    EXPECT_EQ(inst.state()->copy_block_hor, funcs.CopyBlockHor);
    ASSERT_NE(funcs.do_emms, nullptr);
    funcs.do_emms();
}
