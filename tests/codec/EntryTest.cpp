// The entry function: opcodes, results, the instance list and its fallback
// lookup, memory sizes and caller-provided buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "BitWriter.h"
#include "CodecTestSupport.h"
#include "StreamBuilder.h"

using namespace codec_test;

namespace {

// Drives the codec through its single entry call, tavlon(handle, opcode, first, second), and
// checks both the result and the state the call leaves behind. TAVLON_INIT appends an instance to
// a linked list; later opcodes look it up there by handle, with the last member as a fallback
// except for release. Version, memory sizes and header parsing work without an instance. The list
// outlives a single test, so a test has to leave it empty, through ScopedInstance or an explicit
// release. Integer arguments travel in the pointer parameters, and asParam makes that cast.
void* asParam(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// Builds a frame that carries a video object layer header and no picture. Header parsing succeeds
// on it, while TAVLON_DECODE answers TAVLON_NO_PICTURE, which lets a test tell "accepted but
// nothing to show" from a refusal.
std::vector<uint8_t> volOnly(int width, int height, int resolution)
{
    BitWriter w;
    VolFields f;
    f.width = width;
    f.height = height;
    f.resolution = resolution;
    writeVol(w, f);
    return w.data();
}

}  // namespace

TEST(TavlonEntry, HandleZeroAndUnknownOpcodesAreRefused)
{
    // The live instance matters: with an empty list the refusals below would prove nothing about
    // handle 0 or the opcodes, because there would be no instance to fall back to.
    ScopedInstance inst(32769, 176, 144);
    for (int32_t opcode = 0; opcode <= 19; ++opcode) {
        EXPECT_EQ(tavlon(0, opcode, nullptr, nullptr), TAVLON_REFUSED) << opcode;
    }
    // These opcodes are refused even with the exact handle of a live instance, so the refusal
    // comes from the opcode.
    for (int32_t opcode : {6, 9, 10, 20, 100, -1}) {
        EXPECT_EQ(tavlon(32769, opcode, nullptr, nullptr), TAVLON_REFUSED) << opcode;
    }
    // No instance has handle 1 or 0xFFFFFFFF; the version is answered for both, and handle 0 is
    // the one value refused in the loop above.
    EXPECT_EQ(tavlon(1, TAVLON_VERSION, nullptr, nullptr), 20020322);
    EXPECT_EQ(tavlon(0xFFFFFFFFu, TAVLON_VERSION, nullptr, nullptr), 20020322);
}

TEST(TavlonEntry, EmptyListRefusesEveryInstanceOpcode)
{
    // An instance left over from an earlier test would be reached by the fallback and change the
    // results below, so the test stops here if the list is not empty.
    ASSERT_EQ(tavlon_first_instance(), nullptr);
    int32_t level = 10;
    TavlonInitParams p = initParams(176, 144);
    // The arguments are well formed on purpose: the refusals then come from the missing instance,
    // and the same frame and parameters succeed at the end with the opcodes that need none.
    std::vector<uint8_t> data = volOnly(176, 144, 30);
    TavlonFrame frame = frameOf(data);
    TavlonFrameStatus status{};
    int32_t word = 0;
    EXPECT_EQ(tavlon(5, TAVLON_RELEASE, nullptr, nullptr), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(5, TAVLON_SET_POSTPROCESSING, &level, nullptr), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(5, TAVLON_SET_OUTPUT_FORMAT, &p, nullptr), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(5, TAVLON_DECODE, &frame, nullptr), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(5, TAVLON_SET_ADJUSTMENT, asParam(0), asParam(10)), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(5, TAVLON_OPTION, asParam(1), &word), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(5, TAVLON_DECODE_HEADERS, &frame, nullptr), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(5, TAVLON_CONVERT_YUV, &frame, data.data()), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(5, TAVLON_RESET, nullptr, nullptr), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(5, TAVLON_FRAME_INFO, nullptr, &status), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(5, TAVLON_SET_NOISE, asParam(4), asParam(1)), TAVLON_REFUSED);
    // Opcodes without an instance still work.
    TavlonMemorySizes sizes{};
    EXPECT_EQ(tavlon(5, TAVLON_MEMORY_SIZES, &p, &sizes), TAVLON_OK);
    TavlonStreamInfo info{};
    EXPECT_EQ(tavlon(5, TAVLON_PARSE_HEADERS, &frame, &info), TAVLON_OK);
}

TEST(TavlonEntry, MemorySizes)
{
    // The expected frame size is the luma plane with its borders, times 3/2 for the two chroma
    // planes, plus 1024 bytes. Sides are first rounded up to whole macroblocks: 200 x 120 becomes
    // 13 x 8 macroblocks, so (208 + 32) * (128 + 32) = 38400, times 3/2 is 57600, and 58624 with
    // the extra bytes.
    struct Case {
        int width, height;
        uint32_t frame;
    } cases[] = {{320, 240, 144640}, {176, 144, 55936}, {200, 120, (16 * 13 + 32) * (16 * 8 + 32) * 3 / 2 + 1024}};
    for (const Case& c : cases) {
        TavlonInitParams p = initParams(c.width, c.height);
        TavlonMemorySizes sizes{};
        ASSERT_EQ(tavlon(1, TAVLON_MEMORY_SIZES, &p, &sizes), TAVLON_OK);
        // The four entries are the three reference frames and the display frame, and they share
        // one size.
        for (uint32_t f : sizes.frame) {
            EXPECT_EQ(f, c.frame) << c.width << "x" << c.height;
        }
        // The other four sizes do not depend on the picture; a caller that provides its own
        // buffers allocates exactly these structures.
        EXPECT_EQ(sizes.state, sizeof(mp4_state));
        EXPECT_EQ(sizes.tables, sizeof(decoder_tables));
        EXPECT_EQ(sizes.bit_reader, sizeof(bit_reader));
        EXPECT_EQ(sizes.instance, sizeof(decoder_instance));
    }
    // Ysize and Csize behind the 320 x 240 figure.
    picture_geometry g = compute_geometry(320, 240);
    // 320 x 240 is 20 x 15 macroblocks, so the luma plane is (320 + 32) * (240 + 32) = 352 * 272 =
    // 95744. Chroma halves both sides: 176 * 136 = 23936.
    EXPECT_EQ(g.luma_plane_size, 95744);
    EXPECT_EQ(g.chroma_plane_size, 23936);
    g = compute_geometry(176, 144);
    EXPECT_EQ(g.luma_plane_size, 36608);
    EXPECT_EQ(g.chroma_plane_size, 9152);
}

TEST(TavlonEntry, SizesBeyondTheLimitAreRefused)
{
    // Each side must lie in 1 to 4096 on its own, so one bad side is enough for a refusal. With
    // INT32_MAX, rounding up to a multiple of 16 would no longer fit in 32 bits, so the limit has
    // to hold before such arithmetic.
    struct Case {
        int width, height;
        int32_t result;
    } cases[] = {{4096, 4096, TAVLON_OK}, {4097, 16, TAVLON_REFUSED}, {16, 4097, TAVLON_REFUSED},
                 {0, 16, TAVLON_REFUSED},  {16, -1, TAVLON_REFUSED},  {INT32_MAX, INT32_MAX, TAVLON_REFUSED},
                 {1, 1, TAVLON_OK}};
    for (const Case& c : cases) {
        TavlonInitParams p = initParams(c.width, c.height);
        TavlonMemorySizes sizes{};
        EXPECT_EQ(tavlon(1, TAVLON_MEMORY_SIZES, &p, &sizes), c.result) << c.width << "x" << c.height;
        if (c.result != TAVLON_OK) {
            // Init has to apply the same limit as the size query, and a refused init must not
            // leave a half-built instance in the list, where the fallback would find it.
            EXPECT_EQ(tavlon(7, TAVLON_INIT, &p, nullptr), TAVLON_REFUSED);
            EXPECT_EQ(tavlon_first_instance(), nullptr);
        }
    }
    EXPECT_EQ(tavlon(1, TAVLON_MEMORY_SIZES, nullptr, nullptr), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(1, TAVLON_INIT, nullptr, nullptr), TAVLON_REFUSED);
}

TEST(TavlonEntry, InstancesAreFoundByHandleOrFallBackToTheLast)
{
    ScopedInstance first(100, 176, 144);
    ScopedInstance second(200, 176, 144);
    // Level 30 gives mask 7 and level 5 gives mask 1. The two masks differ, which shows which of
    // the two instances a call reached.
    int32_t level = 30;
    // A handle that no instance has reaches the last instance.
    EXPECT_EQ(tavlon(300, TAVLON_SET_POSTPROCESSING, &level, nullptr), TAVLON_OK);
    EXPECT_EQ(second.state()->postproc_mask, 7);
    EXPECT_EQ(first.state()->postproc_mask, 0);
    level = 5;
    EXPECT_EQ(tavlon(100, TAVLON_SET_POSTPROCESSING, &level, nullptr), TAVLON_OK);
    EXPECT_EQ(first.state()->postproc_mask, 1);
    EXPECT_EQ(tavlon_find_instance(300), second.get());
    EXPECT_EQ(tavlon_find_instance(100), first.get());
    // Release needs the exact handle.
    EXPECT_EQ(tavlon(300, TAVLON_RELEASE, nullptr, nullptr), TAVLON_REFUSED);
    // After the refused release both instances are still linked, in the order they were created.
    EXPECT_EQ(tavlon_first_instance(), first.get());
    EXPECT_EQ(first.get()->next, second.get());
}

TEST(TavlonEntry, DecodeHeadersWithAnotherHandleReachesThePipelineInstance)
{
    // The instance has handle 32769 while the call below uses 32768, so the headers reach it
    // through the fallback alone.
    ScopedInstance inst(32769, 320, 240);
    std::vector<uint8_t> data = volOnly(320, 240, 25);
    TavlonFrame frame = frameOf(data);
    TavlonFrameInfo info{};
    EXPECT_EQ(tavlon(32768, TAVLON_DECODE_HEADERS, &frame, &info), TAVLON_OK);
    EXPECT_EQ(inst.state()->vop_time_increment_resolution, 25);
    EXPECT_EQ(inst.state()->video_object_layer_width, 320);
    // The quantizer store has a border: the reported pointer skips one full row and one entry, to
    // the first macroblock of the picture. For 320 pixels the row stride is 20 + 2 = 22, and a
    // caller must step by that instead of by 20.
    EXPECT_EQ(info.quant_store, inst.state()->quant_store + inst.state()->mb_stride + 1);
    EXPECT_EQ(info.row_stride, 320 / 16 + 2);
}

TEST(TavlonEntry, SameHandleTwiceAppendsASecondInstance)
{
    ScopedInstance a(7, 176, 144);
    TavlonInitParams p = initParams(176, 144);
    ASSERT_EQ(tavlon(7, TAVLON_INIT, &p, nullptr), TAVLON_OK);
    // The link is read while the first instance still exists, because the release below takes that
    // instance out of the list.
    decoder_instance* second = a.get()->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->handle, 7u);
    // With two equal handles the search stops at the first, so the second instance stays hidden
    // until the first is released.
    EXPECT_EQ(tavlon_find_instance(7), a.get());
    // Release takes the first; the second stays until its own release.
    ASSERT_EQ(tavlon(7, TAVLON_RELEASE, nullptr, nullptr), TAVLON_OK);
    EXPECT_EQ(tavlon_first_instance(), second);
    // The scope's release now removes the second one.
}

