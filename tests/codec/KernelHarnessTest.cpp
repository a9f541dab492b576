// Every kernel family of the function table: its SIMD forms against its
// portable forms. A new family adds its cases here.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

#include "KernelForms.h"
#include "KernelHarness.h"
#include "codec/block_copy.h"
#include "codec/decoder_state.h"
#include "codec/gmc.h"
#include "codec/headers.h"
#include "codec/motion_comp.h"

using namespace codec_test;

namespace {

// Runs the decoder's kernels in their portable and SIMD forms and reports where the results
// differ. Each test describes a run as a KernelCase: a name, the buffers by size, and a callable
// that receives a function table and the buffer pointers; expectFormsAgree then carries out the
// comparison. Buffers end at the last sample a kernel may touch, so the sizes, pitches and pointer
// offsets of a case belong together. The copy kernels come from a table through a parameterised
// suite, the others have tests of their own.
struct CopyKernel {
    const char* name;
    int n;
    // The kernel averages with the right-hand neighbour and so reads one column more than it
    // writes; ver means the same for rows.
    bool hor;
    bool ver;
    // A member pointer rather than a function pointer: the entry is looked up in whichever table
    // the harness passes in, so one row of data serves portable and SIMD forms.
    copy_fn function_table::*one_pitch;
    copy_to_fn function_table::*two_pitch;  // null for kernels of one pitch only
};

// The hor and ver flags size the source buffer, so they have to match what the kernel reads. The
// Round kernels carry the same flags as their plain namesakes, since rounding changes values and
// not reads.
const CopyKernel copyKernels[] = {
    {"CopyBlock", 8, false, false, &function_table::CopyBlock, &function_table::CopyBlockTo},
    {"CopyBlockHor", 8, true, false, &function_table::CopyBlockHor, &function_table::CopyBlockHorTo},
    {"CopyBlockVer", 8, false, true, &function_table::CopyBlockVer, &function_table::CopyBlockVerTo},
    {"CopyBlockHorVer", 8, true, true, &function_table::CopyBlockHorVer, &function_table::CopyBlockHorVerTo},
    {"CopyBlockHorRound", 8, true, false, &function_table::CopyBlockHorRound, &function_table::CopyBlockHorRoundTo},
    {"CopyBlockVerRound", 8, false, true, &function_table::CopyBlockVerRound, &function_table::CopyBlockVerRoundTo},
    {"CopyBlockHorVerRound", 8, true, true, &function_table::CopyBlockHorVerRound,
     &function_table::CopyBlockHorVerRoundTo},
    {"CopyMBlock", 16, false, false, &function_table::CopyMBlock, &function_table::CopyMBlockTo},
    {"CopyMBlock_nt", 16, false, false, &function_table::CopyMBlock_nt, nullptr},
    {"CopyMBlockHor", 16, true, false, &function_table::CopyMBlockHor, &function_table::CopyMBlockHorTo},
    {"CopyMBlockVer", 16, false, true, &function_table::CopyMBlockVer, &function_table::CopyMBlockVerTo},
    {"CopyMBlockHorVer", 16, true, true, &function_table::CopyMBlockHorVer, &function_table::CopyMBlockHorVerTo},
    {"CopyMBlockHorRound", 16, true, false, &function_table::CopyMBlockHorRound,
     &function_table::CopyMBlockHorRoundTo},
    {"CopyMBlockVerRound", 16, false, true, &function_table::CopyMBlockVerRound,
     &function_table::CopyMBlockVerRoundTo},
    {"CopyMBlockHorVerRound", 16, true, true, &function_table::CopyMBlockHorVerRound,
     &function_table::CopyMBlockHorVerRoundTo},
};

// GoogleTest finds this overload through the type's namespace and prints the name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const CopyKernel& kernel, std::ostream* os)
{
    *os << kernel.name;
}

// Source area of exactly the samples a kernel may read, destination of
// exactly the samples it may write (gaps between rows included).
size_t sourceSize(const CopyKernel& k, int pitch)
{
    const int rows = k.n + (k.ver ? 1 : 0);
    const int cols = k.n + (k.hor ? 1 : 0);
    // The last row counts only up to its last sample. CopyBlockHorVer at pitch 208 gives 8 * 208 +
    // 9 = 1673 bytes, not 9 * 208, so a read past the last sample leaves the buffer.
    return static_cast<size_t>((rows - 1) * pitch + cols);
}

size_t destinationSize(int n, int pitch)
{
    return static_cast<size_t>((n - 1) * pitch + n);
}

}  // namespace

