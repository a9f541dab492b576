// tools/zemb-play over generated movies of every kind of picture, with and
// without sound: each plays to its end, every frame of the file is either
// shown or dropped, and the sound that reached the device is ffmpeg's
// decode of the movie's sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AviIndexDamage.h"
#include "AviTestMedia.h"
#include "MovieCuts.h"
#include "DecoderTestMedia.h"
#include "FixtureMedia.h"
#include "ReferencePictures.h"
#include "RiffWriter.h"
#include "RunProgram.h"
#include "TempFolder.h"

namespace {

using test_support::Input;

// Which script makes a clip, into which folder of the build's test media.
enum class Maker { avi, video, mp4 };

struct Clip {
    const char* name;
    Maker maker;
    bool sound;
};

std::ostream& operator<<(std::ostream& out, const Clip& clip) { return out << clip.name; }

std::string clipPath(const Clip& clip) {
    switch (clip.maker) {
        case Maker::avi:
            return avi_test::moviePath(clip.name);
        case Maker::video:
            return decoder_test::clipPath(clip.name);
        case Maker::mp4:
            break;
    }
    const std::string folder = std::string(ZEMB_BINARY_DIR) + "/test-media/mp4";
    const std::string script = std::string(ZEMB_SOURCE_DIR) + "/tests/fixtures/make-mp4.sh";
    if (test_support::runProgram({"bash", script, folder, clip.name}, nullptr) != 0) return std::string();
    return folder + "/" + clip.name;
}

// ffmpeg's decode of the sound as the player plays it: an MP4 file's edit
// list (which trims the encoder's delay) applied.
std::vector<int16_t> referenceSound(const Clip& clip, const std::string& path) {
    if (clip.maker != Maker::mp4) return decoder_test::ffmpegPcm(path);
    std::string pcm;
    test_support::runProgram(
        {"ffmpeg", "-v", "error", "-nostdin", "-c:a", "mp3float", "-i", path, "-map", "0:a:0", "-f", "s16le", "-"},
        &pcm);
    return decoder_test::samples(pcm);
}

std::string toolPath() { return std::string(ZEMB_BINARY_DIR) + "/tools/zemb-play/zemb-play"; }

std::string testName(const char* clip) {
    std::string name;
    for (const char* c = clip; *c != '\0' && *c != '.'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
}

// The pictures ffprobe counts in the movie's video stream.
long long probedPictures(const std::string& movie) {
    for (const auto& stream : avi_test::probeStreams(movie)) {
        if (stream.at("codec_type") == "video") return std::stoll(stream.at("nb_frames"));
    }
    return -1;
}

std::map<std::string, std::string> report(const std::string& output) { return test_support::reportFields(output); }

// zemb-play --no-video plays the movie as the original plays: its size and
// length with sound, no failure, every picture ffprobe counts in the
// original shown or dropped as late.
void expectPlaysEveryPicture(const std::string& movie, const std::string& original) {
    std::string output;
    EXPECT_EQ(test_support::runProgram({toolPath(), "--no-video", movie}, &output), 0);
    SCOPED_TRACE(output);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_EQ(fields["opened"], "64x48, 2 s, with sound");
    EXPECT_EQ(fields["first failure"], "none");
    EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), probedPictures(original));
}

class ZembPlayTest : public ::testing::TestWithParam<Clip> {};

TEST_P(ZembPlayTest, PlaysToTheEndWithEveryFrameAndTheSound) {
    const Clip& clip = GetParam();
    const std::string movie = clipPath(clip);
    ASSERT_FALSE(movie.empty());
    TempFolder folder;
    const std::string sound = folder.file("sound.pcm");
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);

    std::string output;
    const int status = test_support::runProgram({toolPath(), "--no-video", movie}, &output);
    SCOPED_TRACE(output);
    ASSERT_EQ(status, 0);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_EQ(fields["first failure"], "none");

    std::string frames;
    for (const auto& stream : avi_test::probeStreams(movie)) {
        if (stream.at("codec_type") == "video") frames = stream.at("nb_frames");
    }
    // Every frame once, the last reference of a stream with B pictures
    // included (the end of the stream brings it). (The first picture of an
    // AVI with B pictures came twice, at 0 ms both times: the decoder shows
    // it as it decodes it and again with the next reference.)
    EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), std::stoll(frames));

    const std::vector<int16_t> played = decoder_test::samples(TempFolder::read(sound));
    if (!clip.sound) {
        EXPECT_TRUE(played.empty());
        return;
    }
    const std::vector<int16_t> expected = referenceSound(clip, movie);
    ASSERT_FALSE(expected.empty());
    EXPECT_LE(decoder_test::maxDifference(played, expected), 1);
    EXPECT_GE(decoder_test::maxDifference(played, expected), 0) << "lengths differ";
}

INSTANTIATE_TEST_SUITE_P(Clips, ZembPlayTest,
                         ::testing::Values(Clip{"mp3-44k-stereo.avi", Maker::avi, true},  // I and P, 44.1 kHz stereo
                                           Clip{"mp3-22k-mono.avi", Maker::avi, true},    // codec 311, 22.05 kHz mono
                                           Clip{"ntsc-bframes.avi", Maker::avi, false},  // B pictures
                                           Clip{"empty-chunks.avi", Maker::avi, false},
                                           Clip{"h263-176x144.avi", Maker::video, false},  // short header
                                           Clip{"mp4-44k-faststart.mp4", Maker::mp4, true},
                                           Clip{"mp4-22k-bframes.mp4", Maker::mp4, true},  // B pictures, mono
                                           Clip{"mp4-video-only.mp4", Maker::mp4, false}),
                         [](const ::testing::TestParamInfo<Clip>& info) { return testName(info.param.name); });

// A move to the start before play shows the first picture at once (the
// paused view's picture); play goes on after it, and every frame of the file
// is still either shown or dropped.
TEST(ZembPlaySeekTest, ASeekToTheStartShowsEveryFrame) {
    for (const Clip& clip : {Clip{"mp4-44k-faststart.mp4", Maker::mp4, true}, Clip{"mp3-44k-stereo.avi", Maker::avi, true}}) {
        SCOPED_TRACE(clip.name);
        const std::string movie = clipPath(clip);
        ASSERT_FALSE(movie.empty());
        setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
        std::string output;
        const int status = test_support::runProgram({toolPath(), "--no-video", "--seek", "0", movie}, &output);
        SCOPED_TRACE(output);
        ASSERT_EQ(status, 0);
        std::map<std::string, std::string> fields = report(output);
        std::string frames;
        for (const auto& stream : avi_test::probeStreams(movie)) {
            if (stream.at("codec_type") == "video") frames = stream.at("nb_frames");
        }
        EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), std::stoll(frames));
    }
}

