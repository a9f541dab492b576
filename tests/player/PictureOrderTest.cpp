// The pictures of movies with B pictures come in their order, read back from
// the screen while the whole player plays: a movie whose pictures show their
// number (the grey level of its top), in AVI and MP4, after the open,
// after a seek made with the progress bar and after fast forward then play.
// The numbers read never step back (no reference picture before the B
// pictures that come before it, no B picture decoded against a picture of
// another time) and every one is a picture of the movie.
#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PlayerHarness.h"
#include "players/media/ViewInfo.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/UIWindow.h"

// Xlib's macros (Bool, Status) come after the toolkit's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "WindowReadBack.h"
#include "players/media/linux/XErrorTrap.h"

using namespace std::chrono_literals;

namespace {

// Picture n shows luma 16 + 8 (n mod 28): RGB 1.164 x 8 n apart.
constexpr int levels = 28;
constexpr double rgbStep = 8.0 * 255.0 / 219.0;
// How far a grey read back may lie from a level and still be one.
constexpr double levelTolerance = 3.5;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Where the number shows: the middle of the top of the picture (its top
// quarter is grey), in the view's video window.
struct NumberSpot {
    Window window = 0;
    read_back::Box box;
};

// On the GUI thread.
NumberSpot numberSpot(UIHandler& view) {
    ViewInfo& info = view.getViewInfo();
    NumberSpot spot;
    spot.window = static_cast<Window>(static_cast<uint32_t>(info.getWindowId()));
    const int width = info.getVideoWidth();
    const int height = info.getVideoHeight();
    spot.box = read_back::Box{info.getDisplayX() + width / 4, info.getDisplayY() + height / 24, width / 2, height / 6};
    return spot;
}

// A reading of the screen: the picture's number, or none when what shows
// there is no picture of the movie (not grey, or between two levels).
struct Reading {
    std::optional<int> number;
    double grey = -1.0;
};

Reading readNumber(Display* display, const NumberSpot& spot) {
    Reading reading;
    const read_back::Pixels pixels = read_back::read(display, spot.window, spot.box);
    if (pixels.rgb.empty()) return reading;
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    for (uint32_t p : pixels.rgb) {
        red += (p >> 16) & 0xFF;
        green += (p >> 8) & 0xFF;
        blue += p & 0xFF;
    }
    const double count = static_cast<double>(pixels.rgb.size());
    red /= count;
    green /= count;
    blue /= count;
    reading.grey = (red + green + blue) / 3.0;
    const long level = std::lround(reading.grey / rgbStep);
    const bool grey = std::abs(red - green) <= levelTolerance && std::abs(green - blue) <= levelTolerance;
    if (grey && level >= 0 && level < levels && std::abs(reading.grey - level * rgbStep) <= levelTolerance) {
        reading.number = static_cast<int>(level);
    }
    return reading;
}

// The numbers shown over a while, each change once; "?" for what is no
// picture of the movie.
struct NumbersShown {
    std::vector<int> numbers;  // -1: not a picture of the movie
    std::vector<double> greys;

    void add(const Reading& reading) {
        const int number = reading.number.value_or(-1);
        if (!numbers.empty() && numbers.back() == number) return;
        numbers.push_back(number);
        greys.push_back(reading.grey);
    }
    std::string text() const {
        std::string out;
        for (size_t i = 0; i < numbers.size(); ++i) {
            out += (i ? " " : "") + (numbers[i] < 0 ? "?(" + std::to_string(greys[i]) + ")" : std::to_string(numbers[i]));
        }
        return out;
    }
    // A step back: a number that comes before the one shown before it (less
    // than half the cycle of numbers behind).
    bool stepsBack() const {
        for (size_t i = 1; i < numbers.size(); ++i) {
            const int step = (numbers[i] - numbers[i - 1] + levels) % levels;
            if (numbers[i] >= 0 && numbers[i - 1] >= 0 && step > levels / 2) return true;
        }
        return false;
    }
    bool allTheMovies() const {
        for (int n : numbers) {
            if (n < 0) return false;
        }
        return !numbers.empty();
    }
};

// Reads the screen every few milliseconds for a while.
NumbersShown watch(Display* display, const NumberSpot& spot, std::chrono::milliseconds length) {
    NumbersShown sequence;
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
        sequence.add(readNumber(display, spot));
        std::this_thread::sleep_for(3ms);
    }
    return sequence;
}

// Whether picture n may be a key picture: the number of one of the first
// ten multiples of 25.
bool isKeyNumber(int number) {
    for (int k = 0; k < 10; ++k) {
        if (25 * k % levels == number) return true;
    }
    return false;
}

// The progress bar of the skin's main window: a point on it at a share of
// its width (on the GUI thread).
std::optional<QPoint> progressBarPoint(UIHandler& view, double share) {
    Skin* skin = view.getSkin();
    UIWindow* window = view.getVideoWindow();
    if (skin == nullptr || window == nullptr) return std::nullopt;
    const QSize size = window->size();
    for (int y = 0; y < size.height(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = 0; x < size.width(); ++x) {
            const std::optional<HitRecord> hit = skin->hitTest(window, int16_t(x), int16_t(y));
            if (!hit || hit->scrollBar == nullptr || hit->scrollBar->getAction() != SkinActionCode::PROGRESS) continue;
            if (left < 0) left = x;
            right = x;
        }
        if (left >= 0) return QPoint(left + static_cast<int>(share * (right - left)), y + 1);
    }
    return std::nullopt;
}

}  // namespace