class CopyKernelForms : public ::testing::TestWithParam<CopyKernel> {
};

TEST_P(CopyKernelForms, SimdFormWritesThePortableBytes)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    const CopyKernel k = GetParam();
    // Pitches: the tightest rows, a luma picture pitch and an odd one.
    for (int pitch : {k.n + 1, 208, 37}) {
        KernelCase c;
        c.name = std::string(k.name) + " pitch " + std::to_string(pitch);
        c.buffers = {{sourceSize(k, pitch)}, {destinationSize(k.n, pitch)}};
        // k and pitch are captured by value, so the callable does not depend on the loop
        // variables. b[0] and b[1] follow the order of c.buffers.
        c.run = [k, pitch](const function_table& t, const std::vector<void*>& b) {
            (t.*k.one_pitch)(static_cast<const uint8_t*>(b[0]), static_cast<uint8_t*>(b[1]), pitch);
        };
        expectFormsAgree(c);
        // CopyMBlock_nt has no two-pitch entry; calling through its null member pointer would be
        // undefined behaviour.
        if (!k.two_pitch) {
            continue;
        }
        for (int dstPitch : {k.n, 16, 53}) {
            KernelCase t;
            t.name = std::string(k.name) + "To pitches " + std::to_string(pitch) + "/" + std::to_string(dstPitch);
            t.buffers = {{sourceSize(k, pitch)}, {destinationSize(k.n, dstPitch)}};
            t.run = [k, pitch, dstPitch](const function_table& table, const std::vector<void*>& b) {
                (table.*k.two_pitch)(static_cast<const uint8_t*>(b[0]), static_cast<uint8_t*>(b[1]), pitch, dstPitch);
            };
            expectFormsAgree(t);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllCopyKernels, CopyKernelForms, ::testing::ValuesIn(copyKernels),
                         [](const ::testing::TestParamInfo<CopyKernel>& info) { return std::string(info.param.name); });

TEST(KernelHarness, InterpolationTableEntriesAgree)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    for (int entry = 0; entry < 16; ++entry) {
        // Entries 0 to 7 are run as 8 x 8 predictions, entries 8 to 15 as 16 x 16.
        const int n = entry >= 8 ? 16 : 8;
        const int pitch = 40;
        KernelCase c;
        c.name = "interpolate_to[" + std::to_string(entry) + "]";
        // One size fits both averaging directions: n + 1 rows of n + 1 samples, which for n 8 is 8
        // * 40 + 9 = 329 bytes. Entries that average in fewer directions need less of it.
        c.buffers = {{static_cast<size_t>(n * pitch + n + 1)}, {destinationSize(n, 24)}};
        c.run = [entry](const function_table& t, const std::vector<void*>& b) {
            // The literals 40 and 24 are the pitches the two buffers were sized with; change them
            // together.
            t.interpolate_to[entry](static_cast<const uint8_t*>(b[0]), static_cast<uint8_t*>(b[1]), 40, 24);
        };
        expectFormsAgree(c);
    }
}

TEST(KernelHarness, ReportsADifferingForm)
{
    // The harness itself: a kernel whose forms differ must be reported.
    KernelCase c;
    c.name = "differing";
    c.buffers = {{64}};
    c.run = [](const function_table& t, const std::vector<void*>& b) {
        uint8_t* p = static_cast<uint8_t*>(b[0]);
        // The table's CopyBlock pointer tells the forms apart: the portable table holds
        // CopyBlock_generic and writes 1, a SIMD table writes 2, so byte 10 differs on purpose.
        p[10] = t.CopyBlock == CopyBlock_generic ? 1 : 2;
    };
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    // One report per SIMD form, naming it.
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // The reporter catches failures while it lives, and on this thread only. Its scope ends
        // before the checks below, so that their own failures reach the real test result.
        expectFormsAgree(c, 1);
    }
    const std::vector<KernelForm> forms = kernelForms();
    // Fatal, because the loop indexes forms[i + 1] by the number of reports and would run past the
    // list if there were more reports than SIMD forms. Form 0 is the portable one, hence the minus
    // one.
    ASSERT_EQ(results.size(), static_cast<int>(forms.size()) - 1);
    for (int i = 0; i < results.size(); ++i) {
        const std::string message = results.GetTestPartResult(i).message();
        EXPECT_NE(message.find("portable and " + forms[static_cast<size_t>(i) + 1].name + " forms differ"),
                  std::string::npos)
            << message;
    }
}

