// Stream headers read from hand-made bitstreams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "CodecTestSupport.h"
#include "StreamBuilder.h"
#include "codec/frame_driver.h"
#include "codec/headers.h"
#include "codec/motion_comp.h"

using namespace codec_test;

namespace {

// A reader over a writer's bytes; the bytes live as long as the object.
struct Reader {
    // The reader is set up over this object's own copy of the bytes, so the writer may change or
    // go away afterwards. Do not copy or move a Reader: bytes must exist before br_init runs, and
    // br belongs to the bytes of this very object.
    explicit Reader(const BitWriter& w) : bytes(w.data()) { br_init(&br, bytes.data(), static_cast<uint32_t>(bytes.size())); }
    std::vector<uint8_t> bytes;
    bit_reader br;
};

// Writes one layer header and parses it into the instance, returning the parser's result. State
// and matrices stay in the instance, so successive calls on it act like layers following each
// other in a stream.
int32_t readVolInto(ScopedInstance& inst, const VolFields& f, bool* accepted = nullptr)
{
    BitWriter w;
    writeVol(w, f);
    Reader r(w);
    int ok = read_video_object_layer(&r.br, inst.state(), inst.get()->tables);
    if (accepted) {
        *accepted = ok != 0;
    }
    return ok;
}

}  // namespace