TEST(TavlonEntry, PostProcessingLevels)
{
    ScopedInstance inst(1, 176, 144);
    // Each started group of ten levels sets one more low bit, up to six bits: 10 gives 1, 11 gives
    // 3, 21 gives 7, 40 gives 15, 50 gives 31, and from 51 on the mask stays 63. Level 0 switches
    // post-processing off and clears the mask.
    struct Case {
        int32_t level;
        int32_t result, on, mask;
    } cases[] = {{10, 0, 1, 1}, {11, 0, 1, 3}, {21, 0, 1, 7}, {40, 0, 1, 15}, {50, 0, 1, 31},
                 {51, 0, 1, 63}, {100, 0, 1, 63}, {0, 0, 0, 0}, {1, 0, 1, 1}};
    for (const Case& c : cases) {
        int32_t level = c.level;
        EXPECT_EQ(tavlon(1, TAVLON_SET_POSTPROCESSING, &level, nullptr), c.result) << c.level;
        EXPECT_EQ(inst.state()->postproc_on, c.on) << c.level;
        EXPECT_EQ(inst.state()->postproc_mask, c.mask) << c.level;
    }
    // A refused level must leave the earlier setting alone. The expected mask 1 comes from the
    // last row of the table, level 1, so a new row at the end of the table changes what is
    // expected here.
    for (int32_t bad : {101, -1}) {
        EXPECT_EQ(tavlon(1, TAVLON_SET_POSTPROCESSING, &bad, nullptr), TAVLON_REFUSED);
        EXPECT_EQ(inst.state()->postproc_mask, 1);
    }
    EXPECT_EQ(tavlon(1, TAVLON_SET_POSTPROCESSING, nullptr, nullptr), TAVLON_REFUSED);
}