TEST(KernelHarness, TransformsAndTransfers)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    // Coefficients over the dequantiser's range; pictures of 8 rows at pitch 24.
    const KernelBuffer block{64, KernelBuffer::S16, -2048, 2047};
    // A residual is the difference of two 8-bit samples, so it spans -255 to 255, a narrower range
    // than the coefficients have.
    const KernelBuffer residual{64, KernelBuffer::S16, -255, 255};
    const KernelBuffer picture{7 * 24 + 8};
    // The slots are filled by index, so a further case needs a larger count here; assigning past
    // the end is undefined.
    std::vector<KernelCase> cases(6);
    cases[0] = {"idct_intra", {block, picture}, [](const function_table& t, const std::vector<void*>& b) {
                    t.idct_intra(static_cast<int16_t*>(b[0]), static_cast<uint8_t*>(b[1]), 24);
                }};
    cases[1] = {"idct_inter", {block}, [](const function_table& t, const std::vector<void*>& b) {
                    t.idct_inter(static_cast<int16_t*>(b[0]));
                }};
    cases[2] = {"idct_inter_311", {block}, [](const function_table& t, const std::vector<void*>& b) {
                    t.idct_inter_311(static_cast<int16_t*>(b[0]));
                }};
    cases[3] = {"transferIDCT_add", {residual, picture}, [](const function_table& t, const std::vector<void*>& b) {
                    t.transferIDCT_add(static_cast<const int16_t*>(b[0]), static_cast<uint8_t*>(b[1]), 24);
                }};
    cases[4] = {"transferIDCT_copy", {block, picture}, [](const function_table& t, const std::vector<void*>& b) {
                    t.transferIDCT_copy(static_cast<const int16_t*>(b[0]), static_cast<uint8_t*>(b[1]), 24);
                }};
    cases[5] = {"clearblock", {block}, [](const function_table& t, const std::vector<void*>& b) {
                    t.clearblock(static_cast<int16_t*>(b[0]));
                }};
    for (const KernelCase& c : cases) {
        expectFormsAgree(c);
    }
}

TEST(KernelHarness, QuarterSampleFilters)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    for (int rc = 0; rc < 2; ++rc) {
        // An eight-tap filter that yields 8 samples spans 8 + 7 = 15 source samples in the row.
        KernelCase hor{"qpel_filtering_8tap_hor rc " + std::to_string(rc), {{15}, {8}},
                       [rc](const function_table& t, const std::vector<void*>& b) {
                           t.qpel_filtering_8tap_hor(static_cast<const uint8_t*>(b[0]), rc, static_cast<uint8_t*>(b[1]));
                       }};
        expectFormsAgree(hor);
        // The vertical filter reads eight rows of 8 samples at pitch 24 and yields a single row,
        // one output for each column, so 7 * 24 + 8 = 176 bytes suffice.
        KernelCase ver{"qpel_filtering_8tap_ver rc " + std::to_string(rc), {{7 * 24 + 8}, {8}},
                       [rc](const function_table& t, const std::vector<void*>& b) {
                           t.qpel_filtering_8tap_ver(static_cast<const uint8_t*>(b[0]), rc, 24,
                                                     static_cast<uint8_t*>(b[1]));
                       }};
        expectFormsAgree(ver);
    }
}

TEST(KernelHarness, OverlappedBlend)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    for (int pitch : {8, 24, 37}) {
        // The source packs five 8 x 8 predictions of 64 bytes one after the other; only the output
        // has a pitch. At pitch 8 its rows touch and it takes 64 bytes, at 37 it takes 267.
        KernelCase blend{"obmc_blend_block pitch " + std::to_string(pitch),
                         {{5 * 64}, {static_cast<size_t>(7 * pitch + 8)}},
                         [pitch](const function_table& t, const std::vector<void*>& b) {
                             t.obmc_blend_block(static_cast<const uint8_t*>(b[0]), static_cast<uint8_t*>(b[1]), pitch);
                         }};
        expectFormsAgree(blend);
    }
}