// The video stream's format field at `offset` (4 bytes, little-endian)
// written over: 16 is the four-character code, 4 and 8 the picture size.
std::string withVideoFormatField(std::string avi, size_t offset, uint32_t value) {
    const size_t format = avi.find("strf", avi.find("vids"));
    if (format == std::string::npos) return std::string();
    for (int i = 0; i < 4; ++i) avi[format + 8 + offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return avi;
}

// The first picture chunk's size field written over with 0x7FFFFFF0; without
// its index chunk when `indexed` is false. `at` receives the chunk's position.
std::string withDamagedFirstPicture(std::string avi, bool indexed, size_t* at) {
    const size_t movi = avi.find("movi");
    *at = avi.find("00dc", movi);
    if (movi == std::string::npos || *at == std::string::npos) return std::string();
    const uint32_t size = 0x7FFFFFF0;
    for (int i = 0; i < 4; ++i) avi[*at + 4 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    if (!indexed) {
        avi.resize(avi.rfind("idx1"));
        const auto riff = static_cast<uint32_t>(avi.size() - 8);
        for (int i = 0; i < 4; ++i) avi[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xff);
    }
    return avi;
}

// A damaged picture chunk that the index steps over costs its own picture:
// the movie plays to its end with every other one.
TEST(ZembPlayTest, ADamagedChunkTheIndexStepsOverCostsOnlyItsPicture) {
    TempFolder folder;
    const std::string original = avi_test::moviePath("mp3-44k-stereo.avi");
    size_t at = 0;
    const std::string movie =
        folder.write("damaged.avi", withDamagedFirstPicture(avi_test::readFile(original), true, &at));
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    expectPlaysEveryPicture(movie, original);
}

// The damaged downloads of a movie whose index or chunk headers lie (see
// AviIndexDamage.h) play as the movie does: its length, every picture ffmpeg
// counts in it, its sound as ffmpeg decodes it, no failure; a seek to the
// middle shows the pictures from there that the movie's own seek shows.
class ZembPlayDamagedTest : public ::testing::TestWithParam<int> {};

TEST_P(ZembPlayDamagedTest, PlaysAsTheWholeMovie) {
    const std::string original = avi_test::moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(original.empty());
    const std::vector<avi_damage::Damage> cases = avi_damage::damagedMovies(avi_test::readFile(original));
    // A case added to the table without a name here would go untested.
    ASSERT_EQ(cases.size(), std::size(avi_damage::kDamageNames));
    const avi_damage::Damage& damage = cases.at(static_cast<size_t>(GetParam()));
    SCOPED_TRACE(damage.what);
    TempFolder folder;
    const std::string movie = folder.write("damaged.avi", damage.bytes);
    const std::string sound = folder.file("sound.pcm");
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
    expectPlaysEveryPicture(movie, original);
    const std::vector<int16_t> played = decoder_test::samples(TempFolder::read(sound));
    const std::vector<int16_t> expected = decoder_test::ffmpegPcm(original);
    ASSERT_FALSE(expected.empty());
    EXPECT_LE(decoder_test::maxDifference(played, expected), 1);
    EXPECT_GE(decoder_test::maxDifference(played, expected), 0) << "lengths differ";

    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    std::string whole;
    std::string seeking;
    ASSERT_EQ(test_support::runProgram({toolPath(), "--no-video", "--seek", "50", original}, &whole), 0);
    EXPECT_EQ(test_support::runProgram({toolPath(), "--no-video", "--seek", "50", movie}, &seeking), 0);
    SCOPED_TRACE(seeking);
    // A loaded machine may drop a late picture instead of showing it.
    const auto picturesOf = [](const std::string& text) {
        std::map<std::string, std::string> f = report(text);
        return std::stoll(f["frames shown"]) + std::stoll(f["frames skipped"]);
    };
    EXPECT_EQ(picturesOf(seeking), picturesOf(whole));
    EXPECT_EQ(report(seeking)["first failure"], "none");
}

std::string damageName(const ::testing::TestParamInfo<int>& info) { return avi_damage::kDamageNames[info.param]; }

INSTANTIATE_TEST_SUITE_P(Damages, ZembPlayDamagedTest,
                         ::testing::Range(0, static_cast<int>(std::size(avi_damage::kDamageNames))), damageName);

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

namespace {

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

}  // namespace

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

// The luma planes of the raw I420 pictures in `raw`.
std::vector<std::string> lumaPlanes(const std::string& raw, size_t width, size_t height) {
    std::vector<std::string> planes;
    for (size_t at = 0; at + width * height * 3 / 2 <= raw.size(); at += width * height * 3 / 2) {
        planes.push_back(raw.substr(at, width * height));
    }
    return planes;
}

// The luma planes of the first `count` pictures of ffmpeg's 160x120 test
// pattern at 25 a second, which the packed and joined fixtures encode.
std::vector<std::string> testPatternLuma(int count) {
    std::string raw;
    test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25",
                              "-frames:v", std::to_string(count), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"},
                             &raw);
    return lumaPlanes(raw, 160, 120);
}

// Which source picture each picture is (-1 for none): the closest one, and
// near enough that no neighbour could be taken for it.
std::vector<int> sourceIndices(const std::vector<std::string>& pictures, const std::vector<std::string>& source) {
    constexpr double nearEnough = 28.5;  // neighbouring source pictures lie 26.4 dB apart at most
    std::vector<int> indices;
    for (const std::string& picture : pictures) {
        const test_support::Closest closest = test_support::closestPicture(picture, source);
        indices.push_back(closest.best >= nearEnough ? static_cast<int>(closest.index) : -1);
    }
    return indices;
}

// Runs zemb-play over the movie (from the share `seek`, unless null),
// writing the pictures it shows into `pictures` (with their times beside
// them); answers its exit status, its report in `output`.
int playKeepingPictures(const std::string& movie, const char* seek, const std::string& pictures, std::string* output) {
    std::vector<std::string> arguments = {toolPath(), "--no-video", "--pictures", pictures};
    if (seek != nullptr) arguments.insert(arguments.end(), {"--seek", seek});
    arguments.push_back(movie);
    return test_support::runProgram(arguments, output);
}

// The pictures zemb-play wrote with --pictures, as source indices, and the
// times it wrote beside them.
struct ShownPictures {
    std::vector<int> shown;
    std::vector<double> times;
};

ShownPictures shownPictures(const std::string& pictures, const std::vector<std::string>& source, size_t width,
                            size_t height) {
    ShownPictures out;
    out.shown = sourceIndices(lumaPlanes(TempFolder::read(pictures), width, height), source);
    std::istringstream timesText(TempFolder::read(pictures + ".times"));
    for (double time = 0.0; timesText >> time;) out.times.push_back(time);
    return out;
}

// A picture the play thread drops as late (on a loaded machine) zemb-play
// counts as skipped. Of the pictures `expected` to come in succession
// (source indices, each with its place in the movie in ms, NaN where its
// time is not checked) those shown come in that order, each at its place
// against the first one shown, and no more are missing from the first one
// shown on than zemb-play skipped: none on an idle machine.
void expectSuccessionButSkipped(const ShownPictures& played, const std::vector<int>& expected,
                                const std::vector<double>& places, long skipped) {
    ASSERT_EQ(places.size(), expected.size());
    ASSERT_FALSE(played.shown.empty());
    ASSERT_EQ(played.times.size(), played.shown.size());
    size_t first = 0;
    size_t next = 0;
    for (size_t i = 0; i < played.shown.size(); ++i) {
        const auto at = std::find(expected.begin() + static_cast<std::ptrdiff_t>(next), expected.end(),
                                  played.shown[i]);
        ASSERT_NE(at, expected.end()) << "picture " << i << " (" << played.shown[i] << ") out of its succession";
        const auto place = static_cast<size_t>(at - expected.begin());
        if (i == 0) first = place;
        if (!std::isnan(places[place])) {
            EXPECT_DOUBLE_EQ(played.times[i] - played.times[0], places[place] - places[first])
                << "picture " << i << ": " << played.shown[i];
        }
        next = place + 1;
    }
    const auto missing = static_cast<long>(expected.size() - first - played.shown.size());
    EXPECT_LE(missing, skipped) << "pictures missing that zemb-play did not skip";
}

// Pictures `from` to `to` (not included), each a picture time after the
// one before.
std::vector<int> picturesFromTo(int from, int to) {
    std::vector<int> pictures;
    for (int n = from; n < to; ++n) pictures.push_back(n);
    return pictures;
}

std::vector<double> pictureTimePlaces(const std::vector<int>& pictures) {
    std::vector<double> places;
    for (const int n : pictures) places.push_back(40.0 * n);
    return places;
}

long skippedPictures(const std::string& output) { return std::stol(report(output)["frames skipped"]); }

// The times of the movie's pictures (ms) as ffprobe gives the file's own.
std::vector<double> fileTimes(const std::string& movie) {
    std::string probed;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                              "-of", "csv=p=0", movie},
                             &probed);
    std::vector<double> places;
    std::istringstream text(probed);
    for (double time = 0.0; text >> time;) places.push_back(1000.0 * time);
    std::sort(places.begin(), places.end());
    return places;
}

// What zemb-play showed of a movie: the luma planes, and each picture known
// by its time among the file's own.
struct PlayedAtFileTimes {
    std::vector<std::string> luma;
    ShownPictures pictures;
};

// zemb-play's play of a movie that opens as `opened` without a failure:
// from its first picture to its last (at `places`), each once, in order, at
// its time, but those dropped as late.
PlayedAtFileTimes playAtFileTimes(const std::string& path, const std::vector<double>& places,
                                  const std::string& pictures, const std::string& opened, size_t width,
                                  size_t height) {
    std::string output;
    EXPECT_EQ(playKeepingPictures(path, nullptr, pictures, &output), 0);
    SCOPED_TRACE(output);
    EXPECT_EQ(report(output)["opened"], opened);
    EXPECT_EQ(report(output)["first failure"], "none");
    PlayedAtFileTimes played;
    played.luma = lumaPlanes(TempFolder::read(pictures), width, height);
    std::istringstream timesText(TempFolder::read(pictures + ".times"));
    for (double time = 0.0; timesText >> time;) {
        const auto at =
            std::find_if(places.begin(), places.end(), [time](double place) { return std::abs(place - time) < 0.5; });
        played.pictures.times.push_back(time);
        played.pictures.shown.push_back(at != places.end() ? static_cast<int>(at - places.begin()) : -1);
    }
    EXPECT_EQ(played.luma.size(), played.pictures.shown.size());
    const std::vector<int> every = picturesFromTo(0, static_cast<int>(places.size()));
    EXPECT_NO_FATAL_FAILURE(expectSuccessionButSkipped(played.pictures, every, places, skippedPictures(output)));
    EXPECT_TRUE(!played.pictures.shown.empty() && played.pictures.shown.front() == 0);
    return played;
}

// Each picture shown the one the whole movie shows at its time (where the
// whole movie's play did not drop its own as late).
void expectTheWholeMoviesPictures(const PlayedAtFileTimes& shown, const PlayedAtFileTimes& whole) {
    const std::vector<int>& wholes = whole.pictures.shown;
    for (size_t i = 0; i < shown.luma.size() && i < shown.pictures.shown.size(); ++i) {
        const auto at = std::find(wholes.begin(), wholes.end(), shown.pictures.shown[i]);
        if (at == wholes.end() || static_cast<size_t>(at - wholes.begin()) >= whole.luma.size()) continue;
        EXPECT_TRUE(shown.luma[i] == whole.luma[static_cast<size_t>(at - wholes.begin())])
            << "picture " << shown.pictures.shown[i];
    }
}

// A movie whose encoder packs each reference with the B picture before it
// into one chunk (placeholders where the references are shown, empty chunks
// for its delay), with sound: zemb-play shows every picture once and in
// order, each at its own time (one picture time after the picture before
// it, the last one too), from the start and from the key picture after a
// seek, in AVI and in MP4 remuxed from it, with one or two B pictures
// between references, in open and closed groups. The key picture is the
// first one shown at or after the share. ffmpeg leaves out the B picture
// packed with the last reference; the player shows it. The same movie whose
// user data names a version the decoder does not know (503, in place of the
// encoder's own words) plays the same: it showed its first picture, then
// nothing but the sound, and said "first failure: none". (After a seek the
// key picture and the pictures after it came at the seek's time, all but
// the last of them never seen: 0, 0, 0, 40 ms; in open groups the seek
// went to the picture after the key picture before the share, and the
// last picture came a picture late where the file holds its pictures back
// by more than the encoder.)
TEST(ZembPlayPackedTest, EveryPictureOnceInOrderFromTheStartAndAfterASeek) {
    const std::string original = avi_test::moviePath("mp3-packed.avi");
    ASSERT_FALSE(original.empty());
    TempFolder folder;
    std::string renamed = avi_test::readFile(original);
    const size_t userData = renamed.find(std::string("\0\0\1\xB2", 4));
    const size_t end = renamed.find(std::string("\0\0\1", 3), userData + 4);
    ASSERT_NE(end, std::string::npos);
    const std::string version = "Zemb503";
    ASSERT_GE(end - userData - 4, version.size());
    renamed.replace(userData + 4, end - userData - 4, version + std::string(end - userData - 4 - version.size(), 'x'));
    const std::string unknownVersion = folder.write("version-503.avi", renamed);
    const auto packed = [](const char* name) {
        return test_support::fixtureMedia("make-player-media.sh", "player", name);
    };

    constexpr size_t width = 160;
    constexpr size_t height = 120;
    const std::vector<std::string> source = testPatternLuma(75);
    ASSERT_EQ(source.size(), 75u);

    // Key pictures: every 25th (closed groups), every 12th (open groups).
    const struct {
        std::string movie;
        const char* seek;
        int first;
    } cases[] = {{original, nullptr, 0},
                 {original, "50", 50},
                 {unknownVersion, nullptr, 0},
                 {packed("packed-2b-g12.avi"), nullptr, 0},
                 {packed("packed-2b-g12.avi"), "50", 36},
                 {packed("packed-2b-g12.avi"), "75", 60},
                 {packed("packed-1b-g12.avi"), "50", 48},
                 {packed("packed-1b-g12.avi"), "75", 60},
                 {packed("packed-2b-g25.avi"), "50", 50},
                 {packed("packed-2b-g12.mp4"), nullptr, 0},
                 {packed("packed-2b-g12.mp4"), "50", 36},
                 {packed("packed-2b-g12.mp4"), "75", 60},
                 {packed("packed-1b-g12.mp4"), "75", 60},
                 {packed("packed-2b-g25.mp4"), "50", 50}};
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movie + (c.seek != nullptr ? std::string(" --seek ") + c.seek : std::string()));
        ASSERT_FALSE(c.movie.empty());
        const std::string pictures = folder.file("pictures.yuv");
        std::string output;
        EXPECT_EQ(playKeepingPictures(c.movie, c.seek, pictures, &output), 0);
        SCOPED_TRACE(output);
        std::map<std::string, std::string> fields = report(output);
        EXPECT_EQ(fields["opened"], "160x120, 3 s, with sound");
        EXPECT_EQ(fields["first failure"], "none");

        const ShownPictures played = shownPictures(pictures, source, width, height);
        const std::vector<int>& shown = played.shown;
        const std::vector<double>& times = played.times;
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(times.size(), shown.size());
        EXPECT_EQ(shown[0], c.first);
        EXPECT_DOUBLE_EQ(times[0], 0.0);
        for (size_t i = 1; i < shown.size(); ++i) {
            EXPECT_GE(shown[i], 0) << "picture " << i << " is no picture of the movie";
            EXPECT_GT(shown[i], shown[i - 1]) << "picture " << i;
            EXPECT_DOUBLE_EQ(times[i], 40.0 * (shown[i] - shown[0])) << "picture " << i << ": " << shown[i];
        }
        // Pictures the play thread dropped as late (on a loaded machine) are
        // the only ones of ffmpeg's decode missing; the one ffmpeg leaves out
        // may be shown besides.
        const std::vector<int> decodedByFfmpeg =
            sourceIndices(test_support::ffmpegLuma(c.movie == unknownVersion ? original : c.movie, width, height),
                          source);
        const long missing = std::count_if(decodedByFfmpeg.begin(), decodedByFfmpeg.end(), [&](int index) {
            return index >= c.first && std::find(shown.begin(), shown.end(), index) == shown.end();
        });
        const long besides = std::count_if(shown.begin(), shown.end(), [&](int index) {
            return std::find(decodedByFfmpeg.begin(), decodedByFfmpeg.end(), index) == decodedByFfmpeg.end();
        });
        EXPECT_LE(missing, std::stol(fields["frames skipped"]));
        EXPECT_LE(besides, 1);
    }
}

