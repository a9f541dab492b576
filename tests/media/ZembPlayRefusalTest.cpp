// tools/zemb-play over movies and files the player cannot play, or whose
// sound it does not decode: each refusal, and each note on a sound left
// out, tells the user its cause in the user's words, the first failure is
// the reason, and pictures the decoder would refuse are decoded at the
// stream's own size or the movie is refused with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "AviIndexDamage.h"
#include "AviTestMedia.h"
#include "MovieCuts.h"
#include "RiffWriter.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;
using test_support::Input;

// The video stream's format field at `offset` (4 bytes, little-endian)
// written over: 16 is the four-character code, 4 and 8 the picture size.
std::string withVideoFormatField(std::string avi, size_t offset, uint32_t value) {
    const size_t format = avi.find("strf", avi.find("vids"));
    if (format == std::string::npos) return std::string();
    for (int i = 0; i < 4; ++i) avi[format + 8 + offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return avi;
}

// A failure while playing is told by its message alone, as the player's
// view shows it: here a second RIFF form inside the movie data whose header
// never ends.
TEST(ZembPlayRefusalTest, AFailureWhilePlayingIsToldByItsMessage) {
    const std::string avi =
        avi_damage::withChunkThatFails(avi_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi")), 40);
    ASSERT_FALSE(avi.empty());
    TempFolder folder;
    const std::string movie = folder.write("failing.avi", avi);
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    std::string output;
    EXPECT_EQ(test_support::runProgram({toolPath(), "--no-video", movie}, &output), 1);
    EXPECT_EQ(report(output)["first failure"], "The AVI file's header runs past 8 MB without reaching the movie data.")
        << output;
}

// The tool refuses the movie and reports that reason as its first failure.
void expectRefusedWith(const std::string& movie, const std::string& reason) {
    SCOPED_TRACE(movie);
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    std::string output;
    EXPECT_EQ(test_support::runProgram({toolPath(), "--no-video", movie}, &output), 1);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_EQ(fields["opened"], "no") << output;
    EXPECT_EQ(fields["first failure"], reason) << output;
}

// A movie the tool cannot open: the report says why, not what the log said
// last (the sound opens before the picture is refused).
TEST(ZembPlayRefusalTest, TheFirstFailureIsTheReasonForTheRefusal) {
    TempFolder folder;
    const std::string avi = avi_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi"));
    ASSERT_FALSE(avi.empty());
    const uint32_t qqqq = 'Q' | ('Q' << 8) | ('Q' << 16) | (static_cast<uint32_t>('Q') << 24);
    // A movie of one picture whose chunk is damaged, without an index: no
    // picture can be read.
    riff_test::AviLayout onePicture = riff_test::plainMovie(1, 24, 10, 0);
    onePicture.index = riff_test::IndexForm::none;
    size_t damagedAt = 0;
    const std::string damaged =
        folder.write("damaged.avi", withDamagedFirstPicture(riff_test::buildAvi(onePicture).bytes, true, &damagedAt));
    // The chunk's size goes to the log; the user is told what it means.
    const std::string damage =
        "the file is damaged where its pictures begin, and it has no index to find them past the damage";
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {folder.write("qqqq.avi", withVideoFormatField(avi, 16, qqqq)),
         "its video is of kind \"QQQQ\", which this player does not decode"},
        {clipPath(Clip{"mp4-fragmented-empty.mp4", Maker::mp4, true}),
         "the file is a fragmented MP4 (its pictures lie in movie fragments), which the player does not play"},
        {damaged, damage.c_str()},
    };
    for (const auto& c : cases) expectRefusedWith(c.path, c.reason);
}

// The movie's bytes with its stream headers (a video object layer's start
// code, 00 00 01 2x) in the first picture alone, as encoders write them
// that do not repeat them, and its first 13 KB, which hold the header and
// that picture, zeros.
std::string headersOnceZeroed(const std::string& path) {
    std::string bytes = avi_test::readFile(path);
    const std::vector<size_t> pictures = avi_damage::picturePositions(bytes);
    if (pictures.size() < 2 || pictures[1] > 13 * 1024) return {};
    const std::string layer("\0\0\x01", 3);
    for (size_t at = bytes.find(layer, pictures[1]); at != std::string::npos && at + 3 < bytes.size();
         at = bytes.find(layer, at + 1)) {
        if ((static_cast<unsigned char>(bytes[at + 3]) & 0xF0) == 0x20) bytes[at + 2] = '\x02';
    }
    std::fill(bytes.begin(), bytes.begin() + 13 * 1024, '\0');
    return bytes;
}

// Movies and files the player cannot play, each refused with its cause in
// the user's words: the kind of its video (which said "Unsupported MPEG4
// format: 0" for H.264 in MP4, or only "of a kind or a size" in AVI), a
// size beyond what the decoder takes, and files that are no movie at all
// (which said "the file holds no video stream that the player can read" or
// the AVI reader's complaint about a header).
TEST(ZembPlayRefusalTest, EachRefusalNamesItsCause) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("folder.avi"));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {avi_test::moviePath("video-h264.avi"), "its video is H.264 (FourCC \"H264\"), which this player does not decode"},
        {avi_test::moviePath("video-mjpeg.avi"), "its video is MJPEG (FourCC \"MJPG\"), which this player does not decode"},
        {clipPath(Clip{"mp4-h264.mp4", Maker::mp4, true}), "its video is H.264, which this player does not decode"},
        {clipPath(Clip{"mp4-mpeg2.mp4", Maker::mp4, false}), "its video is MPEG-2 video, which this player does not decode"},
        {avi_test::moviePath("stream-8000x600.avi"),
         "its pictures are 8000 x 600; the video decoder takes at most 4096 on a side"},
        {folder.write("notes.avi", "Shopping list:\n- milk\n"),
         "it is not an AVI or MP4 file (it starts with \"Shopping list: -\")"},
        {folder.write("zeros.avi", std::string(64, '\0')),
         "it is not an AVI or MP4 file (it starts with the bytes 00 00 00 00 00 00 00 00)"},
        // Zeros a disk or download fault left: a file of nothing else, and
        // one whose header and the movie data after it lie in the zeros (a
        // movie of four key pictures, each 64 KB), or whose pictures after
        // the zeros cannot be decoded without the header lost (the stream
        // headers open the first picture alone), or with no movie data
        // after them at all.
        {folder.write("all-zeros.avi", std::string(1 << 20, '\0')), "it is damaged: it holds nothing but zeros"},
        {folder.write("zeroed-then-notes.avi", std::string(64 * 1024, '\0') + "Shopping list:\n- milk\n"),
         "it is damaged: its first 64 KB are zeros, and what follows them is no movie data the player can find"},
        {folder.write("zeroed-without-headers.avi", headersOnceZeroed(avi_test::moviePath("mp3-44k-stereo.avi"))),
         "it is damaged: its first 13 KB are zeros, and the description of its pictures was lost with them: no "
         "picture after them that the player can decode without it repeats it"},
        {folder.write("empty.avi", ""), "it is empty"},
        {folder.file("gone.avi"), "it does not exist"},
        {folder.file("folder.avi"), "it is a folder"},
    };
    for (const auto& c : cases) expectRefusedWith(c.path, c.reason);
}