TEST(KernelHarness, HalfSamplePredictionThroughTheTable)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    // A 16x16 picture with its 16-sample border; vectors of every fractional
    // position and one far outside.
    constexpr int pitch = 48;
    const int vectors[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {-999, 999}};
    for (int n : {8, 16}) {
        for (int rc = 0; rc < 2; ++rc) {
            for (const auto& v : vectors) {
                KernelCase c{"predict_block_halfpel n " + std::to_string(n) + " rc " + std::to_string(rc) + " vector " +
                                 std::to_string(v[0]) + "," + std::to_string(v[1]),
                             {{pitch * pitch}, {static_cast<size_t>((n - 1) * 19 + n)}},
                             [n, rc, v](const function_table& t, const std::vector<void*>& b) {
                                 // predict_block_halfpel takes no table argument and picks its
                                 // kernels from the global funcs, so the table under test is
                                 // swapped in around the call. Without the restore, later cases
                                 // and tests would run on the form left behind.
                                 const function_table saved = funcs;
                                 funcs = t;
                                 const uint8_t* origin = static_cast<const uint8_t*>(b[0]) + 16 * pitch + 16;
                                 predict_block_halfpel(origin, static_cast<uint8_t*>(b[1]), pitch, 19, n, 0, 0, v[0],
                                                       v[1], rc, 16, 16, 0);
                                 funcs = saved;
                             }};
                expectFormsAgree(c);
            }
        }
    }
}

TEST(KernelHarness, GmcBilinear)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    // Every fraction pair and both rounding controls; 9 x 9 samples read.
    for (int pitch : {9, 40}) {
        for (int rc = 0; rc < 2; ++rc) {
            for (int fx = 0; fx < 16; ++fx) {
                for (int fy = 0; fy < 16; ++fy) {
                    // Nine rows of 9 samples are read for 8 rows of 8 written, as the bilinear
                    // filter needs the neighbours to the right and below. At pitch 9 that is 81
                    // bytes in and 71 out.
                    KernelCase c{"recon_comp_accurate_internal pitch " + std::to_string(pitch) + " rc " +
                                     std::to_string(rc) + " fraction " + std::to_string(fx) + "," + std::to_string(fy),
                                 {{static_cast<size_t>(8 * pitch + 9)}, {static_cast<size_t>(7 * pitch + 8)}},
                                 [pitch, rc, fx, fy](const function_table& t, const std::vector<void*>& b) {
                                     t.recon_comp_accurate_internal(static_cast<const uint8_t*>(b[0]),
                                                                    static_cast<uint8_t*>(b[1]), pitch, fx, fy, rc);
                                 }};
                    expectFormsAgree(c, 2);
                }
            }
        }
    }
}

namespace {

// A picture of 3 x 2 macroblocks with its borders, the size of the planes the
// affine kernels read and write.
struct AffinePicture {
    AffinePicture() : state(new mp4_state{})
    {
        state->mb_width = 3;
        state->mb_height = 2;
        state->width = 48;
        state->height = 32;
    }
    // Borders on both sides are included: 3 * 16 + 32 = 80 for luma, 3 * 8 + 16 = 40 for chroma.
    int pitch(bool chroma) const { return chroma ? 8 * state->mb_width + 16 : 16 * state->mb_width + 32; }
    size_t planeSize(bool chroma) const
    {
        return static_cast<size_t>(pitch(chroma)) * (chroma ? 8 * state->mb_height + 16 : 16 * state->mb_height + 32);
    }
    // Shared, so the copies of the picture captured by the cases refer to one state. A kernel sees
    // the state as it is when the case runs, hence a case must run before the header fields
    // change.
    std::shared_ptr<mp4_state> state;
};

// Runs the affine kernel of the table on a bordered reference plane into a
// bordered target plane, for the block at picture position (x, y).
void runAffine(const function_table& t, const AffinePicture& pic, bool chroma, int x, int y,
               const GmcWarpParams& params, const std::vector<void*>& b)
{
    const int pitch = pic.pitch(chroma);
    const int border = chroma ? 8 : 16;
    // Both pointers stand at sample (0, 0) of the picture, inside the border: offset 16 * 80 + 16
    // = 1296 for luma, 8 * 40 + 8 = 328 for chroma. The block position is passed separately.
    const uint8_t* ref = static_cast<const uint8_t*>(b[0]) + border * pitch + border;
    uint8_t* dst = static_cast<uint8_t*>(b[1]) + border * pitch + border;
    (chroma ? t.recon_comp_block_affine : t.recon_comp_mblock_affine)(pic.state.get(), ref, dst, pitch, x, y, &params);
}

// A record made of 13 16-bit values: coefficients, then the 32-bit offsets
// and rounding terms from pairs, then the shift.
GmcWarpParams recordOf(const int16_t* v)
{
    // The casts to unsigned keep a negative low half from spreading its sign over the high half:
    // hi 1 and lo -1 give 131071. They also avoid shifting a negative value.
    auto wide = [](int16_t hi, int16_t lo) {
        return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16) |
                                    static_cast<uint16_t>(lo));
    };
    GmcWarpParams p{};
    p.a = v[0];
    p.b = v[1];
    p.c = v[2];
    p.d = v[3];
    p.offset_x = wide(v[4], v[5]);
    p.offset_y = wide(v[6], v[7]);
    p.rounding_x = wide(v[8], v[9]);
    p.rounding_y = wide(v[10], v[11]);
    // The remainder keeps the sign of the value, so the shift lies between -33 and 33: 100 gives
    // 32 and -32768 gives -26.
    p.shift = v[12] % 34;  // around the range the warps take
    return p;
}

}  // namespace