// Milliseconds from the start of interleaved 16-bit stereo sound at 44.1 kHz
// to each click (a loud burst over the quiet tone), one per second at most.
std::vector<double> clickTimes(const std::vector<int16_t>& sound) {
    std::vector<double> clicks;
    for (size_t frame = 0; frame * 2 < sound.size(); ++frame) {
        const double at = static_cast<double>(frame) / 44.1;
        if (std::abs(sound[frame * 2]) > 3000 && (clicks.empty() || at - clicks.back() > 500.0)) clicks.push_back(at);
    }
    return clicks;
}

// Where the click nearest each flash is heard against it (ms), second by
// second, of the flashes shown (second, time shown). A flash dropped as late
// (on a loaded machine) leaves its second out.
std::map<int, double> clicksAgainst(const std::map<int, double>& flashes, const std::vector<double>& clicks) {
    std::map<int, double> offsets;
    if (clicks.empty()) return offsets;
    for (const auto& [second, at] : flashes) {
        double best = 1e9;
        for (const double click : clicks) best = std::abs(click - at) < std::abs(best) ? click - at : best;
        offsets[second] = best;
    }
    return offsets;
}

// The same of a movie of the test pattern, whose flash is picture 12 of
// each second.
std::map<int, double> clicksAgainstFlashes(const std::vector<int>& shown, const std::vector<double>& times,
                                           const std::vector<double>& clicks) {
    std::map<int, double> flashes;
    for (size_t i = 0; i < shown.size() && i < times.size(); ++i) {
        if (shown[i] >= 0 && shown[i] % 25 == 12) flashes[shown[i] / 25] = times[i];
    }
    return clicksAgainst(flashes, clicks);
}

// Every click heard has its flash shown, but for flashes zemb-play dropped
// as late.
void expectClicksHeardButSkipped(size_t clicks, size_t flashes, long skipped) {
    ASSERT_GE(clicks, flashes);
    EXPECT_LE(static_cast<long>(clicks - flashes), skipped) << "flashes missing that zemb-play did not skip";
}

// A packed movie with sound (a white flash once a second and a click with
// it), in AVI as the encoder's muxer interleaves it (one empty chunk more
// than the encoder's delay) and remuxed into MP4 (the empty chunks left out
// as a gap in the times), from its start and started at a share (the key
// picture at 2 s): each flash is shown at its own time, so its click is
// heard where ffmpeg's decode of the sound puts it relative to the flash.
// The pictures were 40 ms behind the sound in the AVI, 120 ms in the MP4;
// started at a share, the sound was 40 ms ahead of the pictures.
TEST(ZembPlayPackedTest, FlashesKeepInStepWithTheirClicks) {
    const struct {
        const char* name;
        const char* seek;
        // The second the movie starts at.
        int start;
    } cases[] = {{"sync-packed-4s.avi", nullptr, 0},
                 {"sync-packed-4s.mp4", nullptr, 0},
                 {"sync-packed-4s.avi", "50", 2},
                 {"sync-packed-4s.mp4", "50", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.seek != nullptr ? std::string(" --seek ") + c.seek : std::string()));
        const std::string movie = test_support::fixtureMedia("make-player-media.sh", "player", c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        const std::string pictures = folder.file("pictures.yuv");
        const std::string sound = folder.file("sound.pcm");
        setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
        std::string output;
        ASSERT_EQ(playKeepingPictures(movie, c.seek, pictures, &output), 0);
        SCOPED_TRACE(output);

        constexpr size_t width = 320;
        constexpr size_t height = 240;
        const std::vector<std::string> shown = lumaPlanes(TempFolder::read(pictures), width, height);
        std::istringstream timesText(TempFolder::read(pictures + ".times"));
        // Picture 12 of each second is the flash, 480 ms into it.
        std::map<int, double> flashes;
        for (const std::string& picture : shown) {
            double time = 0.0;
            ASSERT_TRUE(static_cast<bool>(timesText >> time));
            const bool white = static_cast<unsigned char>(picture[width * (height / 2) + width / 2]) > 200;
            const int second = c.start + static_cast<int>(std::lround((time - 480.0) / 1000.0));
            if (white && flashes.count(second) == 0) flashes[second] = time;
        }
        const std::vector<double> heard = clickTimes(decoder_test::samples(TempFolder::read(sound)));
        const std::vector<double> decoded = clickTimes(decoder_test::ffmpegPcm(movie));
        ASSERT_EQ(decoded.size(), 4u);
        const size_t seconds = decoded.size() - static_cast<size_t>(c.start);
        ASSERT_EQ(heard.size(), seconds);
        expectClicksHeardButSkipped(heard.size(), flashes.size(), skippedPictures(output));
        for (const auto& [second, offset] : clicksAgainst(flashes, heard)) {
            ASSERT_LT(static_cast<size_t>(second), decoded.size());
            const double expected = decoded[static_cast<size_t>(second)] - (1000.0 * second + 480.0);
            EXPECT_NEAR(offset, expected, 2.0) << "the flash of second " << second << " shown at " << flashes[second]
                                               << " ms";
        }
    }
}

// Encodes of ffmpeg's other MPEG-4 encoder joined without coding again:
// pictures in order, then packed ones, then in order again, the packing
// starting after the first 64 chunks (7 s) or within them (4 s), in AVI
// and remuxed into MP4, and two packed parts of the same settings, whose
// first ends before the placeholder of its last reference. Played from the start, and from a seek into each
// kind of part, each picture comes once, in order, at its own time, the
// key picture the seek chose first (the first one shown at or after the
// share of the pictures the movie shows), every picture of ffmpeg's decode
// from there on but those dropped as late, and each picture with picture
// 12 of a second keeps in step with the click its sound holds there, as
// ffmpeg's decode of the sound puts it. (The packing delay was learnt from
// the first 64 chunks alone: after a seek into the late packing the key
// picture and the two after it came at 0, and the pictures then ran 80 ms
// behind the sound for the rest of the movie; a seek into the pictures in
// order before an early packing showed the key picture 120 ms early. Played
// from the start, the packed pictures came 40 ms late and the pictures in
// order after them 80 ms early.)
TEST(ZembPlayPackedTest, JoinedEncodesPlayAndSeekAsEachPartAlone) {
    constexpr size_t width = 160;
    constexpr size_t height = 120;
    const std::vector<std::string> source = testPatternLuma(175);
    ASSERT_EQ(source.size(), 175u);
    const struct {
        const char* name;
        const char* seek;
        // The key picture shown first.
        int first;
        // The first picture of the part after the packed one, which stands
        // a chunk late (none: 0).
        int lateFrom;
    } cases[] = {{"joined-packed-7s.avi", nullptr, 0, 125},  {"joined-packed-7s.avi", "50", 100, 125},
                 {"joined-packed-7s.mp4", "50", 100, 125},   {"joined-packed-4s.avi", "20", 25, 0},
                 {"joined-packed-4s.mp4", "20", 25, 0},      {"joined-packed-4s.avi", "75", 75, 0},
                 // Two packed parts of the same settings: the first part's
                 // last reference was lost and the second's key picture came
                 // two picture times early, held 160 ms, played through and
                 // after a seek.
                 {"joined-packed-twice-4s.avi", nullptr, 0, 50},
                 {"joined-packed-twice-4s.avi", "20", 25, 50},
                 {"joined-packed-twice-4s.avi", "50", 50, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.seek != nullptr ? std::string(" --seek ") + c.seek : std::string()));
        const std::string movie = test_support::fixtureMedia("make-player-media.sh", "player", c.name);
        ASSERT_FALSE(movie.empty());
        // Where picture n stands in the movie.
        const auto placeOf = [&c](int n) { return 40.0 * (n + (c.lateFrom > 0 && n >= c.lateFrom ? 1 : 0)); };
        TempFolder folder;
        const std::string pictures = folder.file("pictures.yuv");
        const std::string sound = folder.file("sound.pcm");
        setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
        std::string output;
        ASSERT_EQ(playKeepingPictures(movie, c.seek, pictures, &output), 0);
        SCOPED_TRACE(output);
        EXPECT_EQ(report(output)["first failure"], "none");

        const ShownPictures played = shownPictures(pictures, source, width, height);
        const std::vector<int>& shown = played.shown;
        const std::vector<double>& times = played.times;
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(times.size(), shown.size());
        EXPECT_EQ(shown[0], c.first);
        EXPECT_DOUBLE_EQ(times[0], 0.0);
        for (size_t i = 1; i < shown.size(); ++i) {
            ASSERT_GE(shown[i], 0) << "picture " << i << " is no picture of the movie";
            EXPECT_GT(shown[i], shown[i - 1]) << "picture " << i;
            EXPECT_DOUBLE_EQ(times[i], placeOf(shown[i]) - placeOf(shown[0])) << "picture " << i << ": " << shown[i];
        }
        const std::vector<int> decodedByFfmpeg = sourceIndices(test_support::ffmpegLuma(movie, width, height), source);
        const long missing = std::count_if(decodedByFfmpeg.begin(), decodedByFfmpeg.end(), [&](int index) {
            return index >= c.first && std::find(shown.begin(), shown.end(), index) == shown.end();
        });
        EXPECT_LE(missing, std::stol(report(output)["frames skipped"]));

        const std::vector<double> heard = clickTimes(decoder_test::samples(TempFolder::read(sound)));
        const std::vector<double> decoded = clickTimes(decoder_test::ffmpegPcm(movie));
        const std::map<int, double> offsets = clicksAgainstFlashes(shown, times, heard);
        ASSERT_FALSE(offsets.empty());
        expectClicksHeardButSkipped(heard.size(), offsets.size(), skippedPictures(output));
        for (const auto& [second, offset] : offsets) {
            ASSERT_LT(static_cast<size_t>(second), decoded.size());
            const double expected = decoded[static_cast<size_t>(second)] - placeOf(second * 25 + 12);
            EXPECT_NEAR(offset, expected, 2.0) << "the flash of second " << second;
        }
    }
}