TEST(TavlonEntry, OptionSwitches)
{
    ScopedInstance inst(1, 176, 144);
    // No switch reads as -5, so a read that reports success without storing a value would show up.
    int32_t word = -5;
    // Initial values: residual, motion compensation, B prediction on; displays off.
    const int32_t initial[5] = {1, 1, 1, 0, 0};
    for (int k = 0; k < 5; ++k) {
        // Selectors come in pairs: 2k sets switch k and 2k + 1 reads it into the word. The loop
        // reads with 1, 3, 5, 7 and 9.
        EXPECT_EQ(tavlon(1, TAVLON_OPTION, asParam(2 * k + 1), &word), TAVLON_OK);
        EXPECT_EQ(word, initial[k]) << k;
    }
    // Selector 8 sets switch 4, and selector 9 reads the same switch back.
    EXPECT_EQ(tavlon(1, TAVLON_OPTION, asParam(8), asParam(1)), TAVLON_OK);
    EXPECT_EQ(tavlon(1, TAVLON_OPTION, asParam(9), &word), TAVLON_OK);
    EXPECT_EQ(word, 1);
    EXPECT_EQ(tavlon(1, TAVLON_OPTION, asParam(2), asParam(0)), TAVLON_OK);
    EXPECT_EQ(inst.state()->mc_on, 0);
    // Selectors beyond 9 change nothing; a read needs a word.
    mp4_state before = *inst.state();
    EXPECT_EQ(tavlon(1, TAVLON_OPTION, asParam(10), asParam(0)), TAVLON_OK);
    EXPECT_EQ(tavlon(1, TAVLON_OPTION, asParam(-2), asParam(0)), TAVLON_OK);
    // Comparing the whole state catches a stray write to any field. Selector -2 is tried as well
    // because it is even, like the selectors that set a switch.
    EXPECT_EQ(std::memcmp(&before, inst.state(), sizeof(mp4_state)), 0);
    EXPECT_EQ(tavlon(1, TAVLON_OPTION, asParam(1), nullptr), TAVLON_REFUSED);
}

