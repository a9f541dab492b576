/*
 * Runs zemb-play, ffmpeg and ffprobe as separate programs and reduces what they write to numbers a
 * test can compare. Raw pictures are cut into luma planes, and each plane is matched to a picture
 * of a known source; from there on a picture is an index paired with the time the tool wrote for
 * it. Sound becomes a list of click times, set against the times of the flash pictures. The tool's
 * audio output is chosen through the environment variable ZEMB_AUDIO_DEVICE, which stays set in
 * the test process, so a helper that depends on it sets it before its run. Helpers using ASSERT
 * return only from themselves, so callers that must stop wrap them in ASSERT_NO_FATAL_FAILURE.
 */
#include "ZembPlayHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "AviTestMedia.h"
#include "DecoderTestMedia.h"
#include "FixtureMedia.h"
#include "ReferencePictures.h"
#include "RunProgram.h"

namespace zemb_play {

// googletest prints a parameter through this operator, so a failing case shows the clip's name
// instead of its bytes.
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
    // The script is given the folder and the one file wanted, and the path is returned only after
    // exit status 0.
    if (test_support::runProgram({"bash", script, folder, clip.name}, nullptr) != 0) return std::string();
    return folder + "/" + clip.name;
}

std::string playerMovie(const char* name) { return test_support::fixtureMedia("make-player-media.sh", "player", name); }

std::vector<int16_t> referenceSound(const Clip& clip, const std::string& path) {
    if (clip.maker != Maker::mp4) return decoder_test::ffmpegPcm(path);
    std::string pcm;
    // Options before -i apply to the input, so mp3float is the decoder used here, as it is in
    // ffmpegPlays.
    test_support::runProgram(
        {"ffmpeg", "-v", "error", "-nostdin", "-c:a", "mp3float", "-i", path, "-map", "0:a:0", "-f", "s16le", "-"},
        &pcm);
    return decoder_test::samples(pcm);
}

std::string toolPath() { return std::string(ZEMB_BINARY_DIR) + "/tools/zemb-play/zemb-play"; }