// The first picture a table case expects: which, and when (ms).
struct FirstShown {
    int picture;
    double at;
};

// Plays `movie` from `seek` (from the start without one) through zemb-play,
// its pictures and its sound kept in `folder`, and checks what each case of
// the tables below asks of the pictures: `first` first, then every picture
// once, in order, each a picture time after the one before.
void playInOrder(const std::string& movie, const char* seek, const std::vector<std::string>& source,
                 std::pair<size_t, size_t> size, FirstShown first, const TempFolder& folder, ShownPictures* played,
                 std::string* output) {
    const std::string pictures = folder.file("pictures.yuv");
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + folder.file("sound.pcm")).c_str(), 1);
    ASSERT_EQ(playKeepingPictures(movie, seek, pictures, output), 0);
    SCOPED_TRACE(*output);
    EXPECT_EQ(report(*output)["first failure"], "none");
    *played = shownPictures(pictures, source, size.first, size.second);
    const std::vector<int>& shown = played->shown;
    const std::vector<double>& times = played->times;
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(times.size(), shown.size());
    EXPECT_EQ(shown[0], first.picture);
    EXPECT_DOUBLE_EQ(times[0], first.at);
    for (size_t i = 1; i < shown.size(); ++i) {
        ASSERT_GE(shown[i], 0) << "picture " << i << " is no picture of the movie";
        EXPECT_GT(shown[i], shown[i - 1]) << "picture " << i;
        EXPECT_DOUBLE_EQ(times[i] - times[0], 40.0 * (shown[i] - shown[0])) << "picture " << i << ": " << shown[i];
    }
}

// What ffmpeg shows and plays of a movie from `seek` seconds on (from the
// start without one), on one clock: the pictures at 25 a second (a picture
// repeated where none comes, as a screen shows it) and the sound.
struct FfmpegPlay {
    std::vector<std::string> pictures;
    std::vector<int16_t> sound;
};

FfmpegPlay ffmpegPlays(const std::string& movie, const char* seek, const TempFolder& folder) {
    const std::string video = folder.file("ffmpeg.yuv");
    const std::string sound = folder.file("ffmpeg.pcm");
    std::vector<std::string> arguments = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    if (seek != nullptr) arguments.insert(arguments.end(), {"-ss", seek});
    arguments.insert(arguments.end(), {"-c:a", "mp3float", "-i", movie, "-map", "0:v", "-r", "25", "-fps_mode", "cfr",
                                       "-f", "rawvideo", "-pix_fmt", "yuv420p", video, "-map", "0:a", "-f", "s16le",
                                       sound});
    FfmpegPlay play;
    if (test_support::runProgram(arguments, nullptr) != 0) return play;
    play.pictures = lumaPlanes(TempFolder::read(video), 160, 120);
    play.sound = decoder_test::samples(TempFolder::read(sound));
    return play;
}

// MP4 movies whose pictures' times come from their composition offsets or,
// without them, from the order the pictures are coded in, stretch by
// stretch where parts of both kinds are joined. Played from the start and
// from a seek, the key picture the seek chose comes first, every picture
// once, in order, each a picture time after the one before (the first at
// the movie's time of its own), and the click of each second (with picture
// 12 of it) is heard as ffmpeg plays it against that picture: from its
// start, or after its own seek into that stretch of the movie.
TEST(ZembPlayMp4TimesTest, PicturesAtTheirTimesWithTheirSound) {
    constexpr size_t width = 160;
    constexpr size_t height = 120;
    const std::vector<std::string> source = testPatternLuma(175);
    ASSERT_EQ(source.size(), 175u);
    const struct {
        const char* name;
        const char* seek;
        // The picture shown first, and when (ms).
        int first;
        double at;
        // Where ffmpeg seeks for the same stretch (seconds, a picture's time
        // there, so that its pictures keep their places at 25 a second), if
        // it does.
        const char* ffmpegSeek;
        // How much later than the times of their samples ffmpeg shows the
        // pictures (ms): a packed stream's with the sample after theirs.
        double ffmpegLater = 0.0;
    } cases[] = {
        // A version 1 "ctts" (negative offsets): the first picture came
        // twice (it stood 80 ms) and every picture 40 ms after its sound,
        // from the start and after a seek.
        {"negative-cts-4s.mp4", nullptr, 0, 0.0, nullptr},
        {"negative-cts-4s.mp4", "50", 51, 0.0, "2.0"},
        // No edit list: the first picture is shown at 40 ms, where it stood
        // from 0; after a seek the sound keeps the timing it has played
        // from the start (it came 14.9 ms later, by the encoder's delay
        // the first sound sample's duration holds).
        {"no-edits-4s.mp4", nullptr, 0, 40.0, nullptr},
        {"no-edits-4s.mp4", "25", 27, 0.0, nullptr},
        {"no-edits-4s.mp4", "50", 51, 0.0, nullptr},
        // A packed remux cut with -ss 3.3 -c copy: the edit's media time
        // (180 ms) lies inside the sample at 160 ms, so the sample at 200
        // ms starts the movie, as in ffmpeg (which shows each picture of
        // the packed stream with the sample after its own, as in the
        // remux before the cut); the sound starts at its own edit's media
        // time (191.4 ms). Played from the start as after a seek, each
        // click keeps its place against its picture.
        {"cut-packed-3s.mp4", nullptr, 80, 0.0, nullptr, 40.0},
        {"cut-packed-3s.mp4", "60", 125, 0.0, nullptr, 40.0},
        // Without composition offsets, parts with B pictures and without:
        // the reordering of the first 64 pictures held for the whole track
        // (a seek into the part without them passed over its key picture;
        // one into the part with them after 64 pictures without held its
        // key picture four picture times).
        // A packed encode without the empty chunks of its packing delay,
        // remuxed to MP4: no composition offsets, no gaps in the decoding
        // times, B pictures packed with the reference after them. After a
        // seek the key picture stood three picture times, every picture
        // after it two picture times late, and a seek to 25 % passed over
        // key picture 24 to 36; each click is compared with ffmpeg played
        // from the start (which shows the pictures a sample late, as in
        // the cut above).
        {"packed-noempty-2b-4s.mp4", nullptr, 0, 0.0, nullptr, 40.0},
        {"packed-noempty-2b-4s.mp4", "25", 24, 0.0, nullptr, 40.0},
        {"packed-noempty-2b-4s.mp4", "50", 60, 0.0, nullptr, 40.0},
        {"joined-remux-bf-first-4s.mp4", "62.5", 75, 0.0, "2.88"},
        {"joined-remux-bf-after-5s.mp4", "75", 102, 0.0, "4.0"},
    };
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.seek != nullptr ? std::string(" --seek ") + c.seek : std::string()));
        const std::string movie = test_support::fixtureMedia("make-player-media.sh", "player", c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        const std::string sound = folder.file("sound.pcm");
        ShownPictures played;
        std::string output;
        ASSERT_NO_FATAL_FAILURE(
            playInOrder(movie, c.seek, source, {width, height}, {c.first, c.at}, folder, &played, &output));
        SCOPED_TRACE(output);
        const std::vector<int>& shown = played.shown;
        const std::vector<double>& times = played.times;

        const FfmpegPlay ffmpeg = ffmpegPlays(movie, c.ffmpegSeek, folder);
        const std::vector<int> ffmpegShown = sourceIndices(ffmpeg.pictures, source);
        const std::vector<double> ffmpegClicks = clickTimes(ffmpeg.sound);
        const std::vector<double> heard = clickTimes(decoder_test::samples(TempFolder::read(sound)));
        int compared = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] % 25 != 12) continue;
            const auto at = std::find(ffmpegShown.begin(), ffmpegShown.end(), shown[i]);
            ASSERT_NE(at, ffmpegShown.end()) << "ffmpeg shows no picture " << shown[i];
            const double ffmpegAt = 40.0 * static_cast<double>(at - ffmpegShown.begin());
            const auto near = [](const std::vector<double>& clicks, double time) {
                double best = 1e9;
                for (const double click : clicks) best = std::abs(click - time) < std::abs(best) ? click - time : best;
                return best;
            };
            EXPECT_NEAR(near(heard, times[i]), near(ffmpegClicks, ffmpegAt) + c.ffmpegLater, 10.0)
                << "the click against picture " << shown[i];
            ++compared;
        }
        EXPECT_GT(compared, 0);
    }
}