TEST(TavlonEntry, AdjustmentResetAndStatusOpcodes)
{
    ScopedInstance inst(1, 176, 144);
    mp4_state* st = inst.state();
    uint8_t picture[16];
    // Only the address matters here. It makes output_last non-null, so that the clearing by the
    // brightness change can be seen.
    st->output_last = picture;
    EXPECT_EQ(tavlon(1, TAVLON_SET_ADJUSTMENT, asParam(0), asParam(200)), TAVLON_OK);
    EXPECT_EQ(st->adjust.brightness, 127);
    EXPECT_EQ(st->output_last, nullptr);
    // The inputs are limited to -128 to 127 and the expected values fit 2 * (value + 128): 300
    // becomes 127 and gives 510, and -128 gives 0 for the saturation.
    EXPECT_EQ(tavlon(1, TAVLON_SET_ADJUSTMENT, asParam(1), asParam(300)), TAVLON_OK);
    EXPECT_EQ(st->adjust.contrast, 510);
    EXPECT_EQ(tavlon(1, TAVLON_SET_ADJUSTMENT, asParam(2), asParam(-128)), TAVLON_OK);
    EXPECT_EQ(st->adjust.saturation, 0);
    EXPECT_EQ(st->adjust.saturation_words[3], 0);
    picture_adjust before = st->adjust;
    // Selector 3 names no adjustment. It is accepted, yet it leaves the whole adjustment structure
    // as it was.
    EXPECT_EQ(tavlon(1, TAVLON_SET_ADJUSTMENT, asParam(3), asParam(5)), TAVLON_OK);
    EXPECT_EQ(std::memcmp(&before, &st->adjust, sizeof(before)), 0);

    // A reset forgets the references (they belong to another time) but not
    // that the stream has B pictures.
    st->b_seen = 1;
    st->references_since_reset = 2;
    st->newest_reference_shown = 1;
    // The result is TAVLON_REFUSED although the reset has done its work, so a caller cannot judge
    // this opcode by its result; the state below shows what happened. TAVLON_FRAME_INFO answers in
    // the same way.
    EXPECT_EQ(tavlon(1, TAVLON_RESET, nullptr, nullptr), TAVLON_REFUSED);
    EXPECT_EQ(st->b_seen, 1);
    EXPECT_EQ(st->references_since_reset, 0);
    EXPECT_EQ(st->newest_reference_shown, 0);

    st->vop_coding_type = B_VOP;
    st->picture_counter = 12;
    st->vop_coded = 1;
    st->shown_late = 1;
    TavlonFrameStatus status;
    // The pattern shows up any field that the call fails to write; the zeros expected below
    // therefore have to be stored by it.
    std::memset(&status, 0x55, sizeof(status));
    EXPECT_EQ(tavlon(1, TAVLON_FRAME_INFO, nullptr, &status), TAVLON_REFUSED);
    EXPECT_EQ(status.picture_type, 2);
    EXPECT_EQ(status.pictures_decoded, 12);
    EXPECT_EQ(status.vop_coded, 1);
    EXPECT_EQ(status.shown_late, 1);
    EXPECT_EQ(status.stream_changed, 0);
    EXPECT_EQ(status.packed, 0);
    EXPECT_EQ(status.reference_held, 0);  // nothing decoded since the reset
    // A reference decoded and not yet shown waits for the caller, also where
    // the frames are packed: the stream may end before the placeholder that
    // would show it.
    st->references_since_reset = 2;
    // A reference counts as held when pictures were decoded since the reset and the newest one has
    // not been shown. With 0 references the answer was 0 above, with 2 and not shown it is 1, and
    // with 2 and shown it is 0 again.
    st->newest_reference_shown = 0;
    for (int32_t packed : {0, 1}) {
        st->packed_mode = packed;
        tavlon(1, TAVLON_FRAME_INFO, nullptr, &status);
        EXPECT_EQ(status.reference_held, 1) << "packed " << packed;
        EXPECT_EQ(status.packed, packed);
    }
    st->packed_mode = 0;
    st->newest_reference_shown = 1;
    tavlon(1, TAVLON_FRAME_INFO, nullptr, &status);
    EXPECT_EQ(status.reference_held, 0);

    EXPECT_EQ(tavlon(1, TAVLON_SET_NOISE, asParam(6), asParam(1)), TAVLON_OK);
    EXPECT_EQ(st->noise_on, 1);
    EXPECT_EQ(st->noise.level, 6);
    // Switching the noise off ignores the level that comes with it: 2 is passed, and the stored
    // level stays 6.
    EXPECT_EQ(tavlon(1, TAVLON_SET_NOISE, asParam(2), asParam(0)), TAVLON_OK);
    EXPECT_EQ(st->noise_on, 0);
    EXPECT_EQ(st->noise.level, 6);
}

