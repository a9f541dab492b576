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
    EXPECT_EQ(flags & ~(CPU_MMX | CPU_3DNOW | CPU_MMX_EXTENSIONS | CPU_SSE | CPU_SSE2), 0);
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
    const char* cpu = std::getenv("ZEMB_CPU");
    const bool portable = cpu && std::strcmp(cpu, "portable") == 0;
    function_table expected;
    const bool simd = !portable && fill_sse2_functions(&expected);
    if (!simd) {
        fill_portable_functions(&expected);
    }
    EXPECT_EQ(inst.state()->simd_available, simd ? 1 : 0);
    EXPECT_EQ(funcs.CopyBlock == CopyBlock_generic, !simd);
    EXPECT_EQ(funcs.CopyBlock, expected.CopyBlock);
    EXPECT_EQ(funcs.CopyMBlockHorVerRound, expected.CopyMBlockHorVerRound);
    EXPECT_EQ(funcs.CopyMBlock_nt, expected.CopyMBlock_nt);
    EXPECT_EQ(funcs.interpolate_to[15], expected.interpolate_to[15]);
    // The half-sample set of the first picture is the plain one.
    EXPECT_EQ(inst.state()->copy_block_hor, funcs.CopyBlockHor);
    ASSERT_NE(funcs.do_emms, nullptr);
    funcs.do_emms();
}