// Two MP4 parts of ffmpeg's own encoder joined with -c copy, each written
// with composition offsets, where one has B pictures and the other none, or
// both have: the join keeps only the first part's stream headers; and three
// parts joined in AVI and remuxed, the last one packed. Played
// through the boundary and from a seek to the second part's key picture,
// every picture comes once, in order, each a picture time after the one
// before, as ffmpeg times them. (Without B pictures first, the decoder
// learnt them at the first one: the key picture flashed for 0.08 ms, the two
// B pictures after it were lost and the reference after them stood four
// picture times, from the start and after a seek. With them first, every
// picture of the second part came a picture time late, the last of the
// first part stood 80 ms, and after a seek the key picture stood 80 ms.)
TEST(ZembPlayMp4JoinsTest, EveryPictureOfThePartBoundaryAtItsTime) {
    constexpr size_t width = 160;
    constexpr size_t height = 120;
    const std::vector<std::string> source = testPatternLuma(150);
    ASSERT_EQ(source.size(), 150u);
    const struct {
        const char* name;
        const char* seek;
        // The picture shown first, and when (ms): the first picture of the
        // file at its composition time.
        int first;
        double at;
        // The movie's pictures, and the one before which every picture is
        // checked.
        int count;
        int checkedBefore;
        // The first picture after a gap the file leaves in its places (none:
        // -1), and the picture times the gap lasts.
        int afterGap;
        int gap;
    } cases[] = {
        {"joined-bf-after-4s.mp4", nullptr, 0, 25.0, 100, 100, -1, 0},
        {"joined-bf-after-4s.mp4", "50", 50, 0.0, 100, 100, -1, 0},
        {"joined-bf-first-4s.mp4", nullptr, 0, 25.0, 100, 100, -1, 0},
        {"joined-bf-first-4s.mp4", "50", 50, 0.0, 100, 100, -1, 0},
        {"joined-bf-both-4s.mp4", nullptr, 0, 25.0, 100, 100, -1, 0},
        {"joined-bf-both-4s.mp4", "50", 50, 0.0, 100, 100, -1, 0},
        // Without composition offsets: in order, with B pictures, then
        // packed, joined in AVI and remuxed (a gap of two picture times
        // before the packed part's key picture, which lasts four): the last
        // picture before the packed part stood 120 ms, and every picture
        // of the packed part came 80 ms late. The file leaves picture 99
        // two picture times (its sound tells the same: each click sits
        // within 3 ms of where the part before puts it). (Seen from a key
        // picture of the part with B pictures: from the start the file's
        // own times let more pictures stand longer, see the test below; its
        // packed part holds no picture 148.)
        {"joined-three-6s.mp4", "40", 77, 0.0, 150, 147, 100, 2},
        // Share seeks into the packed part land on its first key picture
        // as on any other: the key sample carries the packing's gap, and
        // its place was counted in its own duration (four picture times),
        // so every share from 55 % on passed it over to key picture 125.
        {"joined-three-6s.mp4", "60", 100, 0.0, 150, 147, -1, 0},
        // The same join left in AVI: its two empty chunks before the packed
        // part leave picture 99 three picture times. (Every picture of the
        // packed part came a picture time late, picture 99 two.)
        {"joined-three-6s.avi", "40", 77, 0.0, 150, 147, 100, 3},
    };
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.seek != nullptr ? std::string(" --seek ") + c.seek : std::string()));
        const std::string movie = test_support::fixtureMedia("make-player-media.sh", "player", c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        const std::string pictures = folder.file("pictures.yuv");
        std::string output;
        ASSERT_EQ(playKeepingPictures(movie, c.seek, pictures, &output), 0);
        SCOPED_TRACE(output);
        EXPECT_EQ(report(output)["first failure"], "none");
        const ShownPictures played = shownPictures(pictures, source, width, height);
        ASSERT_FALSE(played.shown.empty());
        ASSERT_EQ(played.times.size(), played.shown.size());
        EXPECT_EQ(played.shown[0], c.first);
        EXPECT_DOUBLE_EQ(played.times[0], c.at);
        ShownPictures checked;
        for (size_t i = 0; i < played.shown.size() && played.shown[i] < c.checkedBefore; ++i) {
            checked.shown.push_back(played.shown[i]);
            checked.times.push_back(played.times[i]);
        }
        const std::vector<int> succession = picturesFromTo(c.first, c.checkedBefore);
        std::vector<double> places = pictureTimePlaces(succession);
        for (size_t k = 0; k < succession.size(); ++k) {
            if (c.afterGap >= 0 && succession[k] >= c.afterGap) places[k] += 40.0 * (c.gap - 1);
        }
        expectSuccessionButSkipped(checked, succession, places, skippedPictures(output));
        EXPECT_EQ(played.shown.back(), c.count - 1);
    }
}

// Where the click of each second of a movie of the test pattern is heard
// against its flash (picture 12 of that second), second by second (ms):
// played by zemb-play from `seek` (from the start without one), or as
// ffmpeg decodes the whole movie (its pictures at 25 a second).
std::map<int, double> zembClicksAgainstFlashes(const std::string& movie, const char* seek,
                                               const std::vector<std::string>& source) {
    TempFolder folder;
    const std::string pictures = folder.file("pictures.yuv");
    const std::string sound = folder.file("sound.pcm");
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
    std::string output;
    EXPECT_EQ(playKeepingPictures(movie, seek, pictures, &output), 0) << output;
    EXPECT_EQ(report(output)["first failure"], "none") << output;
    const ShownPictures played = shownPictures(pictures, source, 160, 120);
    return clicksAgainstFlashes(played.shown, played.times,
                                clickTimes(decoder_test::samples(TempFolder::read(sound))));
}

// The same as ffmpeg plays the whole movie: each picture at the time its
// frame list gives it, the sound after the silence its start time puts
// first.
std::map<int, double> ffmpegClicksAgainstFlashes(const std::string& movie, const std::vector<std::string>& source) {
    TempFolder folder;
    const std::string pictures = folder.file("ffmpeg.yuv");
    std::string log;
    test_support::runProgramWithInput({"ffmpeg", "-nostdin", "-y", "-c:v", "mpeg4", "-i", movie, "-map", "0:v", "-vf",
                                       "showinfo", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                                       pictures},
                                      "", Input::closed, &log);
    std::vector<double> times;
    for (size_t at = log.find("pts_time:"); at != std::string::npos; at = log.find("pts_time:", at + 1)) {
        times.push_back(1000.0 * std::strtod(log.c_str() + at + 9, nullptr));
    }
    std::string start;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                              "stream=start_time", "-of", "csv=p=0", movie},
                             &start);
    std::vector<double> clicks = clickTimes(decoder_test::ffmpegPcm(movie));
    for (double& click : clicks) click += 1000.0 * std::strtod(start.c_str(), nullptr);
    return clicksAgainstFlashes(sourceIndices(lumaPlanes(TempFolder::read(pictures), 160, 120), source), times,
                                clicks);
}

// Joined movies (ffmpeg's concat with -c copy of parts each with its own
// MP3 sound): after a seek into any part each click is heard against its
// flash where playing the movie from its start puts it. In an MP4 join the
// sound track's durations leave out the encoder's priming of the part
// after the boundary and the padding before it (37.6 ms), which the
// decoded sound holds: played through, the click of the second part sits
// 37.6 ms after its flash, as ffmpeg plays it; after a seek it sat 11.5 ms
// (key picture 50) or 0.1 ms (key picture 75) after it, the seek having
// placed the sound by the table's times. Each line printed gives the
// click against the flash of the first second compared: played through,
// after the seek, and ffmpeg's (its own frame list and decode).
TEST(ZembPlayJoinsSoundTest, AfterASeekEachClickSitsWhereThePlayFromTheStartPutsIt) {
    const struct {
        const char* name;
        int pictures;
        const char* seek;
        double tolerance;
    } cases[] = {
        {"joined-bf-first-4s.mp4", 100, "50", 10.0}, {"joined-bf-first-4s.mp4", 100, "70", 10.0},
        {"joined-bf-after-4s.mp4", 100, "50", 10.0}, {"joined-bf-after-4s.mp4", 100, "70", 10.0},
        {"joined-bf-both-4s.mp4", 100, "50", 10.0},
        // Joined in AVI (and remuxed), where the sound's times are its
        // frames': into the part after a packed one (a seek into the packed
        // part is ZembPlayPackedTest's).
        {"joined-three-6s.mp4", 150, "40", 10.0},
        // Into the packed part of that join, at its first key picture and
        // at a later one: played through, its pictures came a picture time
        // early in the MP4 form and late in the AVI form; after a seek to
        // key picture 125 of the MP4 form two picture times late (the gap
        // before the part's key sample was counted in its delay). Each
        // click sat 20.2 ms after its flash played through, 60.2 ms after
        // a seek to 125, -19.8 ms after a seek to 100 (AVI: -59.8 ms played
        // through, -19.8 ms after a seek). ffmpeg's frame list puts every
        // picture of a packed part four picture times after its place, in
        // this join as in a packed movie alone: -179.8 ms.
        {"joined-three-6s.mp4", 150, "60", 10.0},
        {"joined-three-6s.mp4", 150, "70", 10.0},
        {"joined-three-6s.avi", 150, "70", 10.0},
        {"joined-packed-7s.avi", 175, "75", 10.0},
        {"joined-packed-7s.mp4", 175, "75", 10.0},
    };
    std::map<std::string, std::map<int, double>> playedThrough;
    std::map<std::string, std::map<int, double>> ffmpegThrough;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " --seek " + c.seek);
        const std::string movie = test_support::fixtureMedia("make-player-media.sh", "player", c.name);
        ASSERT_FALSE(movie.empty());
        const std::vector<std::string> source = testPatternLuma(c.pictures);
        ASSERT_EQ(source.size(), static_cast<size_t>(c.pictures));
        if (playedThrough.count(c.name) == 0) {
            playedThrough[c.name] = zembClicksAgainstFlashes(movie, nullptr, source);
            ffmpegThrough[c.name] = ffmpegClicksAgainstFlashes(movie, source);
        }
        const std::map<int, double>& through = playedThrough[c.name];
        const std::map<int, double> sought = zembClicksAgainstFlashes(movie, c.seek, source);
        // A flash dropped as late (on a loaded machine) is not compared.
        int first = -1;
        for (const auto& [second, offset] : sought) {
            if (through.count(second) == 0) continue;
            EXPECT_NEAR(offset, through.at(second), c.tolerance) << "the click of second " << second;
            if (first < 0) first = second;
        }
        ASSERT_GE(first, 0) << "no flash shown both played through and after the seek";
        const auto ffmpeg = ffmpegThrough[c.name].find(first);
        std::cout << c.name << " --seek " << c.seek << ": the click of second " << first << " against its flash "
                  << through.at(first) << " ms played through, " << sought.at(first) << " ms after the seek, ffmpeg "
                  << (ffmpeg != ffmpegThrough[c.name].end() ? std::to_string(ffmpeg->second) : std::string("-"))
                  << " ms\n";
    }
}

// Parts joined in AVI and remuxed to MP4 (no composition offsets), played
// from the start: every picture once, in order, at the file's own times, as
// ffmpeg times them, but for the key picture of a part with B pictures
// after one in order. The joiner leaves a picture time empty after the
// first picture, so it stands 80 ms; the part with B pictures holds its
// pictures back a picture time for them, which the decoder learns only as
// it decodes its key picture: that one stands 80 ms (ffmpeg shows it a
// picture later, the picture before it 80 ms). Every other picture stands
// 40 ms. The packed part of the three-part join holds no picture 148 (its
// encoder left out the last B picture and its placeholder), so 147 stands
// 80 ms there. (The key picture came twice, at its decoding and a picture
// time later; the last picture, after 147, came a picture time early.)
// Where the packed part begins, the file leaves picture 99 two picture
// times (three in the AVI form, where the part with B pictures is shown a
// picture time earlier, as in any AVI of it): the packed part's pictures
// stand at their own places, each click within 3 ms of where the part
// before puts it against its flash (they came a picture time early in the
// MP4 form, late in the AVI form, where key picture 50 came twice too, at
// 2040 ms both times).
TEST(ZembPlayMp4JoinsTest, JoinedInAviEveryPictureOnceFromTheStart) {
    constexpr size_t width = 160;
    constexpr size_t height = 120;
    const std::vector<std::string> source = testPatternLuma(150);
    ASSERT_EQ(source.size(), 150u);
    const struct {
        const char* name;
        int count;
        // Pictures that stand longer, and how many picture times; the one
        // the file lacks.
        std::map<int, int> standLonger;
        int absent;
    } cases[] = {
        {"joined-three-6s.mp4", 150, {{0, 2}, {50, 2}, {99, 2}, {147, 2}}, 148},
        {"joined-three-6s.avi", 150, {{0, 2}, {99, 3}, {147, 2}}, 148},
        {"joined-remux-bf-after-5s.mp4", 125, {{0, 2}, {75, 2}}, -1},
    };
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string movie = test_support::fixtureMedia("make-player-media.sh", "player", c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        const std::string pictures = folder.file("pictures.yuv");
        std::string output;
        ASSERT_EQ(playKeepingPictures(movie, nullptr, pictures, &output), 0);
        SCOPED_TRACE(output);
        EXPECT_EQ(report(output)["first failure"], "none");
        const ShownPictures played = shownPictures(pictures, source, width, height);
        std::vector<int> expected;
        std::vector<double> places;
        for (int k = 0; k < c.count; ++k) {
            if (k == c.absent) continue;
            const auto longer = expected.empty() ? c.standLonger.end() : c.standLonger.find(expected.back());
            const int stands = longer != c.standLonger.end() ? longer->second : 1;
            places.push_back(expected.empty() ? 0.0 : places.back() + 40.0 * stands);
            expected.push_back(k);
        }
        ASSERT_FALSE(played.shown.empty());
        EXPECT_EQ(played.shown[0], 0);
        EXPECT_DOUBLE_EQ(played.times[0], 0.0);
        expectSuccessionButSkipped(played, expected, places, skippedPictures(output));
    }
}