TEST(TavlonEntry, OutputFormatSelection)
{
    ScopedInstance inst(1, 176, 144, 500, 5);
    // This is a reference into the live state, so each check below sees the selection made by the
    // latest call.
    const output_selection& o = inst.state()->output_format;
    // A row direction of 1 means top-down and -1 bottom-up. Several codes share a kind and differ
    // in direction alone, such as 6 and 7, or 3 and 13; code 12 has the kind -1.
    struct Case {
        int32_t code, kind, direction;
    } cases[] = {{1, 2, 1}, {2, 2, 1}, {4, 4, -1}, {5, 4, 1},   {6, 3, -1},  {7, 3, 1},  {8, 2, -1},
                 {9, 2, 1}, {10, 2, -1}, {11, 2, 1}, {12, -1, 1}, {14, 4, -1}, {3, 0, 1}, {13, 0, -1}};
    for (const Case& c : cases) {
        TavlonInitParams p = initParams(176, 144, 500, c.code);
        EXPECT_EQ(tavlon(1, TAVLON_SET_OUTPUT_FORMAT, &p, nullptr), TAVLON_OK);
        EXPECT_EQ(o.format, c.code);
        EXPECT_EQ(o.kind, c.kind) << c.code;
        EXPECT_EQ(o.row_direction, c.direction) << c.code;
    }
    // An unknown code keeps the kind and turns the rows top-down.
    TavlonInitParams p = initParams(176, 144, 500, 9);
    // The loop ended on code 13 with kind 0. Code 9 sets kind 2 first, so the 2 seen after code 99
    // can only be the kept value.
    tavlon(1, TAVLON_SET_OUTPUT_FORMAT, &p, nullptr);
    p.output_format = 99;
    EXPECT_EQ(tavlon(1, TAVLON_SET_OUTPUT_FORMAT, &p, nullptr), TAVLON_OK);
    EXPECT_EQ(o.kind, 2);
    EXPECT_EQ(o.row_direction, 1);
}

