// tools/zemb-play's pause and resume where the pictures do not go on as
// the sound does: after the last picture, while the sound plays on, and in a
// gap of the pictures' times. The commands come as the user gives them,
// each once what it follows has been seen: the sound the paced device has
// played, the pictures zemb-play has shown, its answer to each command.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DecoderTestMedia.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;
using test_support::RunningProgram;

// The paced device plays 44.1 kHz 16-bit stereo: bytes a millisecond.
constexpr double kBytesPerMillisecond = 44100.0 * 4 / 1000;
// A pause is answered within the sound the device holds (100 ms, up to
// 300 ms on a busy machine) and the few milliseconds the threads take to
// stop; waiting for the play thread's bound, it took over a second.
constexpr double kLongestAnswerMs = 600.0;
// Waits for what zemb-play does, on a machine as busy as may be.
constexpr double kLongestWaitSeconds = 60.0;

bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kLongestWaitSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

uintmax_t fileSize(const std::string& path) {
    std::error_code missing;
    const uintmax_t size = std::filesystem::file_size(path, missing);
    return missing ? 0 : size;
}

// The times of the pictures zemb-play showed, as it wrote them beside them.
std::vector<double> shownTimes(const std::string& pictures) {
    std::ifstream in(pictures + ".times");
    std::vector<double> times;
    for (double time; in >> time;) times.push_back(time);
    return times;
}

// The numbers the pictures zemb-play showed of a movie of numbered grey
// pictures (picture n is of luma 16 + 7 (n mod 28), 320x240) show, in order.
std::vector<int> shownNumbers(const std::string& pictures) {
    constexpr size_t width = 320;
    constexpr size_t height = 240;
    std::vector<int> numbers;
    for (const std::string& luma : lumaPlanes(TempFolder::read(pictures), width, height)) {
        double sum = 0.0;
        for (unsigned char value : luma) sum += value;
        numbers.push_back(static_cast<int>(std::lround((sum / static_cast<double>(luma.size()) - 16.0) / 7.0)));
    }
    return numbers;
}

// The number picture `time` (ms) of such a movie shows.
int numberAt(double time) { return static_cast<int>(std::lround(time / 40.0)) % 28; }

// Sends the command and waits for zemb-play's answer; answers the
// milliseconds it took, or a negative number where no answer came.
double answered(RunningProgram& play, const std::string& command) {
    const auto sent = std::chrono::steady_clock::now();
    if (!play.send(command) || !play.awaitLine(command + " at", kLongestWaitSeconds)) return -1.0;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
}