// Joined parts with B pictures and without, a seek into a later part, then
// a click back into an earlier one once pictures have been shown there
// (zemb-play's --then-seek): from the key picture the second seek chose the
// pictures come as after a seek there from a fresh open, each once, at its
// time; the decoder does not go on reordering (or in order) as the part it
// left did.
TEST(ZembPlayMp4JoinsTest, ASeekBackAcrossAJoinPlaysAsASeekThereAlone) {
    constexpr size_t width = 160;
    constexpr size_t height = 120;
    constexpr size_t compared = 40;
    const std::vector<std::string> source = testPatternLuma(150);
    ASSERT_EQ(source.size(), 150u);
    const struct {
        const char* name;
        const char* seek;
        const char* back;
    } cases[] = {
        {"joined-bf-after-4s.mp4", "75", "20"},
        {"joined-bf-first-4s.mp4", "75", "20"},
        {"joined-three-6s.mp4", "90", "45"},
        {"joined-three-6s.mp4", "60", "10"},
        {"joined-three-6s.avi", "90", "45"},
        {"joined-remux-bf-first-4s.mp4", "90", "10"},
    };
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " --seek " + c.seek + " --then-seek " + c.back);
        const std::string movie = test_support::fixtureMedia("make-player-media.sh", "player", c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        const std::string pictures = folder.file("pictures.yuv");
        std::string output;
        ASSERT_EQ(test_support::runProgram({toolPath(), "--no-video", "--pictures", pictures, "--seek", c.seek,
                                            "--then-seek", c.back, movie},
                                           &output),
                  0);
        SCOPED_TRACE(output);
        EXPECT_EQ(report(output)["first failure"], "none");
        const ShownPictures both = shownPictures(pictures, source, width, height);
        ASSERT_EQ(both.times.size(), both.shown.size());
        // The movie's time starts again where the second seek's key picture
        // is shown.
        size_t from = both.times.size();
        for (size_t i = 1; i < both.times.size(); ++i) {
            if (both.times[i] <= both.times[i - 1]) from = i;
        }
        ASSERT_LT(from, both.times.size()) << "no second seek";
        const std::string alonePictures = folder.file("alone.yuv");
        std::string aloneOutput;
        ASSERT_EQ(playKeepingPictures(movie, c.back, alonePictures, &aloneOutput), 0);
        SCOPED_TRACE(aloneOutput);
        const ShownPictures alone = shownPictures(alonePictures, source, width, height);
        ASSERT_GE(alone.shown.size(), compared);
        ASSERT_GE(both.shown.size() - from, compared);
        EXPECT_EQ(both.shown[from], alone.shown[0]);
        EXPECT_DOUBLE_EQ(both.times[from], alone.times[0]);
        // The first `compared` pictures played alone, and those played after
        // the seek back up to the last of them: each shown by both at the
        // same time, but those either dropped as late.
        const int last = alone.shown[compared - 1];
        ShownPictures after;
        for (size_t i = from; i < both.shown.size() && both.shown[i] <= last; ++i) {
            after.shown.push_back(both.shown[i]);
            after.times.push_back(both.times[i]);
        }
        std::map<int, double> places;
        for (const ShownPictures* played : {&alone, static_cast<const ShownPictures*>(&after)}) {
            for (size_t i = 0; i < played->shown.size() && played->shown[i] <= last; ++i) {
                if (played->shown[i] >= 0) places.emplace(played->shown[i], played->times[i]);
            }
        }
        std::vector<int> succession;
        std::vector<double> times;
        for (const auto& [picture, time] : places) {
            succession.push_back(picture);
            times.push_back(time);
        }
        const ShownPictures aloneCompared{{alone.shown.begin(), alone.shown.begin() + compared},
                                          {alone.times.begin(), alone.times.begin() + compared}};
        expectSuccessionButSkipped(aloneCompared, succession, times, skippedPictures(aloneOutput));
        expectSuccessionButSkipped(after, succession, times, skippedPictures(output));
    }
}

// A packed remux cut with ffmpeg's -ss 3.3 -c copy (key pictures 75, 100,
// 125 of the encode; the cut keeps none of the gaps its packing left in the
// decoding times): a seek shows the key picture it chose first, then every
// picture once, each a picture time after the one before. (The cut track
// was taken for one that reorders without composition offsets: its key
// picture lay before the seek's time and was never shown, the picture after
// it came first.)
TEST(ZembPlayMp4TimesTest, ACutPackedRemuxSeeksToItsKeyPictures) {
    constexpr size_t width = 160;
    constexpr size_t height = 120;
    const std::vector<std::string> source = testPatternLuma(150);
    ASSERT_EQ(source.size(), 150u);
    const std::string movie = test_support::fixtureMedia("make-player-media.sh", "player", "cut-packed-3s.mp4");
    ASSERT_FALSE(movie.empty());
    const struct {
        const char* seek;
        int first;
    } cases[] = {{"30", 100}, {"60", 125}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--seek ") + c.seek);
        TempFolder folder;
        ShownPictures played;
        std::string output;
        ASSERT_NO_FATAL_FAILURE(
            playInOrder(movie, c.seek, source, {width, height}, {c.first, 0.0}, folder, &played, &output));
    }
}

// Packed AVI files as other tools leave them: remuxed AVI to AVI (the
// placeholder after each key picture marked as a key frame too), and
// written without the empty chunks of the packing delay (the sound delayed
// instead, each picture at its own chunk). From the start and from seeks at
// several shares the key picture the seek chose comes first, then every
// picture once at its own time, each click of the sound where ffmpeg's
// decode puts it beside its picture. (A seek past the last key picture of
// the remux landed on its placeholder: a black picture, then smear. Without
// the empty chunks the first three pictures came at 0 ms and every picture
// after them 80 ms early, from the start and after every seek.)
TEST(ZembPlayPackedTest, RemuxesAndEncodesWithoutEmptyChunksPlayAsFfmpegTimesThem) {
    constexpr size_t width = 160;
    constexpr size_t height = 120;
    const std::vector<std::string> source = testPatternLuma(100);
    ASSERT_EQ(source.size(), 100u);
    const struct {
        const char* name;
        const char* seek;
        // The key picture shown first.
        int first;
    } cases[] = {{"packed-remux-1b-4s.avi", "50", 60},   {"packed-remux-1b-4s.avi", "90", 96},
                 {"packed-remux-1b-4s.avi", "99", 96},   {"packed-noempty-2b-4s.avi", nullptr, 0},
                 {"packed-noempty-2b-4s.avi", "30", 36}, {"packed-noempty-2b-4s.avi", "60", 60},
                 {"packed-noempty-2b-4s.avi", "90", 96}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.seek != nullptr ? std::string(" --seek ") + c.seek : std::string()));
        const std::string movie = test_support::fixtureMedia("make-player-media.sh", "player", c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        const std::string sound = folder.file("sound.pcm");
        ShownPictures played;
        std::string output;
        ASSERT_NO_FATAL_FAILURE(
            playInOrder(movie, c.seek, source, {width, height}, {c.first, 0.0}, folder, &played, &output));
        SCOPED_TRACE(output);
        const std::vector<int>& shown = played.shown;
        const std::vector<double>& times = played.times;
        const std::vector<int> decodedByFfmpeg = sourceIndices(test_support::ffmpegLuma(movie, width, height), source);
        const long missing = std::count_if(decodedByFfmpeg.begin(), decodedByFfmpeg.end(), [&](int index) {
            return index >= c.first && std::find(shown.begin(), shown.end(), index) == shown.end();
        });
        EXPECT_LE(missing, std::stol(report(output)["frames skipped"]));

        const std::vector<double> heard = clickTimes(decoder_test::samples(TempFolder::read(sound)));
        const std::vector<double> decoded = clickTimes(decoder_test::ffmpegPcm(movie));
        const std::map<int, double> offsets = clicksAgainstFlashes(shown, times, heard);
        expectClicksHeardButSkipped(heard.size(), offsets.size(), skippedPictures(output));
        for (const auto& [second, offset] : offsets) {
            ASSERT_LT(static_cast<size_t>(second), decoded.size());
            const double expected = decoded[static_cast<size_t>(second)] - 40.0 * (second * 25 + 12);
            EXPECT_NEAR(offset, expected, 2.0) << "the flash of second " << second;
        }
    }
}