// Sound the player does not decode (it decodes MP3 only), or a damaged sound
// track left out: the pictures play whole as before, and the user is told
// what the sound is, or why it is left out, in the note the player's box
// shows and on the terminal, where before "without sound" was all.
TEST(ZembPlaySoundNoteTest, SoundThePlayerDoesNotDecodeIsNamed) {
    const std::string aac = clipPath(Clip{"mp4-aac.mp4", Maker::mp4, true});
    ASSERT_FALSE(aac.empty());
    // The same sound marked as MPEG-2 AAC (objectTypeIndication 0x67, after
    // "mp4a" its descriptor's 0x40 and stream type byte 0x15): that refused
    // the whole movie ("DecoderConfigDescriptor unhandled
    // objectTypeIndication: 67").
    std::string mpeg2Aac = avi_test::readFile(aac);
    const size_t kind = mpeg2Aac.find("\x40\x15", mpeg2Aac.find("mp4a"));
    ASSERT_NE(kind, std::string::npos);
    mpeg2Aac[kind] = '\x67';
    // An MP3 sound track whose sound media header says it is 1 byte long:
    // that refused the whole movie; now its pictures play, and the note says
    // which box of the sound track is damaged.
    const std::string mp3 = clipPath(Clip{"mp4-44k-faststart.mp4", Maker::mp4, true});
    ASSERT_FALSE(mp3.empty());
    std::string damagedSound = avi_test::readFile(mp3);
    const size_t smhd = damagedSound.find("smhd");
    ASSERT_NE(smhd, std::string::npos);
    damagedSound.replace(smhd - 4, 4, std::string("\0\0\0\1", 4));
    TempFolder folder;
    const std::string notDecoded = ", which this player does not play";
    const struct {
        std::string path;
        std::string why;
        std::string pictures;  // the movie whose pictures ffprobe counts
    } cases[] = {
        {aac, "its sound is AAC" + notDecoded, aac},
        {folder.write("mpeg2-aac.mp4", mpeg2Aac), "its sound is AAC" + notDecoded, aac},
        {avi_test::moviePath("sound-aac.avi"), "its sound is AAC" + notDecoded, ""},
        {avi_test::moviePath("sound-ac3.avi"), "its sound is AC-3" + notDecoded, ""},
        {avi_test::moviePath("sound-mp2.avi"), "its sound is MPEG Layer II" + notDecoded, ""},
        {avi_test::moviePath("sound-pcm.avi"), "its sound is PCM" + notDecoded, ""},
        {folder.write("damaged-sound.mp4", damagedSound), "its sound track is damaged and cannot be read", mp3},
    };
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        // The report and what went to standard error, together.
        std::string output;
        EXPECT_EQ(test_support::runProgramWithInput({toolPath(), "--no-video", c.path}, "", Input::closed, &output), 0)
            << output;
        std::map<std::string, std::string> fields = report(output);
        const std::string& opened = fields["opened"];
        EXPECT_EQ(opened.substr(opened.size() - std::min<size_t>(opened.size(), 15)), ", without sound") << output;
        const std::string& note = fields["note"];
        EXPECT_EQ(note.rfind(c.path + ": " + c.why, 0), 0u) << output;
        const std::string tail = "; the pictures play without sound.";
        EXPECT_EQ(note.substr(note.size() - std::min(note.size(), tail.size())), tail) << output;
        EXPECT_NE(output.find("zemb-play: No sound: " + c.path + ": " + c.why), std::string::npos) << output;
        // Every picture shown, or dropped where a loaded machine falls behind.
        EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]),
                  probedPictures(c.pictures.empty() ? c.path : c.pictures))
            << output;
        EXPECT_EQ(fields["first failure"], "none");
    }
}