std::string testName(const char* clip) {
    std::string name;
    // "joined-packed-7s.avi" becomes "joinedpacked7s": googletest takes no dashes or dots in a
    // test name. The cast keeps isalnum defined for characters whose char value is negative.
    for (const char* c = clip; *c != '\0' && *c != '.'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
}

std::string caseName(const char* movie, const char* seek) {
    return std::string(movie) + (seek != nullptr ? std::string(" --seek ") + seek : std::string());
}

// Takes the first video stream listed. Without one the answer is -1, which no count of pictures
// shown can equal.
long long probedPictures(const std::string& movie) {
    for (const auto& stream : avi_test::probeStreams(movie)) {
        if (stream.at("codec_type") == "video") return std::stoll(stream.at("nb_frames"));
    }
    return -1;
}

std::map<std::string, std::string> report(const std::string& output) { return test_support::reportFields(output); }

// When the report lacks the field, the lookup gives an empty string and std::stol throws, so a
// missing count is not taken for zero.
long skippedPictures(const std::string& output) { return std::stol(report(output)["frames skipped"]); }

int logLinesWith(const std::string& output, const std::string& text) {
    std::istringstream lines(output);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 can match only at the start of the line, so "log: " further along
        // does not count.
        count += line.rfind("log: ", 0) == 0 && line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

// The opened line is compared as literal text, so this suits only movies of 64x48 lasting 2 s with
// sound. Pictures are counted in `original`, so `movie` may be a changed copy whose own count
// ffprobe could not be relied on to give.
void expectPlaysEveryPicture(const std::string& movie, const std::string& original) {
    std::string output;
    EXPECT_EQ(test_support::runProgram({toolPath(), "--no-video", "--keep-late", movie}, &output), 0);
    SCOPED_TRACE(output);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_EQ(fields["opened"], "64x48, 2 s, with sound");
    EXPECT_EQ(fields["first failure"], "none");
    EXPECT_EQ(fields["frames skipped"], "0");
    EXPECT_EQ(std::stoll(fields["frames shown"]), probedPictures(original));
}

int playToSoundFile(const std::string& movie, const std::string& sound, std::string* output) {
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
    return test_support::runProgramWithInput({toolPath(), "--no-video", movie}, "", test_support::Input::closed,
                                             output);
}

std::string withDamagedFirstPicture(std::string avi, bool indexed, size_t* at) {
    // The search for the picture chunk starts at "movi", so the same letters in the headers before
    // it are not taken for the chunk.
    const size_t movi = avi.find("movi");
    *at = avi.find("00dc", movi);
    if (movi == std::string::npos || *at == std::string::npos) return std::string();
    const uint32_t size = 0x7FFFFFF0;
    // A chunk is a four-letter id followed by its size in four bytes, lowest byte first, so F0 FF
    // FF 7F is written at offsets 4 to 7 from the id. The length of the file does not change.
    for (int i = 0; i < 4; ++i) avi[*at + 4 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    if (!indexed) {
        // Cuts at the last "idx1", since picture data could hold the same letters earlier. The
        // file must have an index: without one, rfind gives npos and resize throws.
        avi.resize(avi.rfind("idx1"));
        // The RIFF size leaves out its own id and size field, 8 bytes: a file cut to 1000 bytes
        // gets 992. It is rewritten so that the header agrees with the shortened file.
        const auto riff = static_cast<uint32_t>(avi.size() - 8);
        for (int i = 0; i < 4; ++i) avi[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xff);
    }
    return avi;
}

std::vector<std::string> lumaPlanes(const std::string& raw, size_t width, size_t height) {
    std::vector<std::string> planes;
    // An I420 picture is a full luma plane and two chroma planes of a quarter its size: at
    // 160x120, 19200 bytes are kept out of each 28800. An incomplete picture at the end is
    // dropped. Width and height must be above zero, or the step would be 0 and the loop would not
    // end.
    for (size_t at = 0; at + width * height * 3 / 2 <= raw.size(); at += width * height * 3 / 2) {
        planes.push_back(raw.substr(at, width * height));
    }
    return planes;
}

// A failed run shows only as fewer planes than `count`, so callers check the size of the result.
std::vector<std::string> testPatternLuma(int count) {
    std::string raw;
    test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                              "testsrc2=size=" + std::to_string(kPatternWidth) + "x" + std::to_string(kPatternHeight) +
                                  ":rate=25",
                              "-frames:v", std::to_string(count), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"},
                             &raw);
    return lumaPlanes(raw, kPatternWidth, kPatternHeight);
}

// The grey band runs from 32 to 221 and repeats after 28 pictures: pictures 2 and 30 both get 46
// and differ only in the pattern below. Chroma has half the rows, so its top 8 are set to 128 to
// keep the 16 luma rows grey. The size in the filter must stay equal to kPatternWidth and
// kPatternHeight, by which the output is cut.
std::vector<std::string> numberedPatternLuma(int count) {
    std::string raw;
    test_support::runProgram(
        {"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
         "testsrc2=size=160x120:rate=25,format=yuv420p,geq=lum='if(lt(Y\\,16)\\,32+7*mod(N\\,28)\\,lum(X\\,Y))':"
         "cb='if(lt(Y\\,8)\\,128\\,cb(X\\,Y))':cr='if(lt(Y\\,8)\\,128\\,cr(X\\,Y))'",
         "-frames:v", std::to_string(count), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"},
        &raw);
    return lumaPlanes(raw, kPatternWidth, kPatternHeight);
}

std::vector<int> sourceIndices(const std::vector<std::string>& pictures, const std::vector<std::string>& source) {
    constexpr double nearEnough = 28.5;  // neighbouring source pictures lie 26.4 dB apart at most
    std::vector<int> indices;
    for (const std::string& picture : pictures) {
        const test_support::Closest closest = test_support::closestPicture(picture, source);
        // A picture that matches nothing still gets an entry, -1, so that positions here stay in
        // step with the list of times.
        indices.push_back(closest.best >= nearEnough ? static_cast<int>(closest.index) : -1);
    }
    return indices;
}

int playKeepingPictures(const std::string& movie, const char* seek, const std::string& pictures, std::string* output,
                        const char* thenSeek) {
    std::vector<std::string> arguments = {toolPath(), "--no-video", "--keep-late", "--pictures", pictures};
    if (seek != nullptr) arguments.insert(arguments.end(), {"--seek", seek});
    if (thenSeek != nullptr) arguments.insert(arguments.end(), {"--then-seek", thenSeek});
    arguments.push_back(movie);
    return test_support::runProgram(arguments, output);
}

ShownPictures shownPictures(const std::string& pictures, const std::vector<std::string>& source, size_t width,
                            size_t height) {
    ShownPictures out;
    // The two lists come from separate files and are not checked against each other here; the
    // expect functions compare their lengths before indexing both.
    out.shown = sourceIndices(lumaPlanes(TempFolder::read(pictures), width, height), source);
    std::istringstream timesText(TempFolder::read(pictures + ".times"));
    for (double time = 0.0; timesText >> time;) out.times.push_back(time);
    return out;
}

// Walks `expected` once, forwards. With 0 to 4 expected and 1, 2, 4 shown, the first place is 1
// and 5 - 1 - 3 = 1 picture is missing, which passes only if at least one was skipped. If later
// places are checked, the place of the first picture shown must not be NaN, or every difference
// from it would be NaN and fail.
void expectSuccessionButSkipped(const ShownPictures& played, const std::vector<int>& expected,
                                const std::vector<double>& places, long skipped) {
    ASSERT_EQ(places.size(), expected.size());
    ASSERT_FALSE(played.shown.empty());
    ASSERT_EQ(played.times.size(), played.shown.size());
    size_t first = 0;
    size_t next = 0;
    for (size_t i = 0; i < played.shown.size(); ++i) {
        // Searching only past the last match makes a repeated or backward picture fail, as does -1
        // when `expected` does not hold it.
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

std::vector<int> picturesFromTo(int from, int to) {
    std::vector<int> pictures;
    for (int n = from; n < to; ++n) pictures.push_back(n);
    return pictures;
}

std::vector<double> pictureTimePlaces(const std::vector<int>& pictures) {
    std::vector<double> places;
    for (const int n : pictures) places.push_back(pictureTime(n));
    return places;
}

// 1000 ms / 25 = 40 ms, so picture 12 stands at 480 ms.
double pictureTime(int n) { return 40.0 * n; }

void playPattern(const std::string& movie, const char* seek, const std::vector<std::string>& source,
                 const TempFolder& folder, Sound sound, PatternPlay* play, const char* thenSeek) {
    const std::string pictures = folder.file("pictures.yuv");
    // Kept sound is remembered as a plain path, because expectClicksWithTheirFlashes reads that
    // file later; the "file:" prefix is only for the device. File names are fixed, so another kept
    // play in the same folder would replace this sound.
    play->sound = sound == Sound::kept ? folder.file("sound.pcm") : std::string("null:");
    setenv("ZEMB_AUDIO_DEVICE", (sound == Sound::kept ? "file:" + play->sound : play->sound).c_str(), 1);
    ASSERT_EQ(playKeepingPictures(movie, seek, pictures, &play->output, thenSeek), 0) << play->output;
    EXPECT_EQ(report(play->output)["first failure"], "none") << play->output;
    play->pictures = shownPictures(pictures, source, kPatternWidth, kPatternHeight);
}

void expectFirstShown(const ShownPictures& played, FirstShown first) {
    ASSERT_FALSE(played.shown.empty());
    ASSERT_EQ(played.times.size(), played.shown.size());
    EXPECT_EQ(played.shown[0], first.picture);
    EXPECT_DOUBLE_EQ(played.times[0], first.at);
}

// Gaps pass: 0, 1, 3 at 0, 40 and 120 ms is accepted, because each time is checked against the
// picture's own place. Lost pictures are caught by expectFfmpegsPicturesButSkipped.
void expectInOrderFrom(const ShownPictures& played, FirstShown first, const Places& placeOf) {
    ASSERT_NO_FATAL_FAILURE(expectFirstShown(played, first));
    const std::vector<int>& shown = played.shown;
    const std::vector<double>& times = played.times;
    for (size_t i = 1; i < shown.size(); ++i) {
        ASSERT_GE(shown[i], 0) << "picture " << i << " is no picture of the movie";
        EXPECT_GT(shown[i], shown[i - 1]) << "picture " << i;
        EXPECT_DOUBLE_EQ(times[i] - times[0], placeOf(shown[i]) - placeOf(shown[0]))
            << "picture " << i << ": " << shown[i];
    }
}

void playInOrder(const std::string& movie, const char* seek, const std::vector<std::string>& source,
                 FirstShown first, const TempFolder& folder, PatternPlay* play) {
    ASSERT_NO_FATAL_FAILURE(playPattern(movie, seek, source, folder, Sound::kept, play));
    SCOPED_TRACE(play->output);
    expectInOrderFrom(play->pictures, first);
}

// Compares by index in both directions. With `first` 25, ffmpeg's 24 to 27 and 25, 27, 28 shown,
// picture 26 is missing and must be covered by `skipped`, while 28 makes the answer 1. Picture 24
// lies before `first` and is not asked for.
long expectFfmpegsPicturesButSkipped(const std::string& decoded, const std::vector<int>& shown, int first,
                                     const std::vector<std::string>& source, long skipped) {
    const std::vector<int> decodedByFfmpeg =
        sourceIndices(test_support::ffmpegLuma(decoded, kPatternWidth, kPatternHeight), source);
    const long missing = std::count_if(decodedByFfmpeg.begin(), decodedByFfmpeg.end(), [&](int index) {
        return index >= first && std::find(shown.begin(), shown.end(), index) == shown.end();
    });
    EXPECT_LE(missing, skipped) << "pictures of ffmpeg's decode missing that zemb-play did not skip";
    return std::count_if(shown.begin(), shown.end(), [&](int index) {
        return std::find(decodedByFfmpeg.begin(), decodedByFfmpeg.end(), index) == decodedByFfmpeg.end();
    });
}

std::vector<double> clickTimes(const std::vector<int16_t>& sound) {
    std::vector<double> clicks;
    for (size_t frame = 0; frame * 2 < sound.size(); ++frame) {
        const double at = static_cast<double>(frame) / 44.1;
        // Only the first channel is read. A burst has many loud samples, so after a click the next
        // must start more than 500 ms later; frame 22050 is at 500 ms.
        if (std::abs(sound[frame * 2]) > 3000 && (clicks.empty() || at - clicks.back() > 500.0)) clicks.push_back(at);
    }
    return clicks;
}

std::map<int, double> clicksAgainst(const std::map<int, double>& flashes, const std::vector<double>& clicks) {
    std::map<int, double> offsets;
    // Leaving here keeps the starting value 1e9 from being returned as an offset.
    if (clicks.empty()) return offsets;
    for (const auto& [second, at] : flashes) {
        double best = 1e9;
        // The sign is kept: for a flash at 480 ms and clicks at 470 and 495 ms the offset is -10,
        // the click coming first.
        for (const double click : clicks) best = std::abs(click - at) < std::abs(best) ? click - at : best;
        offsets[second] = best;
    }
    return offsets;
}

std::map<int, double> clicksAgainstFlashes(const std::vector<int>& shown, const std::vector<double>& times,
                                           const std::vector<double>& clicks) {
    std::map<int, double> flashes;
    for (size_t i = 0; i < shown.size() && i < times.size(); ++i) {
        // Picture 37 is the flash of second 1, as 37 = 25 + 12. Should a flash be shown twice, its
        // later time is the one kept.
        if (shown[i] >= 0 && shown[i] % 25 == 12) flashes[shown[i] / 25] = times[i];
    }
    return clicksAgainst(flashes, clicks);
}

void expectClicksHeardButSkipped(size_t clicks, size_t flashes, long skipped) {
    // Must come before the subtraction below, which is unsigned and would wrap if there were more
    // flashes than clicks.
    ASSERT_GE(clicks, flashes);
    EXPECT_LE(static_cast<long>(clicks - flashes), skipped) << "flashes missing that zemb-play did not skip";
}

// Needs a play made with Sound::kept. Offsets are differences between click and flash, so a play
// from a seek can be compared with a decode of the whole movie.
size_t expectClicksWithTheirFlashes(const std::string& movie, const PatternPlay& play, const Places& placeOf) {
    const std::vector<double> heard = clickTimes(decoder_test::samples(TempFolder::read(play.sound)));
    const std::vector<double> decoded = clickTimes(decoder_test::ffmpegPcm(movie));
    const std::map<int, double> offsets = clicksAgainstFlashes(play.pictures.shown, play.pictures.times, heard);
    expectClicksHeardButSkipped(heard.size(), offsets.size(), play.skipped());
    for (const auto& [second, offset] : offsets) {
        if (static_cast<size_t>(second) >= decoded.size()) {
            ADD_FAILURE() << "ffmpeg's decode holds no click in second " << second;
            continue;
        }
        // The decode's clicks are indexed by second, so it must have one in each second from 0 on.
        // If second 1 has its click at 1483 ms and its flash stands at 1480, 3 ms is expected and
        // 1 to 5 pass.
        const double expected = decoded[static_cast<size_t>(second)] - placeOf(second * 25 + 12);
        EXPECT_NEAR(offset, expected, 2.0) << "the flash of second " << second;
    }
    return offsets.size();
}

FfmpegPlay ffmpegPlays(const std::string& movie, const char* seek, const TempFolder& folder) {
    const std::string video = folder.file("ffmpeg.yuv");
    const std::string sound = folder.file("ffmpeg.pcm");
    std::vector<std::string> arguments = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    // Placed before -i, the seek applies to the input and so to both outputs, which keeps pictures
    // and sound on one clock.
    if (seek != nullptr) arguments.insert(arguments.end(), {"-ss", seek});
    arguments.insert(arguments.end(), {"-c:a", "mp3float", "-i", movie, "-map", "0:v", "-r", "25", "-fps_mode", "cfr",
                                       "-f", "rawvideo", "-pix_fmt", "yuv420p", video, "-map", "0:a", "-f", "s16le",
                                       sound});
    FfmpegPlay play;
    // A failed run gives an empty play, so files it left half written are not read.
    if (test_support::runProgram(arguments, nullptr) != 0) return play;
    play.pictures = lumaPlanes(TempFolder::read(video), kPatternWidth, kPatternHeight);
    play.sound = decoder_test::samples(TempFolder::read(sound));
    return play;
}

}  // namespace zemb_play