// The lines of the tool's output that come from the log and hold `text`.
int logLinesWith(const std::string& output, const std::string& text) {
    std::istringstream lines(output);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        count += line.rfind("log: ", 0) == 0 && line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

// A first layer header damaged to say 8191 x 8191 refused the movie ("the
// stream's own headers give pictures of 8191 x 8191 ... a size the video
// decoder does not take"), though every later key picture carries a good
// one; then it played from the second key picture on, as ffmpeg's decode
// does. The damaged header is now passed over for the second key
// picture's, which decodes the first pictures too: every picture plays,
// each the one the whole movie shows there.
TEST(ZembPlayTest, ADamagedFirstLayerHeaderGivesWayToTheNextKeyPictures) {
    const std::string original = avi_test::moviePath("key-headers.avi");
    ASSERT_FALSE(original.empty());
    const std::string avi = test_support::withDamagedLayerSize(avi_test::readFile(original), 64, 48, 1);
    ASSERT_FALSE(avi.empty());
    TempFolder folder;
    const std::string movie = folder.write("damaged.avi", avi);
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const std::vector<double> places = fileTimes(original);
    ASSERT_EQ(places.size(), 100u);
    const PlayedAtFileTimes whole = playAtFileTimes(original, places, folder.file("whole.yuv"), "64x48, 4 s, with sound",
                                                    64, 48);
    expectTheWholeMoviesPictures(
        playAtFileTimes(movie, places, folder.file("damaged.yuv"), "64x48, 4 s, with sound", 64, 48), whole);
    // ffmpeg's decode of the damaged movie starts at the second key picture.
    const std::vector<std::string> theirs = test_support::ffmpegLuma(movie, 64, 48);
    EXPECT_EQ(theirs.size(), 74u);
}

// A bit flipped in the first layer header where the size it gives still
// passes (65 x 48, 64 x 49, 64 x 32), or in a flag or field beside it: the
// movie opened at the damaged size and showed the first group of pictures
// (broken), then every later picture was counted as shown and gave none;
// an interlace flag refused the movie; a quantiser type, object type or
// time resolution spoilt the first group. Every later key picture carries
// the good header, which the file's size agrees with: the damaged one is
// passed over for it, and every picture plays as the undamaged movie's
// does.
TEST(ZembPlayTest, AFirstLayerHeaderWithAFlippedBitGivesWayToTheKeyPicturesAfterIt) {
    const std::string original = avi_test::moviePath("key-headers.avi");
    ASSERT_FALSE(original.empty());
    using test_support::LayerField;
    const struct {
        const char* what;
        LayerField field;
        int bit;
    } cases[] = {
        {"width bit 0", LayerField::width, 0},       {"width bit 3", LayerField::width, 3},
        {"height bit 0", LayerField::height, 0},     {"height bit 4", LayerField::height, 4},
        {"interlaced", LayerField::interlaced, 0},   {"quantiser type", LayerField::quantType, 0},
        {"object type", LayerField::objectType, 2},  {"time resolution bit 3", LayerField::timeResolution, 3},
    };
    TempFolder folder;
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const auto play = [&folder](const std::string& path, const std::vector<double>& places, const char* name) {
        return playAtFileTimes(path, places, folder.file(name), "64x48, 4 s, with sound", 64, 48);
    };
    const std::vector<double> places = fileTimes(original);
    ASSERT_EQ(places.size(), 100u);
    const PlayedAtFileTimes whole = play(original, places, "whole.yuv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string avi = test_support::withLayerBitFlipped(avi_test::readFile(original), c.field, c.bit);
        ASSERT_FALSE(avi.empty());
        const std::string movie = folder.write("damaged.avi", avi);
        expectTheWholeMoviesPictures(play(movie, places, "damaged.yuv"), whole);
    }
}

// The same in MP4, where the first layer header stands twice: in the decoder
// configuration and at the start of the first key sample. A bit flipped in
// the configuration's size (177 x 144, 176 x 128) garbled every picture (9-12
// dB against the undamaged movie), an interlace flag refused the movie; one
// flipped in the first key sample's header spoilt the pictures up to the
// next key. Each is put to the vote of the later key samples, the track's
// size a witness; where no key sample carries a header (ffmpeg's own
// encoder writes it in the configuration alone), a size a flipped bit from
// the track's is read as the track's. Every picture plays as the undamaged
// movie's does.
TEST(ZembPlayTest, AnMp4FirstLayerHeaderWithAFlippedBitGivesWayToTheTracksOwn) {
    using test_support::LayerField;
    enum class Where { configuration, firstKey, both };
    const struct {
        const char* what;
        const char* clip;
        Where where;
        LayerField field;
        int bit;
    } cases[] = {
        {"configuration width bit 0", "mp4-key-headers.mp4", Where::configuration, LayerField::width, 0},
        {"configuration height bit 4", "mp4-key-headers.mp4", Where::configuration, LayerField::height, 4},
        {"configuration interlaced", "mp4-key-headers.mp4", Where::configuration, LayerField::interlaced, 0},
        {"first key height bit 0", "mp4-key-headers.mp4", Where::firstKey, LayerField::height, 0},
        {"first key interlaced", "mp4-key-headers.mp4", Where::firstKey, LayerField::interlaced, 0},
        {"both width bit 3", "mp4-key-headers.mp4", Where::both, LayerField::width, 3},
        {"configuration alone, width bit 0", "mp4-44k-faststart.mp4", Where::configuration, LayerField::width, 0},
        {"configuration alone, height bit 4", "mp4-44k-faststart.mp4", Where::configuration, LayerField::height, 4},
    };
    TempFolder folder;
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const auto play = [&folder](const std::string& path, const std::vector<double>& places, const char* name) {
        return playAtFileTimes(path, places, folder.file(name), "176x144, 1 s, with sound", 176, 144);
    };
    // The header in the decoder configuration: the first after "esds".
    const auto inConfiguration = [](const std::string& movie, LayerField field, int bit) {
        const size_t esds = movie.find("esds");
        if (esds == std::string::npos) return std::string();
        const std::string rest = test_support::withLayerBitFlipped(movie.substr(esds), field, bit);
        return rest.empty() ? rest : movie.substr(0, esds) + rest;
    };
    std::map<std::string, PlayedAtFileTimes> wholes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = clipPath(Clip{c.clip, Maker::mp4, true});
        ASSERT_FALSE(original.empty());
        const std::vector<double> places = fileTimes(original);
        ASSERT_EQ(places.size(), 25u);
        if (wholes.count(c.clip) == 0) wholes[c.clip] = play(original, places, "whole.yuv");
        const PlayedAtFileTimes& whole = wholes[c.clip];
        const std::string bytes = avi_test::readFile(original);
        // The movie box comes last in the one, first in the other: the
        // first header of the file is the first key sample's where it
        // carries one.
        std::string damaged = c.where == Where::firstKey ? test_support::withLayerBitFlipped(bytes, c.field, c.bit)
                                                         : inConfiguration(bytes, c.field, c.bit);
        if (c.where == Where::both) damaged = test_support::withLayerBitFlipped(damaged, c.field, c.bit);
        ASSERT_FALSE(damaged.empty());
        ASSERT_NE(damaged, bytes);
        const std::string movie = folder.write("damaged.mp4", damaged);
        expectTheWholeMoviesPictures(play(movie, places, "damaged.yuv"), whole);
    }
}

// Two encodes joined where the second is smaller (64 x 48, then 48 x 32 from
// its own key picture with its own layer header): every picture of the
// second was counted as shown and none came, nothing said. The decoder now
// follows the header at the key picture; its pictures come in the corner
// of the frame the movie opened at, each as the second encode alone plays.
TEST(ZembPlayTest, AKeyPictureOfASmallerSizeIsFollowed) {
    TempFolder folder;
    const auto encode = [&folder](const char* size, const std::string& name) {
        const std::string path = folder.file(name);
        test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                  std::string("testsrc2=size=") + size + ":rate=25", "-t", "2", "-c:v", "mpeg4",
                                  "-g", "25", "-bf", "0", "-f", "m4v", path},
                                 nullptr);
        return TempFolder::read(path);
    };
    const auto mux = [&folder](const std::string& stream, const std::string& name) {
        const std::string in = folder.write(name + ".m4v", stream);
        const std::string out = folder.file(name);
        test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-r", "25", "-f", "m4v", "-i", in, "-c", "copy",
                                  "-vtag", "ZB50", "-strict", "unofficial", out},
                                 nullptr);
        return out;
    };
    const std::string large = encode("64x48", "large.m4v");
    const std::string small = encode("48x32", "small.m4v");
    ASSERT_FALSE(large.empty() || small.empty());
    const std::string joined = mux(large + small, "joined.avi");
    const std::string alone = mux(small, "small.avi");
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const auto play = [&folder](const std::string& movie, const char* opened) {
        std::string output;
        const std::string pictures = folder.file("pictures.yuv");
        EXPECT_EQ(test_support::runProgram({toolPath(), "--no-video", "--pictures", pictures, movie}, &output), 0);
        EXPECT_EQ(report(output)["opened"], opened) << output;
        EXPECT_EQ(report(output)["first failure"], "none") << output;
        return TempFolder::read(pictures);
    };
    const std::vector<std::string> shown = lumaPlanes(play(joined, "64x48, 4 s, without sound"), 64, 48);
    const std::vector<std::string> own = lumaPlanes(play(alone, "48x32, 2 s, without sound"), 48, 32);
    ASSERT_EQ(own.size(), 50u);
    // The second encode's pictures: the 48 x 32 corner of each, in order.
    std::vector<size_t> places;
    for (const std::string& picture : shown) {
        std::string corner;
        for (size_t row = 0; row < 32; ++row) corner += picture.substr(row * 64, 48);
        const auto found = std::find(own.begin(), own.end(), corner);
        if (found != own.end()) places.push_back(static_cast<size_t>(found - own.begin()));
    }
    ASSERT_GE(places.size(), 45u);
    EXPECT_EQ(places.front(), 0u);
    EXPECT_EQ(places.back(), 49u);
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
}

// Plays the movie without pictures, its sound to the file `sound`, and gives
// the tool's exit status; `output` gets what it printed.
int playToSoundFile(const std::string& movie, const std::string& sound, std::string* output) {
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
    return test_support::runProgramWithInput({toolPath(), "--no-video", movie}, "", Input::closed, output);
}

// A movie with two sound streams (two languages) plays the first, as
// ffmpeg decodes it, and tells once that the others are left out. (Both
// were decoded as one stream: twice the sound, garbled.)
TEST(ZembPlayTest, OfTwoSoundStreamsTheFirstPlays) {
    const std::string movie = avi_test::moviePath("mp3-two-sounds.avi");
    ASSERT_FALSE(movie.empty());
    TempFolder folder;
    const std::string sound = folder.file("sound.pcm");
    std::string output;
    EXPECT_EQ(playToSoundFile(movie, sound, &output), 0);
    SCOPED_TRACE(output);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_EQ(fields["opened"], "64x48, 2 s, with sound");
    EXPECT_EQ(fields["first failure"], "none");
    EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), probedPictures(movie));
    EXPECT_EQ(logLinesWith(output, "2 sound streams; the first is played"), 1);
    const std::vector<int16_t> played = decoder_test::samples(TempFolder::read(sound));
    const std::vector<int16_t> expected = decoder_test::ffmpegPcm(movie);
    ASSERT_FALSE(expected.empty());
    EXPECT_LE(decoder_test::maxDifference(played, expected), 1);
    EXPECT_GE(decoder_test::maxDifference(played, expected), 0) << "lengths differ";
}

// A download cut short is a condition the player handles, not a failure:
// the log tells where the movie data ends, and nothing of a seek that could
// not be done (a line of a refused seek was logged first, and read as the
// failure of the movie).
TEST(ZembPlayTest, ACutMovieLogsNoFailure) {
    const std::string avi = avi_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi"));
    ASSERT_FALSE(avi.empty());
    TempFolder folder;
    const std::string movie = folder.write("cut.avi", test_support::cutAviInsidePicture(avi, 30));
    std::string output;
    EXPECT_EQ(playToSoundFile(movie, folder.file("sound.pcm"), &output), 0);
    SCOPED_TRACE(output);
    EXPECT_EQ(report(output)["first failure"], "none");
    EXPECT_EQ(logLinesWith(output, "out of readLimit range"), 0);
    EXPECT_GE(logLinesWith(output, "the file is cut short"), 2);
}