TEST(TavlonEntry, UserPlanesConversionAnswersTwoAfterItsWork)
{
    // For 32 x 16 the luma plane has 512 bytes and each chroma plane 128, so the planes start at
    // 0, 512 and 640 in a buffer of 768 bytes. The call hands out pointers into the caller's
    // buffer instead of copying, so that buffer must outlive their use.
    ScopedInstance inst(1, 32, 16, 500, 12);
    std::vector<uint8_t> planes(32 * 16 * 3 / 2);
    TavlonUserPlanes out{};
    TavlonFrame frame{};
    frame.output = &out;
    EXPECT_EQ(tavlon(1, TAVLON_CONVERT_YUV, &frame, planes.data()), TAVLON_REFUSED);
    EXPECT_EQ(out.y, planes.data());
    EXPECT_EQ(out.u, planes.data() + 32 * 16);
    EXPECT_EQ(out.v, planes.data() + 32 * 16 * 5 / 4);
    EXPECT_EQ(out.y_stride, 32);
    EXPECT_EQ(out.uv_stride, 16);
    // The YVU variant reads the same layout with the chroma planes swapped: v is now at 512 and u
    // at 640.
    EXPECT_EQ(tavlon(1, TAVLON_CONVERT_YVU, &frame, planes.data()), TAVLON_REFUSED);
    EXPECT_EQ(out.u, planes.data() + 32 * 16 * 5 / 4);
    EXPECT_EQ(out.v, planes.data() + 32 * 16);
}

TEST(TavlonEntry, DecodeRefusalsAndEmptyFrames)
{
    ScopedInstance inst(1, 176, 144, 500);
    std::vector<uint8_t> data = volOnly(176, 144, 30);
    TavlonFrame frame = frameOf(data);
    // A length of zero or below is an empty frame, which is accepted and does nothing.
    frame.length = 0;
    EXPECT_EQ(tavlon(1, TAVLON_DECODE, &frame, nullptr), TAVLON_OK);
    frame.length = -4;
    EXPECT_EQ(tavlon(1, TAVLON_DECODE, &frame, nullptr), TAVLON_OK);
    // The frame is rebuilt to get its real length back. With the length still at -4 it would count
    // as empty, and the null bitstream would not be what is tested.
    frame = frameOf(data);
    frame.bitstream = nullptr;
    EXPECT_EQ(tavlon(1, TAVLON_DECODE, &frame, nullptr), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(1, TAVLON_DECODE, nullptr, nullptr), TAVLON_REFUSED);

    // A frame of headers only holds no picture.
    frame = frameOf(data);
    EXPECT_EQ(tavlon(1, TAVLON_DECODE, &frame, nullptr), TAVLON_NO_PICTURE);
    // A repeat frame reports no picture.
    std::vector<uint8_t> repeat = {0x7F};
    // The single byte 0x7F asks for the last picture again. No picture has been decoded in this
    // instance, and the answer is still "no picture" rather than a refusal.
    frame = frameOf(repeat);
    EXPECT_EQ(tavlon(1, TAVLON_DECODE, &frame, nullptr), TAVLON_NO_PICTURE);
}

TEST(TavlonEntry, CodecVersionsOutsideTheSupportedRangesAreRefused)
{
    // The rows sit on both sides of the limits: 263 passes and 264 does not, 399 fails and 400
    // passes, 501 passes and 502 does not. The data holds headers only, so TAVLON_NO_PICTURE means
    // that the version was accepted.
    struct Case {
        int32_t version, result;
    } cases[] = {{0, TAVLON_REFUSED},  {399, TAVLON_REFUSED}, {502, TAVLON_REFUSED},  {264, TAVLON_REFUSED},
                 {263, TAVLON_NO_PICTURE}, {400, TAVLON_NO_PICTURE}, {501, TAVLON_NO_PICTURE},
                 {311, TAVLON_NO_PICTURE}};
    std::vector<uint8_t> data = volOnly(176, 144, 30);
    for (const Case& c : cases) {
        // The version is fixed when the instance is created, so each row needs an instance of its
        // own.
        ScopedInstance inst(1, 176, 144, c.version);
        TavlonFrame frame = frameOf(data);
        EXPECT_EQ(tavlon(1, TAVLON_DECODE, &frame, nullptr), c.result) << c.version;
    }
}