// Pictures the decoder would refuse are not played in silence (they played
// as black or empty pictures with the sound, "first failure: none"): where
// the file's headers give another size than the stream's own, the pictures
// are decoded at the stream's size, as ffmpeg decodes them, and the movie
// opens at it; interlaced pictures, and a stream size the decoder does not
// take, refuse the movie with the reason.
TEST(ZembPlayRefusalTest, PicturesTheDecoderWouldRefuseAreDecodedOrTheMovieIsRefused) {
    TempFolder folder;
    const std::string avi = avi_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi"));
    const std::string mp4 = avi_test::readFile(clipPath(Clip{"mp4-44k-faststart.mp4", Maker::mp4, true}));
    const std::string wide = avi_test::readFile(avi_test::moviePath("stream-4112x16.avi"));
    ASSERT_FALSE(avi.empty() || mp4.empty() || wide.empty());
    const std::string interlaced = "cannot be played: interlaced pictures are not decoded";
    const struct {
        std::string path;
        int status;
        const char* opened;
        std::string failure;
    } cases[] = {
        {folder.write("16x16.avi", test_support::withHeaderPictureSize(avi, 16, 16)), 0, "64x48, 2 s, with sound",
         "none"},
        {folder.write("4096x4096.avi", test_support::withHeaderPictureSize(avi, 4096, 4096)), 0,
         "64x48, 2 s, with sound", "none"},
        {folder.write("65535x1.avi", test_support::withHeaderPictureSize(avi, 65535, 1)), 0, "64x48, 2 s, with sound",
         "none"},
        // Bytes after the bitmap header that read as an interlaced video
        // object layer: the stream's own headers, in its first picture, are
        // the ones that count.
        {folder.write("format-bytes.avi",
                      test_support::withVideoFormatBytes(avi, std::string("\0\0\x01\x20", 4) + std::string(28, '\xFF'))),
         0, "64x48, 2 s, with sound", "none"},
        {folder.write("16x16.mp4", test_support::withTrackPictureSize(mp4, 16, 16)), 0, "176x144, 1 s, with sound", "none"},
        {clipPath(Clip{"mpeg4-interlaced.avi", Maker::video, false}), 1, "no",
         "its pictures (FourCC \"ZB50\", 176 x 144) " + interlaced},
        {clipPath(Clip{"mp4-interlaced.mp4", Maker::mp4, true}), 1, "no",
         "its pictures (FourCC \"ZB50\", 64 x 48) " + interlaced},
        {folder.write("64x16.avi", test_support::withHeaderPictureSize(wide, 64, 16)), 1, "no",
         "its pictures (FourCC \"ZB50\", 64 x 16) cannot be played: the stream's own headers give pictures of "
         "4112 x 16 (the file's headers 64 x 16), a size the video decoder does not take"},
    };
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string output;
        EXPECT_EQ(test_support::runProgram({toolPath(), "--no-video", c.path}, &output), c.status) << output;
        std::map<std::string, std::string> fields = report(output);
        EXPECT_EQ(fields["opened"], c.opened) << output;
        EXPECT_EQ(fields["first failure"], c.failure) << output;
        if (c.status != 0 || fields.count("frames shown") == 0) continue;
        std::string frames;
        for (const auto& stream : avi_test::probeStreams(c.path)) {
            if (stream.at("codec_type") == "video") frames = stream.at("nb_frames");
        }
        EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), std::stoll(frames));
    }
}

}  // namespace