// A movie whose sound goes on 4 s after its last picture, paused once
// 2.6 s of its sound have been played (the last picture standing for the
// sound after it), then resumed: the pause is answered as any pause, and
// the resume plays the rest of the sound to its end. What the device played
// is ffmpeg's decode of the movie's sound, whole: nothing skipped or heard
// twice. (The pause waited out the play thread's bound of a second while
// the sound played on, and the resume ended the movie at once: 3 to 4 of
// its 6 seconds of sound were heard.)
TEST(ZembPlayPauseTest, APauseAfterTheLastPictureIsAnsweredAtOnceAndTheResumePlaysTheRest) {
    for (const Clip& clip : {Clip{"pictures-2s-sound-6s.avi", Maker::avi, true},
                             Clip{"pictures-2s-sound-6s.mp4", Maker::mp4, true}}) {
        SCOPED_TRACE(clip.name);
        const std::string movie = playerMovie(clip.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        const std::string sound = folder.file("sound.pcm");
        setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
        RunningProgram play({toolPath(), "--no-video", "--commands", movie});
        ASSERT_TRUE(play.started());
        ASSERT_TRUE(eventually([&] { return fileSize(sound) >= 2600 * kBytesPerMillisecond; })) << play.output();
        const double pauseMs = answered(play, "pause");
        ASSERT_GE(pauseMs, 0.0) << play.output();
        EXPECT_LT(pauseMs, kLongestAnswerMs);
        ASSERT_GE(answered(play, "play"), 0.0) << play.output();
        // The movie's end ends zemb-play, its input still open.
        EXPECT_EQ(play.awaitEnd(kLongestWaitSeconds), 0) << play.output();
        SCOPED_TRACE(play.output());
        EXPECT_EQ(report(play.output())["first failure"], "none");

        const std::vector<int16_t> played = decoder_test::samples(TempFolder::read(sound));
        const std::vector<int16_t> expected = referenceSound(clip, movie);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(played.size(), expected.size()) << "samples played against the movie's";
        EXPECT_LE(decoder_test::maxDifference(played, expected), 1);
    }
}

// A pause while the play thread waits for the picture after a gap in the
// pictures' times (an MP4 with two seconds of pictures left out, its sound
// going on) shows no picture due after the sound has stopped: the pictures
// shown by the time the pause is answered are those before the gap, and the
// one after it comes after the resume, followed by the rest, each showing
// the picture of its time. (It went on show at the pause, two seconds
// before its time, as the still.) The picture the pause kept for the
// resume is not where play goes on after a stop: play starts again with the
// movie's first picture.
TEST(ZembPlayPauseTest, APauseInAGapOfThePicturesShowsNoPictureDueAfterTheSound) {
    const std::string movie = playerMovie("gap-noise-6s.mp4");
    ASSERT_FALSE(movie.empty());
    constexpr double lastBeforeGap = 1960.0;
    constexpr double firstAfterGap = 4000.0;
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped, then played" : "resumed");
        TempFolder folder;
        const std::string pictures = folder.file("pictures.yuv");
        setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
        // Every picture kept however late it comes: they are counted
        // against the movie's, not excused by the tool's count of those it
        // dropped.
        RunningProgram play({toolPath(), "--no-video", "--keep-late", "--pictures", pictures, "--commands", movie});
        ASSERT_TRUE(play.started());
        ASSERT_TRUE(eventually([&] {
            const std::vector<double> shown = shownTimes(pictures);
            return !shown.empty() && shown.back() >= lastBeforeGap;
        })) << play.output();
        ASSERT_GE(answered(play, "pause"), 0.0) << play.output();
        // Whatever the pause shows it has shown once it is answered.
        const std::vector<double> atPause = shownTimes(pictures);
        ASSERT_FALSE(atPause.empty());
        EXPECT_EQ(atPause.back(), lastBeforeGap) << "a picture due after the sound stopped went on show";
        if (stopFirst) {
            ASSERT_GE(answered(play, "stop"), 0.0) << play.output();
            ASSERT_GE(answered(play, "play"), 0.0) << play.output();
            ASSERT_TRUE(eventually([&] { return shownTimes(pictures).size() > atPause.size(); })) << play.output();
            EXPECT_EQ(shownTimes(pictures).at(atPause.size()), 0.0);
            EXPECT_EQ(shownNumbers(pictures).at(atPause.size()), 0);
            play.closeInput();  // quits
            EXPECT_EQ(play.awaitEnd(kLongestWaitSeconds), 0) << play.output();
            continue;
        }
        ASSERT_GE(answered(play, "play"), 0.0) << play.output();
        EXPECT_EQ(play.awaitEnd(kLongestWaitSeconds), 0) << play.output();
        SCOPED_TRACE(play.output());

        // Every picture once and in order; the one after the gap is the
        // first after the resume.
        const std::vector<double> shown = shownTimes(pictures);
        std::vector<double> expected;
        for (int n = 0; n < 150; ++n) {
            if (n < 50 || n >= 100) expected.push_back(40.0 * n);
        }
        size_t next = 0;
        for (double time : shown) {
            while (next < expected.size() && expected[next] < time - 0.5) ++next;
            ASSERT_LT(next, expected.size()) << time << " is none of the movie's pictures, or came out of order";
            EXPECT_NEAR(time, expected[next], 0.5);
            ++next;
        }
        EXPECT_EQ(shown.size(), expected.size());
        EXPECT_EQ(shown.at(atPause.size()), firstAfterGap);
        const std::vector<int> numbers = shownNumbers(pictures);
        ASSERT_EQ(numbers.size(), shown.size());
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(numbers[i], numberAt(shown[i])) << "at " << shown[i];
    }
}

}  // namespace