// The four-character code chooses the bitstream; a version that user data
// announces later names the encoder only. Versions this core does not know
// refused every later frame (the player showed black pictures), and 311
// would have sent MPEG-4 frames to the other bitstream's decoder.
TEST(TavlonEntry, VersionLearnedFromUserDataNeverRefusesLaterFrames)
{
    for (const char* text : {"Zemb502", "Zemb399", "Zemb311", "Zemb0"}) {
        SCOPED_TRACE(text);
        ScopedInstance inst(1, 176, 144, 500);
        VolFields f;
        BitWriter stream;
        writeVol(stream, f);
        writeUserData(stream, text);
        std::vector<uint8_t> data = stream.data();
        TavlonFrame frame = frameOf(data);
        EXPECT_EQ(tavlon(1, TAVLON_DECODE_HEADERS, &frame, nullptr), TAVLON_OK);
        // The version is the number after the four letters, so "Zemb502" gives 502. It is stored
        // in codec_version, while bitstream_version keeps the 500 given at init.
        EXPECT_EQ(inst.state()->codec_version, std::atoi(text + 4));
        // The second pass is the one that counts: by now the announced version is stored, and it
        // must not affect whether the frame is accepted.
        EXPECT_EQ(tavlon(1, TAVLON_DECODE_HEADERS, &frame, nullptr), TAVLON_OK);
        // Headers without a picture: no picture, not a refusal.
        EXPECT_EQ(tavlon(1, TAVLON_DECODE, &frame, nullptr), TAVLON_NO_PICTURE);
        EXPECT_EQ(inst.state()->bitstream_version, 500);
    }
}

TEST(TavlonEntry, ParseHeadersReportsTheVideoObjectLayer)
{
    std::vector<uint8_t> data = volOnly(352, 288, 30000);
    TavlonFrame frame = frameOf(data);
    TavlonStreamInfo info;
    // The fill value makes sure that the zeros expected below are written by the call and are not
    // left over.
    std::memset(&info, 0x7F, sizeof(info));
    ASSERT_EQ(tavlon(9, TAVLON_PARSE_HEADERS, &frame, &info), TAVLON_OK);
    EXPECT_EQ(info.width, 352);
    EXPECT_EQ(info.height, 288);
    EXPECT_EQ(info.time_increment_resolution, 30000);
    // Without user data there is no encoder to report, so version, build and the packed flag are
    // zero.
    EXPECT_EQ(info.codec_version, 0);
    EXPECT_EQ(info.build, 0);
    EXPECT_EQ(info.packed, 0);
    EXPECT_EQ(info.reserved0, 0);
    for (int32_t word : info.reserved) {
        EXPECT_EQ(word, 0);
    }
    // It needs no instance and touches none.
    EXPECT_EQ(tavlon_first_instance(), nullptr);

    BitWriter packed;
    VolFields f;
    writeVol(packed, f);
    // The text yields three values: 501 is the version, 1393 after the b is the build, and the
    // trailing p marks packed frames.
    writeUserData(packed, "Zemb501b1393p");
    data = packed.data();
    frame = frameOf(data);
    ASSERT_EQ(tavlon(9, TAVLON_PARSE_HEADERS, &frame, &info), TAVLON_OK);
    EXPECT_EQ(info.codec_version, 501);
    EXPECT_EQ(info.build, 1393);
    EXPECT_EQ(info.packed, 1);
    EXPECT_EQ(info.interlaced, 0);

    // Interlaced pictures are refused when decoded: the caller learns it
    // from the headers, before it opens an instance for them.
    BitWriter interlaced;
    f.interlaced = true;
    writeVol(interlaced, f);
    data = interlaced.data();
    frame = frameOf(data);
    ASSERT_EQ(tavlon(9, TAVLON_PARSE_HEADERS, &frame, &info), TAVLON_OK);
    EXPECT_EQ(info.interlaced, 1);
    EXPECT_EQ(info.width, f.width);

    // A repeat frame carries no headers, so there is nothing to report. The two-byte form with a
    // trailing zero is recognized too.
    std::vector<uint8_t> repeat = {0x7F, 0x00};
    frame = frameOf(repeat);
    EXPECT_EQ(tavlon(9, TAVLON_PARSE_HEADERS, &frame, &info), TAVLON_NO_PICTURE);
    EXPECT_EQ(tavlon(9, TAVLON_PARSE_HEADERS, nullptr, &info), TAVLON_REFUSED);
    EXPECT_EQ(tavlon(9, TAVLON_PARSE_HEADERS, &frame, nullptr), TAVLON_REFUSED);
}