class PlayerPictureOrder : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        movie = playerMovie(GetParam());
        ASSERT_FALSE(movie.empty());
        XErrorTrap::install();
        display.reset(XOpenDisplay(nullptr));
        ASSERT_NE(display, nullptr);
    }

    std::string movie;
    std::unique_ptr<Display, DisplayCloser> display;
};

TEST_P(PlayerPictureOrder, NumbersNeverStepBackAfterAnOpenASeekAndFastForward) {
    NumbersShown opened;
    NumbersShown sought;
    NumbersShown trick;
    NumbersShown resumed;
    int keyShown = -2;
    PlayerHarness player;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        NumberSpot spot;
        player.gui([&] { player.view()->openFile(movie); });
        ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 40s));
        player.gui([&] { spot = numberSpot(*player.view()); });
        ASSERT_FALSE(spot.box.empty());
        opened = watch(display.get(), spot, 1500ms);
        // Before its first picture the window may show the skin there.
        while (!opened.numbers.empty() && opened.numbers.front() < 0) {
            opened.numbers.erase(opened.numbers.begin());
            opened.greys.erase(opened.greys.begin());
        }

        // Paused, a click on the bar seeks to the key picture at or after
        // that share; then it plays on from there.
        player.gui([&] { player.view()->pause(); });
        ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayPausedState"; }, 30s));
        std::optional<QPoint> point;
        player.gui([&] { point = progressBarPoint(*player.view(), 0.55); });
        ASSERT_TRUE(point.has_value());
        UIWindow* window = nullptr;
        player.gui([&] {
            window = player.view()->getVideoWindow();
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, *point);
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, *point);
        });
        ASSERT_TRUE(player.waitFor([&] { return player.view()->getCurrentTime() >= 5; }, 10s));
        // The key picture stands still: every key picture is a multiple of 25.
        player.waitFor(
            [&] {
                keyShown = readNumber(display.get(), spot).number.value_or(-1);
                return isKeyNumber(keyShown);
            },
            10s);
        sought.add(readNumber(display.get(), spot));
        player.gui([&] { player.view()->play(); });
        ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 30s));
        const NumbersShown played = watch(display.get(), spot, 1500ms);
        for (size_t i = 0; i < played.numbers.size(); ++i) {
            sought.add(Reading{played.numbers[i] < 0 ? std::nullopt : std::optional<int>(played.numbers[i]),
                               played.greys[i]});
        }

        // Fast forward, then play again.
        player.gui([&] { player.view()->fastForward(); });
        ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayTrickPlayingState"; }, 30s));
        trick = watch(display.get(), spot, 250ms);
        player.gui([&] { player.view()->play(); });
        ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 30s));
        // The last picture of fast forward may stand until the first of play.
        resumed = watch(display.get(), spot, 1500ms);

        player.gui([&] { player.view()->stop(); });
        player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; }, 30s);
    }),
              0);
    EXPECT_TRUE(opened.allTheMovies()) << opened.text();
    EXPECT_FALSE(opened.stepsBack()) << opened.text();
    EXPECT_GE(opened.numbers.size(), 10u) << opened.text();
    EXPECT_TRUE(isKeyNumber(keyShown)) << "the seek shows picture " << keyShown << ", no key picture";
    EXPECT_TRUE(sought.allTheMovies()) << sought.text();
    EXPECT_FALSE(sought.stepsBack()) << sought.text();
    EXPECT_GE(sought.numbers.size(), 10u) << sought.text();
    EXPECT_TRUE(resumed.allTheMovies()) << resumed.text();
    EXPECT_FALSE(resumed.stepsBack()) << resumed.text();
    EXPECT_GE(resumed.numbers.size(), 10u) << resumed.text();
    EXPECT_TRUE(player.messageTexts().empty());
    std::printf("after the open: %s\nafter the seek: %s\nfast forward: %s\nafter fast forward: %s\n",
                opened.text().c_str(), sought.text().c_str(), trick.text().c_str(), resumed.text().c_str());
}

INSTANTIATE_TEST_SUITE_P(Movies, PlayerPictureOrder, ::testing::Values("numbers-bf.avi", "numbers-bf.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(11) == "avi" ? std::string("Avi")
                                                                                 : std::string("Mp4");
                         });