TEST(UserData, DecoderSignalling)
{
    // The number after the marker is the version, a later b gives the build and a closing p the
    // packed flag. The b that ends the marker itself sets no build, so "Zemb500" leaves it alone.
    // The form with "Build" sets no packed flag despite its p. An oversized number saturates at
    // INT32_MAX, and text without the marker changes nothing.
    struct Case {
        const char* text;
        int32_t version, build, packed;
    } cases[] = {
        {"Zemb501b1393p", 501, 1393, 1},
        {"Zemb412Build1100p", 412, 1100, 0},
        {"Zemb500", 500, 7, 0},
        {"xyzZemb503", 503, 7, 0},
        {"abcZemb503", 503, 0, 0},  // the b of abc is no marker: build from "cZemb503"
        {"Zemb412", 412, 7, 0},
        {"Zembx", 0, 7, 0},
        {"Zemb -42", -42, 7, 0},
        {"Zemb99999999999", INT32_MAX, 7, 0},
        {"nothing here, p and b", 480, 7, 0},
        {"Zemb480 b 12", 480, 12, 0},
    };
    for (const Case& c : cases) {
        ScopedInstance inst(1, 200, 120, 480);
        mp4_state* st = inst.state();
        // A value no text sets, which tells a build that was left alone (7) from one that was
        // parsed as 0.
        st->build = 7;
        apply_user_data_text(st, c.text, static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(st->codec_version, c.version) << c.text;
        EXPECT_EQ(st->build, c.build) << c.text;
        EXPECT_EQ(st->packed_mode, c.packed) << c.text;
        EXPECT_EQ(st->packed_marker_seen, c.packed) << c.text;
        // 500 and above switch to the macroblock-aligned reference area.
        EXPECT_EQ(st->ref_width, c.version >= 500 && !std::strstr(c.text, "Build") ? 208 : 200) << c.text;
    }
}

TEST(UserData, LongUserDataKeepsItsMarkerAndStopsAtTheEnd)
{
    ScopedInstance inst(1, 176, 144, 400);
    // 70 bytes whose marker lies in the first six: a text ring of 64 bytes
    // lost it to the wrap, and with it the marker's chroma rule.
    std::string text = "Zemb45" + std::string(64, 'x');
    BitWriter w;
    writeUserData(w, text);
    // A start code right behind the text, to show that reading stops in front of it and leaves it
    // for the next header reader.
    w.put(0x000001B6, 32);
    Reader r(w);
    EXPECT_EQ(read_user_data(&r.br, inst.state()), 1);
    EXPECT_EQ(inst.state()->codec_version, 45);
    EXPECT_EQ(inst.state()->own_marker, 1);
    // br_show only looks, so seeing the whole code here means that none of its 32 bits were taken
    // as user data.
    EXPECT_EQ(br_show(&r.br, 32), 0x000001B6u);

    // A marker in the last 64 bytes is found.
    BitWriter w2;
    // 10 + 7 + 40 = 57 bytes, with the marker starting at byte 10. The version also has to replace
    // the 45 left by the first text.
    writeUserData(w2, std::string(10, 'y') + "Zemb450" + std::string(40, 'z'));
    Reader r2(w2);
    read_user_data(&r2.br, inst.state());
    EXPECT_EQ(inst.state()->codec_version, 450);

    // User data running to the end of the frame stops there.
    BitWriter w3;
    writeUserData(w3, "Zemb412");
    Reader r3(w3);
    EXPECT_EQ(read_user_data(&r3.br, inst.state()), 1);
    EXPECT_EQ(inst.state()->codec_version, 412);
    // With no start code behind the text, the end of the data is what ends the search.
    EXPECT_TRUE(br_at_end(&r3.br));
}

TEST(VideoObjectLayer, StoresTheLayerFields)
{
    ScopedInstance inst(1, 200, 120);
    VolFields f;
    // The layer syntax carries the quarter-sample flag only for versions other than 1, so
    // quarterSample below needs this.
    f.verid = 2;
    f.vbv = true;
    f.width = 200;
    f.height = 120;
    // The fixed increment is coded in as many bits as resolution - 1 needs: 24 fits in 5. A wrong
    // width would shift every field after it, so the checks on later fields cover this as well.
    f.resolution = 25;
    f.fixedRate = true;
    f.fixedIncrement = 1;
    f.obmcDisable = false;
    f.quarterSample = true;
    f.complexityEstimation = true;
    f.resyncMarkerDisable = false;
    f.dataPartitioned = true;
    f.reversibleVlc = true;
    bool accepted = false;
    readVolInto(inst, f, &accepted);
    ASSERT_TRUE(accepted);
    const mp4_state* st = inst.state();
    EXPECT_EQ(st->video_object_layer_verid, 2);
    EXPECT_EQ(st->vbv_parameters, 1);
    EXPECT_EQ(st->first_half_bit_rate, 100);
    EXPECT_EQ(st->vop_time_increment_resolution, 25);
    EXPECT_EQ(st->fixed_vop_rate, 1);
    EXPECT_EQ(st->fixed_vop_time_increment, 1);
    EXPECT_EQ(st->video_object_layer_width, 200);
    EXPECT_EQ(st->video_object_layer_height, 120);
    // Several flags are stored in the negative sense of the syntax, so 0 here means that
    // overlapped motion compensation is in use. Complexity estimation is likewise requested with
    // true above and read back as a disable flag of 0.
    EXPECT_EQ(st->obmc_disable, 0);
    EXPECT_EQ(st->quarter_sample, 1);
    EXPECT_EQ(st->complexity_estimation_disable, 0);
    EXPECT_EQ(st->estimation.estimation_method, 0);
    EXPECT_EQ(st->estimation.halfpel4, 1);
    EXPECT_EQ(st->resync_marker_disable, 0);
    EXPECT_EQ(st->data_partitioned, 1);
    EXPECT_EQ(st->reversible_vlc, 1);
    EXPECT_EQ(st->quant_precision, 5);
    EXPECT_EQ(st->reparse_counter, -2);
    EXPECT_EQ(st->vol_seen, 1);
}

TEST(VideoObjectLayer, TimeIncrementWidthAndObmc)
{
    // The width is the number of bits that hold resolution - 1, and at least one: 32 gives 31 and
    // 5 bits, 33 gives 32 and 6 bits. Resolutions 0 and 1 are expected to switch overlapped
    // compensation off although the layer asks for it.
    struct Case {
        int32_t resolution;
        int bits;
        int32_t obmc;
    } cases[] = {{1, 1, 1}, {0, 1, 1}, {2, 1, 0}, {30, 5, 0}, {32, 5, 0}, {33, 6, 0}, {65535, 16, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(time_increment_bits(c.resolution), c.bits) << c.resolution;
        ScopedInstance inst(1, 176, 144);
        VolFields f;
        f.resolution = c.resolution;
        f.obmcDisable = false;
        f.fixedRate = true;
        f.fixedIncrement = 1;
        ASSERT_EQ(readVolInto(inst, f), 1);
        EXPECT_EQ(inst.state()->obmc_disable, c.obmc) << c.resolution;
        // Directly behind the width-dependent reading, an increment of 1 survives only if exactly
        // the bits written are read: one bit too few would give 0, except where the width is 1.
        EXPECT_EQ(inst.state()->fixed_vop_time_increment, 1);
    }
    // The smallest 32-bit value, written as a difference because 2147483648 does not fit an int
    // before the minus sign applies. The lower limit of one bit must hold for negative resolutions
    // as well.
    EXPECT_EQ(time_increment_bits(-2147483647 - 1), 1);
}

TEST(VideoObjectLayer, QuantisationMatrices)
{
    ScopedInstance inst(1, 176, 144);
    const decoder_tables* t = inst.get()->tables;
    VolFields f;
    f.quantType = true;
    // The 0 ends the list early and the last weight before it fills the rest, so position 0 gets
    // 10 and positions 1 to 63 get 20. The full list below has all 64 weights and needs no end
    // mark.
    f.intraMatrix = {10, 20, 0};
    std::vector<int> full(64);
    for (int i = 0; i < 64; ++i) {
        full[i] = 100 + i;
    }
    f.nonIntraMatrix = full;
    ASSERT_EQ(readVolInto(inst, f), 1);
    EXPECT_EQ(inst.state()->quant_type, 1);
    // Weights arrive in zig-zag order but are stored by raster position, so each expected index
    // goes through the scan table.
    EXPECT_EQ(t->intra_quant_matrix[t->zig_zag_scan[0]], 10);
    for (int i = 1; i < 64; ++i) {
        EXPECT_EQ(t->intra_quant_matrix[t->zig_zag_scan[i]], 20) << i;
        EXPECT_EQ(t->nonintra_quant_matrix[t->zig_zag_scan[i]], 100 + i) << i;
    }
    // quant_type 0 keeps the matrices; quant_type 1 without a list loads the defaults.
    VolFields plain;
    // Uses the same instance on purpose: whether the matrices are kept can be seen only while the
    // custom weights from the first layer are still loaded.
    ASSERT_EQ(readVolInto(inst, plain), 1);
    EXPECT_EQ(t->intra_quant_matrix[0], 10);
    VolFields defaults;
    defaults.quantType = true;
    ASSERT_EQ(readVolInto(inst, defaults), 1);
    // 8 is the first weight of the default intra matrix and 33 the last of the default non-intra
    // matrix. Both differ from the 10 and 163 loaded before, so leftovers would show.
    EXPECT_EQ(t->intra_quant_matrix[0], 8);
    EXPECT_EQ(t->nonintra_quant_matrix[63], 33);
    // A list that begins with 0 has no weight to repeat: the layer is refused.
    VolFields empty;
    empty.quantType = true;
    empty.intraMatrix = {0};
    EXPECT_EQ(readVolInto(inst, empty), 0);
}

TEST(VideoObjectLayer, MissingStartCodeAndShapeOnlyLayers)
{
    ScopedInstance inst(1, 176, 144);
    VolFields f;
    // The video object start code may be absent; the layer's own start code is enough for
    // acceptance.
    f.videoObjectStartCode = false;
    EXPECT_EQ(readVolInto(inst, f), 1);
    BitWriter w;
    w.put(0x000001B6, 32);
    Reader r(w);
    EXPECT_EQ(read_video_object_layer(&r.br, inst.state(), inst.get()->tables), 0);
    // A refused start code must not be consumed, so that the caller can offer the same position to
    // another header reader.
    EXPECT_EQ(br_consumed(&r.br), 0);

    VolFields shapeOnly;
    // Shape 2 is binary only, whose layer header ends earlier than that of a rectangular one. The
    // version taken from the user data behind it shows that the reader found the right end, and
    // that the layer reader goes on through following user data by itself.
    shapeOnly.shape = 2;
    shapeOnly.width = 999;
    BitWriter w2;
    writeVol(w2, shapeOnly);
    writeUserData(w2, "Zemb412");
    Reader r2(w2);
    EXPECT_EQ(read_video_object_layer(&r2.br, inst.state(), inst.get()->tables), 1);
    EXPECT_EQ(inst.state()->codec_version, 412);
}

TEST(PictureHeader, TimesOfReferencesAndBPictures)
{
    // Four pictures lie in one stream in coding order, so the B picture at 200 comes after the P
    // picture at 300 that it refers to. The header calls below must run in the same order, because
    // each builds on the times the previous ones left.
    ScopedInstance inst(1, 176, 144);
    mp4_state* st = inst.state();
    st->vop_time_increment_resolution = 1000;
    BitWriter w;
    VopFields v;
    v.resolution = 1000;
    v.type = I_VOP;
    v.increment = 100;
    writeVop(w, v);
    // Fills up to a byte boundary, where the next picture's start code has to begin.
    w.stuffing();
    v.type = P_VOP;
    v.increment = 300;
    writeVop(w, v);
    w.stuffing();
    v.type = B_VOP;
    v.increment = 200;
    writeVop(w, v);
    w.stuffing();
    v.type = P_VOP;
    // Each one bit adds a full second, so the time becomes 2 * 1000 + 5 = 2005.
    v.moduloOnes = 2;
    v.increment = 5;
    writeVop(w, v);
    Reader r(w);
    ASSERT_EQ(read_vop_header(&r.br, st), 1);
    EXPECT_EQ(st->time_newest, 100);
    ASSERT_EQ(read_vop_header(&r.br, st), 1);
    EXPECT_EQ(st->time_newest, 300);
    EXPECT_EQ(st->time_older, 100);
    // The distance between the two references, 300 - 100. The B picture keeps it and adds its own
    // distance from the older one, trb = 200 - 100.
    EXPECT_EQ(st->trd, 200);
    ASSERT_EQ(read_vop_header(&r.br, st), 1);
    EXPECT_EQ(st->vop_coding_type, B_VOP);
    // A B picture is never a reference, so it must leave the last reference type and both
    // reference times as they were.
    EXPECT_EQ(st->last_non_b_type, P_VOP);
    EXPECT_EQ(st->trd, 200);
    EXPECT_EQ(st->trb, 100);
    EXPECT_EQ(st->vop_fcode_backward, 1);
    // B-picture resync markers never have fewer than 18 bits.
    EXPECT_EQ(st->resync_marker_length, 18);
    ASSERT_EQ(read_vop_header(&r.br, st), 1);
    EXPECT_EQ(st->time_base_newest, 2);
    EXPECT_EQ(st->time_newest, 2005);
    // 2005 - 300: measured from the previous P picture, not from the B picture at 200 that was
    // read in between.
    EXPECT_EQ(st->trd, 1705);
}

TEST(PictureHeader, FieldsAndIncrementWidths)
{
    // The increments need every bit of their field: 29 takes 5 bits and 65534 takes 16, while
    // resolution 1 still has a one-bit field.
    struct Case {
        int32_t resolution;
        int32_t increment;
    } cases[] = {{1, 1}, {30, 29}, {65535, 65534}};
    for (const Case& c : cases) {
        ScopedInstance inst(1, 176, 144);
        mp4_state* st = inst.state();
        st->vop_time_increment_resolution = c.resolution;
        BitWriter w;
        VopFields v;
        v.type = P_VOP;
        v.resolution = c.resolution;
        v.increment = c.increment;
        v.rounding = 1;
        v.intraDcVlcThr = 3;
        v.quant = 31;
        v.fcodeForward = 7;
        writeVop(w, v);
        // Three known bits right behind the header; reading them back at the end proves that the
        // header consumed exactly its own length.
        w.put(0x5, 3);
        Reader r(w);
        ASSERT_EQ(read_vop_header(&r.br, st), 1) << c.resolution;
        EXPECT_EQ(st->vop_time_increment, c.increment);
        EXPECT_EQ(st->vop_rounding_type, 1);
        EXPECT_EQ(st->intra_dc_vlc_thr, 3);
        // Threshold 3 switches the intra DC coefficients to the AC table from quantiser 17 upward,
        // and 31 lies above that.
        EXPECT_EQ(st->use_intra_dc_vlc, 0);
        EXPECT_EQ(st->quantizer, 31);
        EXPECT_EQ(st->vop_fcode_forward, 7);
        // The marker grows with the forward fcode: 16 + 7 = 23 bits.
        EXPECT_EQ(st->resync_marker_length, 23);
        EXPECT_EQ(br_get(&r.br, 3), 0x5u);
    }
}

TEST(PictureHeader, NotCodedPictureAndRefusals)
{
    ScopedInstance inst(1, 176, 144);
    mp4_state* st = inst.state();
    st->vop_time_increment_resolution = 30;
    {
        BitWriter w;
        VopFields v;
        v.coded = false;
        writeVop(w, v);
        // A picture that is not coded ends right after that flag. No quantiser or fcode follows,
        // so these 8 bits must be the next thing read, and the result is still 1 because the
        // header itself is valid.
        w.put(0xAB, 8);
        Reader r(w);
        ASSERT_EQ(read_vop_header(&r.br, st), 1);
        EXPECT_EQ(st->vop_coded, 0);
        EXPECT_EQ(br_get(&r.br, 8), 0xABu);
    }
    // Each row spoils one thing and keeps the others valid, so a refusal can be traced to its
    // cause.
    struct Refusal {
        const char* what;
        int type, quant, fcodeForward, fcodeBackward;
        int32_t interlaced, shape;
    } refusals[] = {
        {"fcode 0", P_VOP, 4, 0, 1, 0, 0},
        {"backward fcode 0", B_VOP, 4, 1, 0, 0, 0},
        {"quantiser 0", I_VOP, 0, 1, 1, 0, 0},
        {"interlaced", I_VOP, 4, 1, 1, 1, 0},
        {"shape", I_VOP, 4, 1, 1, 0, 1},
    };
    for (const Refusal& c : refusals) {
        // Interlacing and shape are properties of the layer, not of the picture header, so they
        // are set in the state rather than written to the stream.
        st->interlaced = c.interlaced;
        st->video_object_layer_shape = c.shape;
        BitWriter w;
        VopFields v;
        v.type = c.type;
        v.quant = c.quant;
        v.fcodeForward = c.fcodeForward;
        v.fcodeBackward = c.fcodeBackward;
        writeVop(w, v);
        Reader r(w);
        EXPECT_EQ(read_vop_header(&r.br, st), 0) << c.what;
    }
    // Undoes the last row. With the shape still set, the next header would be refused for that and
    // the quantiser would go untested.
    st->interlaced = 0;
    st->video_object_layer_shape = 0;
    // A quantiser wider than 31 (quant_precision 6) is refused.
    st->quant_precision = 6;
    BitWriter w;
    VopFields v;
    v.quant = 40;
    // Writer and state must agree on six bits; 40 does not fit in five, and a mismatch would
    // misalign the fields behind it.
    v.quantPrecision = 6;
    writeVop(w, v);
    Reader r(w);
    EXPECT_EQ(read_vop_header(&r.br, st), 0);
}

TEST(PictureHeader, StartCodeSearchIsBounded)
{
    ScopedInstance inst(1, 176, 144);
    BitWriter near;
    // The filler has no zero bytes, so it cannot form a start code by itself. 90 bytes of it are
    // still searched through, while 120 are too many.
    near.bytes(std::string(90, 'a'));
    VopFields v;
    writeVop(near, v);
    Reader r(near);
    EXPECT_EQ(read_vop_header(&r.br, inst.state()), 1);

    BitWriter far;
    far.bytes(std::string(120, 'a'));
    writeVop(far, v);
    Reader r2(far);
    EXPECT_EQ(read_vop_header(&r2.br, inst.state()), 0);
    // The refusal must also come early: at most 101 bytes are used up, so the search does not run
    // on to the code at byte 120.
    EXPECT_LE(br_consumed(&r2.br), 101 * 8);
}

TEST(SpriteTrajectory, ComponentsAndBrightness)
{
    // The rows are ends of the code's ranges. In the shortest form a set sign bit means value + 1,
    // so 1111 gives 15 + 1 = 16, and a clear one means value - 16, so 0000 gives -16; zero has no
    // code. The longer forms continue outward from there, and 113 follows directly on 112.
    struct Brightness {
        const char* bits;
        int32_t value;
    } factors[] = {{"0 0 0000", -16}, {"0 1 1111", 16},    {"10 0 00000", -48}, {"10 1 11111", 48},
                   {"110 0 000000", -112}, {"110 1 111111", 112}, {"1110 000000000", 113},
                   {"1111 1 1111111111", 1648}};
    for (const Brightness& c : factors) {
        BitWriter w;
        w.bits(c.bits);
        Reader r(w);
        EXPECT_EQ(read_brightness_change_factor(&r.br), c.value) << c.bits;
        EXPECT_EQ(static_cast<size_t>(br_consumed(&r.br)), w.bitCount()) << c.bits;
    }

    ScopedInstance inst(1, 176, 144);
    mp4_state* st = inst.state();
    st->no_of_sprite_warping_points = 3;
    // du, marker, dv, marker per point: 0 / 1; -1 / 3; -3 / 6
    BitWriter w;
    // Each component is a length code followed by that many bits, and a leading 0 bit makes it
    // negative by subtracting 2^n - 1. So 011 00 has length 2 and gives 0 - 3 = -3, 100 110 has
    // length 3 and gives 6, and 00 means length 0 and value 0.
    w.bits("00 1 010 1 1").bits("010 0 1 011 11 1").bits("011 00 1 100 110 1");
    Reader r(w);
    ASSERT_EQ(read_sprite_trajectory(&r.br, st), 1);
    EXPECT_EQ(st->sprite_du[0], 0);
    EXPECT_EQ(st->sprite_dv[0], 1);
    EXPECT_EQ(st->sprite_du[1], -1);
    EXPECT_EQ(st->sprite_dv[1], 3);
    EXPECT_EQ(st->sprite_du[2], -3);
    EXPECT_EQ(st->sprite_dv[2], 6);
    EXPECT_EQ(static_cast<size_t>(br_consumed(&r.br)), w.bitCount());

    // Version 500 builds 370..413 leave out the marker between du and dv.
    st->codec_version = 500;
    st->build = 400;
    st->no_of_sprite_warping_points = 1;
    BitWriter early;
    // du = 1 and dv = 1 stand side by side, and only the marker after dv remains. Reading a marker
    // in between would take the first bit of dv's length code.
    early.bits("010 1 010 1 1");
    Reader r2(early);
    ASSERT_EQ(read_sprite_trajectory(&r2.br, st), 1);
    EXPECT_EQ(st->sprite_du[0], 1);
    EXPECT_EQ(st->sprite_dv[0], 1);
    EXPECT_EQ(static_cast<size_t>(br_consumed(&r2.br)), early.bitCount());
}

TEST(SpriteTrajectory, WarpRecordsOfAnUnmovedPicture)
{
    // Without motion the second and third points add nothing, so both point counts must lead to
    // the same records.
    for (int points : {2, 3}) {
        ScopedInstance inst(1, 176, 144);
        mp4_state* st = inst.state();
        st->no_of_sprite_warping_points = points;
        st->sprite_warping_accuracy = 0;
        ASSERT_TRUE(compute_warping_parameters(st));
        const GmcWarpParams& l = st->gmc_luma;
        // Accuracy 0 counts half samples, so one luma sample is a step of 2, held as 4 with a
        // shift of 1. For x = 7 this gives (4 * 7 + 1) >> 1 = 14, which is 2 * 7.
        EXPECT_EQ(l.a, 4);
        EXPECT_EQ(l.b, 0);
        EXPECT_EQ(l.c, 0);
        EXPECT_EQ(l.d, 4);
        EXPECT_EQ(l.shift, 1);
        EXPECT_EQ(l.rounding_x, 1);
        EXPECT_EQ(l.offset_x, 0);
        const GmcWarpParams& c = st->gmc_chroma;
        EXPECT_EQ(c.a, 1);
        EXPECT_EQ(c.d, 1);
        EXPECT_EQ(c.shift, 1);
        EXPECT_EQ(c.offset_x, 0);
        // Luma sample x maps to 2x half samples, chroma 4xc + 1 to 2xc.
        for (int x : {0, 7, 175}) {
            // The 5 stands for an arbitrary row: with b at 0 it must not influence the horizontal
            // position.
            EXPECT_EQ(((l.a * x + l.b * 5 + l.rounding_x) >> l.shift) + l.offset_x, 2 * x);
            EXPECT_EQ((c.a * (4 * x + 1) + c.offset_x) >> c.shift, 2 * x);
        }
    }
    // A translation by one luma sample (du0 = 2 half samples) moves the offsets.
    ScopedInstance inst(1, 176, 144);
    mp4_state* st = inst.state();
    st->no_of_sprite_warping_points = 2;
    st->sprite_du[0] = 2;
    ASSERT_TRUE(compute_warping_parameters(st));
    EXPECT_EQ(st->gmc_luma.offset_x, 2);
    st->no_of_sprite_warping_points = 1;
    // A single point is a translation and has no records to compute, so callers must ask only from
    // two points upward.
    EXPECT_FALSE(compute_warping_parameters(st));
}

TEST(PictureHeader, SpritePictures)
{
    ScopedInstance inst(1, 176, 144);
    mp4_state* st = inst.state();
    st->vop_time_increment_resolution = 30;
    st->sprite_enable = 2;
    st->no_of_sprite_warping_points = 2;
    st->sprite_brightness_change = 1;
    BitWriter w;
    VopFields v;
    v.type = S_VOP;
    v.rounding = 1;
    // Two points, each as du, marker, dv, marker. Their number must match
    // no_of_sprite_warping_points, since the picture header does not repeat it.
    v.trajectory = "010 1 1 00 1" "00 1 00 1";  // (1, 0), (0, 0)
    v.brightness = "0 1 0011";                   // 4
    writeVop(w, v);
    Reader r(w);
    ASSERT_EQ(read_vop_header(&r.br, st), 1);
    EXPECT_EQ(st->vop_rounding_type, 1);
    EXPECT_EQ(st->sprite_du[0], 1);
    EXPECT_EQ(st->brightness_change_factor, 4);
    // The quantiser comes behind the trajectory and the brightness factor, so its value also shows
    // that both were read at their right length.
    EXPECT_EQ(st->quantizer, 4);
    EXPECT_EQ(st->resync_marker_length, 17);

    // More than three warping points are refused before any trajectory is read.
    st->no_of_sprite_warping_points = 4;
    Reader r2(w);
    EXPECT_EQ(read_vop_header(&r2.br, st), 0);
    // The largest value a six-bit count can hold, far beyond the three entries of the trajectory
    // arrays.
    st->no_of_sprite_warping_points = 63;
    Reader r3(w);
    EXPECT_EQ(read_vop_header(&r3.br, st), 0);
}

TEST(VideoPacketHeader, AcceptsMatchingHeadersOnly)
{
    // 176 x 144 is 11 x 9 = 99 macroblocks, so valid numbers run from 0 to 98 and take 7 bits.
    // That fixes the field width in the packets below and makes 99 the first number to reject.
    ScopedInstance inst(1, 176, 144);
    mp4_state* st = inst.state();
    st->vop_time_increment_resolution = 30;
    st->vop_coding_type = P_VOP;
    st->vop_fcode_forward = 2;
    // Must equal the width the packets below are written with, which is 16 + 2 for the forward
    // fcode set above.
    st->resync_marker_length = 18;
    st->intra_dc_vlc_thr = 0;
    st->use_intra_dc_vlc = 1;
    // Builds the end of one packet and the header of the next. With hec set, the header repeats
    // time, type, threshold and fcode; the increment takes 5 bits because the resolution is 30.
    auto packet = [](int number, int quant, bool hec, int type, int thr, int fcode) {
        BitWriter w;
        w.put(0x3, 3);  // some bits of the previous packet
        w.stuffing();
        w.put(1, 18).put(static_cast<uint32_t>(number), 7).put(static_cast<uint32_t>(quant), 5).put(hec ? 1 : 0, 1);
        if (hec) {
            w.put(0, 1).marker().put(3, 5).marker().put(static_cast<uint32_t>(type), 2);
            w.put(static_cast<uint32_t>(thr), 3).put(static_cast<uint32_t>(fcode), 3);
        }
        return w;
    };
    {
        BitWriter w = packet(33, 9, false, 0, 0, 0);
        Reader r(w);
        // Steps over the previous packet's bits, so the reader stands at the stuffing, where a
        // resync marker may follow.
        br_flush(&r.br, 3);
        // Only a look ahead: the header reader called next has to find the marker still in place.
        EXPECT_TRUE(resync_ahead(&r.br, st));
        ASSERT_EQ(read_video_packet_header(&r.br, st), 1);
        EXPECT_EQ(st->mb_num, 33);
        EXPECT_EQ(st->mb_x, 0);
        // 33 = 3 * 11 + 0, so the packet starts at the left edge of row 3.
        EXPECT_EQ(st->mb_y, 3);
        EXPECT_EQ(st->quantizer, 9);
    }
    {
        BitWriter w = packet(40, 9, true, P_VOP, 7, 2);
        Reader r(w);
        br_flush(&r.br, 3);
        ASSERT_EQ(read_video_packet_header(&r.br, st), 1);
        // The repeated header may change the threshold, and the new value is taken over. 7 turns
        // the separate DC table off at any quantiser.
        EXPECT_EQ(st->intra_dc_vlc_thr, 7);
        EXPECT_EQ(st->use_intra_dc_vlc, 0);
    }
    // The type and fcode of a repeated header have to agree with the picture's, so a difference
    // means the marker was found in damaged data. Number 99 and quantiser 0 are out of range by
    // themselves.
    struct Rejection {
        const char* what;
        int number, quant, type, fcode;
    } rejections[] = {{"type", 40, 9, I_VOP, 2}, {"fcode", 40, 9, P_VOP, 3}, {"number", 99, 9, P_VOP, 2},
                      {"quantiser", 40, 0, P_VOP, 2}};
    for (const Rejection& c : rejections) {
        BitWriter w = packet(c.number, c.quant, true, c.type, 7, c.fcode);
        Reader r(w);
        br_flush(&r.br, 3);
        EXPECT_EQ(read_video_packet_header(&r.br, st), 0) << c.what;
    }
    // Without a resync marker there is no header.
    BitWriter w;
    // 3 in 18 bits is sixteen zeros and two ones, one zero short of the marker.
    w.put(0x3, 3).stuffing().put(3, 18);
    Reader r(w);
    br_flush(&r.br, 3);
    EXPECT_FALSE(resync_ahead(&r.br, st));
    EXPECT_EQ(read_video_packet_header(&r.br, st), 0);
}

TEST(ShortVideoHeader, SourceFormats)
{
    // A group of blocks covers one row of macroblocks up to format 3, two rows in format 4 (2 * 44
    // = 88) and four in format 5 (4 * 88 = 352). perGob * gobs is thus the whole picture, for
    // example 11 * 9 = 99. Width 0 marks the formats to refuse.
    struct Case {
        int format, width, height, perGob, gobs;
    } cases[] = {{1, 128, 96, 8, 6}, {2, 176, 144, 11, 9}, {3, 352, 288, 22, 18}, {4, 704, 576, 88, 18},
                 {5, 1408, 1152, 352, 18}, {0, 0, 0, 0, 0}, {6, 0, 0, 0, 0}, {7, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        ScopedInstance inst(1, 176, 144, 500);
        mp4_state* st = inst.state();
        BitWriter w;
        w.put(0x20, 22).put(17, 8).marker().put(0, 1).put(0, 3).put(static_cast<uint32_t>(c.format), 3);
        w.put(1, 1).put(0, 4).put(12, 5).put(0, 1);
        // A set bit announces one more byte of supplemental data and a clear one ends the list, so
        // the reader has to loop until it meets the 0.
        w.put(1, 1).put(0xAA, 8).put(0, 1);  // one psupp byte
        w.put(0x5, 3);
        Reader r(w);
        const int ok = read_short_video_header(&r.br, st);
        EXPECT_EQ(ok, c.width ? 1 : 0) << c.format;
        if (!ok) {
            // A refused format must leave no trace: neither the mode nor the version may have
            // changed.
            EXPECT_EQ(st->short_video_header, 0);
            EXPECT_EQ(st->codec_version, 500);
            continue;
        }
        EXPECT_EQ(st->short_video_header, 1);
        EXPECT_EQ(st->codec_version, 263);
        EXPECT_EQ(st->video_object_layer_width, c.width);
        EXPECT_EQ(st->video_object_layer_height, c.height);
        EXPECT_EQ(st->num_mb_in_gob, c.perGob);
        EXPECT_EQ(st->num_gobs_in_vop, c.gobs);
        EXPECT_EQ(st->vop_coding_type, P_VOP);
        EXPECT_EQ(st->quantizer, 12);
        EXPECT_EQ(st->temporal_reference, 17);
        // The short header carries neither an fcode nor resync markers, so the reader has to set
        // these fixed values itself, or those of an earlier layer would remain.
        EXPECT_EQ(st->vop_fcode_forward, 1);
        EXPECT_EQ(st->resync_marker_disable, 1);
        EXPECT_EQ(br_get(&r.br, 3), 0x5u);
    }
    // The end marker leaves short-header mode; anything else consumes nothing.
    ScopedInstance inst(1, 176, 144, 500);
    // Set by hand so that leaving the mode can be seen.
    inst.state()->short_video_header = 1;
    BitWriter end;
    end.put(0x3F, 22);
    Reader r(end);
    EXPECT_EQ(read_short_video_header(&r.br, inst.state()), 0);
    EXPECT_EQ(inst.state()->short_video_header, 0);
    EXPECT_EQ(br_consumed(&r.br), 22);
    BitWriter other;
    other.put(0x000001B6, 32);
    Reader r2(other);
    EXPECT_EQ(read_short_video_header(&r2.br, inst.state()), 0);
    EXPECT_EQ(br_consumed(&r2.br), 0);
}

TEST(StreamHeaders, ReadInStreamOrder)
{
    ScopedInstance inst(1, 176, 144, 500);
    mp4_state* st = inst.state();
    BitWriter w;
    w.put(0x000001B0, 32).put(0xF5, 8);
    writeUserData(w, "Zemb412");
    // A visual object header between the user data and the layer has to be passed over without
    // disturbing what was read before it.
    w.put(0x000001B5, 32).put(0x09, 8);  // no identifier, type 1, no signal type, stuffing 01
    VolFields f;
    f.resolution = 24;
    writeVol(w, f);
    w.put(0x000001B3, 32).put(0x12345, 18).put(1, 1).put(0, 1);
    w.stuffing();
    VopFields v;
    v.resolution = 24;
    writeVop(w, v);
    Reader r(w);
    EXPECT_TRUE(read_stream_headers(&r.br, st, inst.get()->tables));
    EXPECT_EQ(st->codec_version, 412);
    EXPECT_EQ(st->vop_time_increment_resolution, 24);
    EXPECT_EQ(st->time_code, 0x12345);
    EXPECT_EQ(st->closed_gov, 1);
    EXPECT_TRUE(stream_size_matches(st));
    // The header loop stops in front of the picture's start code, so the picture reader can carry
    // on with the same bit reader.
    ASSERT_EQ(read_vop_header(&r.br, st), 1);
    EXPECT_EQ(st->vop_coding_type, I_VOP);

    // Stuffing start codes are skipped after B and S pictures.
    st->prev_picture_type = B_VOP;
    BitWriter s;
    // The group header behind the stuffing has time code 0. The 0x12345 read earlier is therefore
    // replaced only if the stuffing was really skipped and reading went on.
    s.put(0x000001C3, 32).bytes("stuffing").put(0x000001B3, 32).put(0, 20);
    Reader rs(s);
    // False although a group header was read: these bytes hold no layer, unlike the streams above
    // and below that give true.
    EXPECT_FALSE(read_stream_headers(&rs.br, st, inst.get()->tables));
    EXPECT_EQ(st->time_code, 0);

    // A layer of another size does not match the instance.
    f.width = 352;
    BitWriter other;
    writeVol(other, f);
    Reader ro(other);
    EXPECT_TRUE(read_stream_headers(&ro.br, st, inst.get()->tables));
    EXPECT_FALSE(stream_size_matches(st));
}

// Streams that carry the decoder's own marker in the user data of their
// headers, with any version, take the chroma rule they were written with;
// every other quarter-sample stream halves its vectors first. The user data
// of a frame's headers decide afresh; headers without user data (a layer
// repeated at a key frame) keep what was decided.
TEST(StreamHeaders, ChromaRuleFollowsTheDecodersOwnMarker)
{
    // What one frame carries ahead of its picture. groupData comes last and has a default, so the
    // rows without a group header can leave it out.
    struct Frame {
        std::vector<std::string> sequenceData;  // user data after a visual object sequence header
        bool layer;
        std::vector<std::string> layerData;     // user data after the layer header
        int32_t rule;                           // chosen for the pictures of the frame
        std::vector<std::string> groupData = {};  // user data after a group-of-pictures header
    };
    // The frames of a case go through one instance in order, so a second frame shows what is kept
    // or replaced from the first.
    struct Case {
        const char* name;
        bool quarter;
        std::vector<Frame> frames;
    };
    constexpr int32_t FIRST = CHROMA_OF_HALVED_QUARTERS;
    constexpr int32_t AFTER = CHROMA_HALVED_AFTER;
    // In the repeated layer case the second frame has no user data, so AFTER stays. With another
    // encoder's text in that place the verdict is made anew and becomes FIRST. Within one frame a
    // marker wins even when another name follows it.
    const Case cases[] = {
        {"no user data", true, {{{}, true, {}, FIRST}}},
        {"another encoder's user data", true, {{{}, true, {"Lavc58.91.100"}, FIRST}}},
        {"marker", true, {{{}, true, {"Zemb503b1393"}, AFTER}}},
        {"marker of a version below 500", true, {{{}, true, {"Zemb412"}, AFTER}}},
        {"marker of an unknown version", true, {{{}, true, {"Zemb600"}, AFTER}}},
        {"marker without a version", true, {{{}, true, {"Zembx"}, AFTER}}},
        {"marker before the layer", true, {{{"Zemb501b1393p"}, true, {}, AFTER}}},
        {"marker beside another encoder's name", true, {{{}, true, {"Zemb503b1393", "Lavc58"}, AFTER}}},
        {"half-sample layer with the marker", false, {{{}, true, {"Zemb503"}, CHROMA_OF_HALF_SAMPLES}}},
        {"layer repeated without user data", true, {{{}, true, {"Zemb503"}, AFTER}, {{}, true, {}, AFTER}}},
        {"layer of another encoder after the marker",
         true,
         {{{}, true, {"Zemb503"}, AFTER}, {{}, true, {"Lavc58"}, FIRST}}},
        {"marker after the layer's frame", true, {{{}, true, {}, FIRST}, {{"Zemb503"}, false, {}, AFTER}}},
        {"pictures without headers", true, {{{}, true, {"Zemb503"}, AFTER}, {{}, false, {}, AFTER}}},
        // Wherever the user data carry it: past the 64 bytes of text a user
        // data is read into, across their end, after a group of pictures.
        {"marker after 70 other bytes", true, {{{}, true, {std::string(70, 'x') + "Zemb503b1393"}, AFTER}}},
        {"marker across 64 bytes", true, {{{}, true, {std::string(61, 'x') + "Zemb503"}, AFTER}}},
        {"marker after a group of pictures", true, {{{}, true, {}, AFTER, {"Zemb503"}}}},
        {"another encoder after a group of pictures",
         true,
         {{{}, true, {"Zemb503"}, AFTER}, {{}, true, {}, FIRST, {"Lavc58"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedInstance inst(1, 176, 144, 500);
        mp4_state* st = inst.state();
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const Frame& frame = c.frames[i];
            BitWriter w;
            // The parts are written in stream order: sequence, layer, group, picture. An empty
            // list drops the whole header, so a frame can consist of its picture alone.
            if (!frame.sequenceData.empty()) {
                w.put(0x000001B0, 32).put(0xF5, 8);
                for (const std::string& text : frame.sequenceData) {
                    writeUserData(w, text);
                }
            }
            if (frame.layer) {
                VolFields f;
                f.verid = 2;
                f.quarterSample = c.quarter;
                writeVol(w, f);
                for (const std::string& text : frame.layerData) {
                    writeUserData(w, text);
                }
            }
            if (!frame.groupData.empty()) {
                w.put(0x000001B3, 32).put(0x12345, 18).put(1, 1).put(0, 1);
                w.stuffing();
                for (const std::string& text : frame.groupData) {
                    writeUserData(w, text);
                }
            }
            VopFields v;
            v.type = 1;
            writeVop(w, v);
            Reader r(w);
            // The result is not checked, since several frames carry no layer and would rightly
            // give false.
            read_stream_headers(&r.br, st, inst.get()->tables);
            // Runs for every frame after its headers, also for one without headers, where it has
            // to arrive at the same rule again.
            choose_chroma_rule(st);
            EXPECT_EQ(st->chroma_rule, frame.rule) << "frame " << i;
        }
    }

    // A seek (opcode 16) keeps the stream's rule.
    ScopedInstance inst(2, 176, 144, 500);
    BitWriter w;
    VolFields f;
    f.verid = 2;
    f.quarterSample = true;
    writeVol(w, f);
    writeUserData(w, "Zemb503");
    VopFields v;
    writeVop(w, v);
    const std::vector<uint8_t> headers = w.data();
    TavlonFrame frame = frameOf(headers);
    ASSERT_EQ(tavlon(inst.handle(), TAVLON_DECODE_HEADERS, &frame, nullptr), TAVLON_OK);
    // Comes between reading the marker and choosing the rule. If the reset dropped what the user
    // data said, this quarter-sample layer would fall back to FIRST, like one without any user
    // data.
    tavlon(inst.handle(), TAVLON_RESET, nullptr, nullptr);
    choose_chroma_rule(inst.state());
    EXPECT_EQ(inst.state()->chroma_rule, AFTER);
}