// A download with a hole of 4 KB of zeros in the movie data, up to a key
// picture, plays to its end: the log tells what was skipped, every picture
// the hole left whole is shown (with an index, the lost ones keep their
// places), and the sound is ffmpeg's decode of the file but for the frames
// just after the hole, which draw on sound the hole took. With an index the
// time of the sound chunks lost plays as silence, so the sound after the
// hole keeps its place against the pictures; ffmpeg's decode leaves it out.
// (It stopped at the hole with "Unrecognized header found in AVI file
// before the index chunk.", or, without an index, was refused.)
TEST(ZembPlayTest, AHoleInTheMovieDataCostsWhatItHeld) {
    const std::string original = avi_test::moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(original.empty());
    const std::string avi = avi_test::readFile(original);
    constexpr size_t kHole = 4096;
    const std::vector<size_t> pictures = avi_damage::picturePositions(avi);
    const size_t key = avi_damage::keyPictureFrom(avi, pictures.size() / 2);
    ASSERT_LT(key, pictures.size());
    const std::string holed = avi_damage::withHoleBefore(avi, key, kHole);
    // The picture chunks whose header lies in the hole.
    int lost = 0;
    for (size_t position : pictures) lost += position + 8 > pictures[key] - kHole && position < pictures[key] ? 1 : 0;
    ASSERT_GT(lost, 1);
    // The sound chunks (one MP3 frame each) the index names in the hole.
    const size_t moviFourCC = avi.find("movi");
    size_t lostSound = 0;
    for (const std::string& entry : avi_damage::indexEntries(avi)) {
        const size_t position = moviFourCC + avi_damage::read32(entry, 8);
        lostSound += entry[2] == 'w' && entry[3] == 'b' && avi_damage::read32(entry, 12) > 0 &&
                             position + 8 > pictures[key] - kHole && position < pictures[key]
                         ? 1
                         : 0;
    }
    ASSERT_GT(lostSound, 1u);
    TempFolder folder;
    const struct {
        const char* what;
        std::string bytes;
        long long pictures;
        // Samples of silence played for the sound lost.
        size_t silence;
    } cases[] = {
        {"with its index", holed, probedPictures(original), lostSound * 1152 * 2},
        {"without an index", avi_damage::withoutIndex(holed), probedPictures(original) - lost, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string movie = folder.write("holed.avi", c.bytes);
        const std::string sound = folder.file(std::string(c.what) + ".pcm");
        std::string output;
        EXPECT_EQ(playToSoundFile(movie, sound, &output), 0);
        SCOPED_TRACE(output);
        std::map<std::string, std::string> fields = report(output);
        // The length of the pictures shown: without an index those after
        // the hole come sooner, in the place of the lost ones.
        EXPECT_EQ(fields["opened"], "64x48, " + std::to_string(c.pictures / 25) + " s, with sound");
        EXPECT_EQ(fields["first failure"], "none");
        EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), c.pictures);
        // Once a pass (the opening pass and playing), with the extent of
        // the hole: it was told once per chunk in it.
        EXPECT_GE(logLinesWith(output, "skipped to the next"), 1);
        EXPECT_LE(logLinesWith(output, "skipped to the next"), 2);
        if (c.silence > 0) {
            EXPECT_GE(logLinesWith(output, "chunks from byte"), 1);
        }
        const std::vector<int16_t> played = decoder_test::samples(TempFolder::read(sound));
        const std::vector<int16_t> expected = decoder_test::ffmpegPcm(movie);
        ASSERT_EQ(played.size(), expected.size() + c.silence);
        // A sample is like ffmpeg's where it matches its own before the
        // hole or, after it, the one the silence puts it at.
        size_t unlike = 0;
        for (size_t i = 0; i < played.size(); ++i) {
            const bool before = i < expected.size() && std::abs(played[i] - expected[i]) <= 1;
            const bool after = i >= c.silence && std::abs(played[i] - expected[i - c.silence]) <= 1;
            unlike += before || after ? 0 : 1;
        }
        // The silence and four MP3 frames of 1152 samples in two channels.
        EXPECT_LE(unlike, c.silence + 4u * 1152u * 2u);
    }
}

// Trick play after some normal play: fast forward runs to the last key frame,
// rewind back to the first key frame after the start (AVI) or to the first
// sample (MP4); a pause then stands the normal model there.
struct Trick {
    Clip clip;
    const char* option;
    const char* after;
    const char* position;
};

std::ostream& operator<<(std::ostream& out, const Trick& trick) { return out << trick.clip.name << trick.option; }

class ZembPlayTrickTest : public ::testing::TestWithParam<Trick> {};

TEST_P(ZembPlayTrickTest, RunsToTheEndKeyFrame) {
    const Trick& trick = GetParam();
    const std::string movie = clipPath(trick.clip);
    ASSERT_FALSE(movie.empty());
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    std::string output;
    const int status = test_support::runProgram({toolPath(), "--no-video", trick.option, trick.after, movie}, &output);
    SCOPED_TRACE(output);
    ASSERT_EQ(status, 0);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_NE(output.find("trick play from"), std::string::npos);
    const std::string played = fields["seconds played"];
    EXPECT_NE(played.find(std::string("movie position ") + trick.position + " s"), std::string::npos) << played;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ZembPlayTrickTest,
    ::testing::Values(Trick{{"mp3-44k-stereo.avi", Maker::avi, true}, "--ff", "0.3", "1.92"},  // key frame 48
                      Trick{{"mp3-44k-stereo.avi", Maker::avi, true}, "--rew", "1.2", "0.48"},  // key frame 12
                      Trick{{"mp4-44k-faststart.mp4", Maker::mp4, true}, "--ff", "0.3", "0.96"},  // sync row 24
                      Trick{{"mp4-44k-faststart.mp4", Maker::mp4, true}, "--rew", "0.7", "0.00"}),
    [](const ::testing::TestParamInfo<Trick>& info) {
        return testName(info.param.clip.name) + (info.param.option[2] == 'f' ? "Forward" : "Backward");
    });

// Without sound the last picture stands for its duration, as every picture
// before it stood until the next: a slide show of four pictures a second
// each plays four seconds, not three and a little, and a movie of one
// picture whose sample lasts 40 ms shows it that long.
TEST(ZembPlayTest, TheLastPictureOfASilentMovieStandsForItsDuration) {
    struct Case {
        const char* movie;
        double seconds;
    };
    for (const Case& c : {Case{"slides-4s.avi", 4.0}, Case{"one-picture.mp4", 0.04}}) {
        SCOPED_TRACE(c.movie);
        const std::string movie = test_support::fixtureMedia("make-player-media.sh", "player", c.movie);
        ASSERT_FALSE(movie.empty());
        std::string output;
        ASSERT_EQ(test_support::runProgram({toolPath(), "--no-video", movie}, &output), 0) << output;
        std::map<std::string, std::string> fields = report(output);
        const double played = std::strtod(fields["seconds played"].c_str(), nullptr);
        // Played at least that long, and not much longer (a loaded machine
        // ends a little late, never early).
        EXPECT_GE(played, c.seconds - 0.005) << output;
        EXPECT_LT(played, c.seconds + 0.5) << output;
        EXPECT_EQ(fields["first failure"], "none");
    }
}

// Hand-built movies the player once mishandled end as the user expects: a
// movie of nothing but 20000 empty pieces of sound plays to its end (it
// took hundreds of MB on the way), and one whose pictures lie 136 years
// apart is refused with the reason (it opened as 0 s long and never ended).
TEST(ZembPlayHostileTest, EndsAsTheUserExpects) {
    riff_test::AviLayout emptySound;
    emptySound.withAudio = true;
    emptySound.movi.assign(20000, {"01wb", "", 0x10});
    riff_test::AviLayout farApart = riff_test::plainMovie(3, 24, 12, 1, 16);
    farApart.video.scale = 0xFFFFFFFFu;
    farApart.video.rate = 1;
    struct Case {
        const char* what;
        riff_test::AviLayout layout;
        int status;
        const char* opened;
        const char* failure;
    };
    const Case cases[] = {
        {"empty sound", emptySound, 0, "64x48, 0 s, with sound", "none"},
        {"pictures 136 years apart", farApart, 1, "no",
         "its header puts its pictures 4294967295 seconds apart, and a picture may stand for a day at most"},
    };
    TempFolder folder;
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string movie = folder.write("hostile.avi", riff_test::buildAvi(c.layout).bytes);
        std::string output;
        const int status = test_support::runProgram({toolPath(), "--no-video", movie}, &output);
        SCOPED_TRACE(output);
        EXPECT_EQ(status, c.status);
        std::map<std::string, std::string> fields = report(output);
        EXPECT_EQ(fields["opened"], c.opened);
        EXPECT_NE(fields["first failure"].find(c.failure), std::string::npos);
    }
}

// The tool taking commands ends cleanly however its input ends: told to
// quit while the input still streams in, or at the movie's end while the
// input stays open and silent. The reader of the input is still at work
// as the tool goes (a sanitized build reports any access it makes after).
TEST(ZembPlayCommandsTest, EndsCleanlyWhileTheInputIsStillRead) {
    const std::string movie = avi_test::moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(movie.empty());
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const struct {
        const char* what;
        const char* text;
        Input input;
    } cases[] = {
        {"quit while blank lines keep coming", "quit\n", Input::endlessly},
        {"the movie's end with the input open", "play\n", Input::heldOpen},
        {"quit then the end of the input", "quit\n", Input::closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        const int status = test_support::runProgramWithInput({toolPath(), "--no-video", "--commands", movie}, c.text, c.input, &output);
        SCOPED_TRACE(output);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(report(output)["first failure"], "none");
    }
}

// A movie whose index sends the second half of its entries past the end
// of the file. Those entries name no chunk and are left out; the index,
// left with half the pictures its stream header gives, gives way to the
// movie's chunks, so the movie is as long as it is, and a seek lands within
// it and plays on, whether it comes before playing or while it plays. (A
// seek there once threw, and zemb-play ended with exit 2 where the player
// reports the failure and stops; then the movie was as long as the half
// its index named.)
TEST(ZembPlayHostileTest, ASeekWhereTheIndexNamesNoChunkLandsWithinTheMovie) {
    std::string avi = avi_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi"));
    const size_t index = avi.find("idx1");
    ASSERT_NE(index, std::string::npos);
    size_t entries = 0;
    for (int i = 3; i >= 0; --i) entries = entries << 8 | static_cast<unsigned char>(avi[index + 4 + i]);
    entries /= 16;
    ASSERT_GT(entries, 4u);
    for (size_t entry = entries / 2; entry < entries; ++entry) {
        avi.replace(index + 8 + 16 * entry + 8, 4, riff_test::le32(0x7FFFFFF0));
    }
    TempFolder folder;
    const std::string movie = folder.write("far-index.avi", avi);
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* commands;
    } cases[] = {
        {"--seek", {toolPath(), "--no-video", "--seek", "70", movie}, ""},
        {"a seek while playing", {toolPath(), "--no-video", "--commands", movie}, "seek 70\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        const int status = test_support::runProgramWithInput(c.args, c.commands, Input::heldOpen, &output);
        SCOPED_TRACE(output);
        EXPECT_EQ(status, 0);
        std::map<std::string, std::string> fields = report(output);
        EXPECT_EQ(fields["opened"], "64x48, 2 s, with sound");
        EXPECT_EQ(fields["first failure"], "none");
        EXPECT_NE(fields["frames shown"], "0");
    }
}

}  // namespace