// Builds 592 cases: for each accuracy, rounding and plane kind, nine trajectories with two and
// three points on two blocks, plus one case of arbitrary records.
TEST(KernelHarness, GmcAffineWarps)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    AffinePicture pic;
    struct Trajectory {
        int du[3], dv[3];
        int build;
    };
    // Small and large motion, a zoom and a rotation, the unscaled early build.
    const Trajectory trajectories[] = {
        {{3, 5, -4}, {-2, 1, 7}, 0},
        {{-20, 40, 9}, {13, -25, 30}, 0},
        {{0, 16, 0}, {0, 0, 16}, 0},
        {{0, 0, -12}, {0, 12, 0}, 0},
        {{-300, 200, -150}, {250, -90, 120}, 0},
        {{7, -3, 5}, {1, 2, -6}, 400},
        // Translations that bring the rows of the right block near and onto
        // the right border, where a row load of 16 samples would leave it.
        {{24, 0, 0}, {8, 0, 0}, 0},
        {{56, 1, 0}, {-6, 0, 1}, 0},
        {{90, 0, 0}, {90, 0, 0}, 0},
    };
    for (int s = 0; s < 4; ++s) {
        for (int rc = 0; rc < 2; ++rc) {
            mp4_state* st = pic.state.get();
            st->sprite_warping_accuracy = s;
            st->vop_rounding_type = rc;
            for (bool chroma : {false, true}) {
                const int n = chroma ? 8 : 16;
                const std::string form = chroma ? "recon_comp_block_affine" : "recon_comp_mblock_affine";
                const KernelBuffer plane{pic.planeSize(chroma)};
                // Records of the header from trajectories.
                for (const Trajectory& tr : trajectories) {
                    for (int points : {2, 3}) {
                        st->no_of_sprite_warping_points = points;
                        st->codec_version = tr.build ? 500 : 501;
                        st->build = tr.build;
                        for (int i = 0; i < 3; ++i) {
                            st->sprite_du[i] = tr.du[i];
                            st->sprite_dv[i] = tr.dv[i];
                        }
                        // Derives both warp records in the state from the header fields, so it
                        // must follow the assignments above. Fatal, since stale records would
                        // otherwise be tested.
                        ASSERT_TRUE(compute_warping_parameters(st));
                        // Copied out, because the next trajectory overwrites the record in the
                        // state.
                        const GmcWarpParams params = chroma ? st->gmc_chroma : st->gmc_luma;
                        // Block 0 is the top left one. Block 1 is the bottom right one: (32, 16)
                        // in the 48 x 32 luma picture, (16, 8) in the 24 x 16 chroma picture.
                        for (int block = 0; block < 2; ++block) {
                            const int x = block * n * 2;
                            const int y = block * n;
                            KernelCase c{form + " s " + std::to_string(s) + " rc " + std::to_string(rc) + " points " +
                                             std::to_string(points) + " trajectory " + std::to_string(tr.du[0]) +
                                             " block " + std::to_string(block),
                                         {plane, plane},
                                         [pic, chroma, x, y, params](const function_table& t,
                                                                    const std::vector<void*>& b) {
                                             runAffine(t, pic, chroma, x, y, params, b);
                                         }};
                            expectFormsAgree(c, 2);
                        }
                    }
                }
                // Records of any value, the extreme ones included: every read
                // stays inside the planes and both forms agree.
                KernelCase any{form + " any record s " + std::to_string(s) + " rc " + std::to_string(rc),
                               {plane, plane, {13, KernelBuffer::S16, -32768, 32767}},
                               [pic, chroma, n](const function_table& t, const std::vector<void*>& b) {
                                   const GmcWarpParams params = recordOf(static_cast<const int16_t*>(b[2]));
                                   runAffine(t, pic, chroma, 2 * n, n, params, b);
                               }};
                expectFormsAgree(any, 8);
            }
        }
    }
}