TEST(TavlonEntry, CallerProvidedBuffersAreUsedAndNotFreed)
{
    TavlonInitParams p = initParams(200, 120, 500);
    TavlonMemorySizes sizes{};
    ASSERT_EQ(tavlon(1, TAVLON_MEMORY_SIZES, &p, &sizes), TAVLON_OK);
    // These pointers own the buffers until the test ends, well after the release. If the core
    // freed a buffer as well, it would be freed twice.
    std::vector<std::unique_ptr<uint8_t, decltype(&std::free)>> buffers;
    const uint32_t list[8] = {sizes.frame[0], sizes.frame[1], sizes.frame[2], sizes.frame[3],
                              sizes.state,    sizes.tables,   sizes.bit_reader, sizes.instance};
    void* addresses[8];
    for (int i = 0; i < 8; ++i) {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up: 100 bytes would become 128.
        void* b = std::aligned_alloc(64, (list[i] + 63) / 64 * 64);
        ASSERT_NE(b, nullptr);
        // The state, tables, bit reader and instance are handed over zeroed, since the core does
        // not clear them. The frames get 0xAB so that a later check can see whether they were
        // touched.
        std::memset(b, i >= 4 ? 0 : 0xAB, list[i]);
        buffers.emplace_back(static_cast<uint8_t*>(b), &std::free);
        addresses[i] = b;
    }
    for (int f = 0; f < 3; ++f) {
        p.reference_frame[f] = addresses[f];
    }
    p.display_frame = addresses[3];
    p.state = addresses[4];
    p.tables = addresses[5];
    p.bit_reader = addresses[6];
    p.instance = addresses[7];
    ASSERT_EQ(tavlon(11, TAVLON_INIT, &p, nullptr), TAVLON_OK);
    decoder_instance* inst = tavlon_find_instance(11);
    ASSERT_EQ(static_cast<void*>(inst), addresses[7]);
    EXPECT_EQ(static_cast<void*>(inst->state), addresses[4]);
    EXPECT_EQ(static_cast<void*>(inst->tables), addresses[5]);
    EXPECT_EQ(inst->state->caller_owns_buffers, 1);
    const uint8_t* frame0 = static_cast<const uint8_t*>(addresses[0]);
    // The first plane may start up to 31 bytes into the buffer, which leaves room for alignment.
    // The 1024 extra bytes in the frame size cover this shift, so the v plane still ends inside
    // the buffer.
    EXPECT_GE(inst->origin[0].y, frame0);
    EXPECT_LT(inst->origin[0].y, frame0 + 32);
    EXPECT_LE(inst->origin[0].v + inst->state->chroma_plane_size, frame0 + sizes.frame[0]);
    // The core zeroes nothing it is given: the frames keep their bytes.
    EXPECT_EQ(inst->interior[0].y[0], 0xAB);
    // The buffers stay the caller's: release frees none of them (the
    // sanitizer builds would report it).
    EXPECT_EQ(tavlon(11, TAVLON_RELEASE, nullptr, nullptr), TAVLON_OK);
    EXPECT_EQ(tavlon_first_instance(), nullptr);

    // Missing or misaligned buffers are refused.
    p.tables = nullptr;
    EXPECT_EQ(tavlon(11, TAVLON_INIT, &p, nullptr), TAVLON_REFUSED);
    // The tables are put back first, so that the second refusal is due to the misaligned state
    // alone.
    p.tables = addresses[5];
    p.state = static_cast<uint8_t*>(addresses[4]) + 1;
    EXPECT_EQ(tavlon(11, TAVLON_INIT, &p, nullptr), TAVLON_REFUSED);
    EXPECT_EQ(tavlon_first_instance(), nullptr);
}
