// The pictures of movies with B pictures come in their order, read back from
// the screen while the whole player plays: a movie whose pictures show their
// number (the grey level of its top), in AVI and MP4, after the open,
// after a seek made with the progress bar and after fast forward then play.
// The numbers read never step back (no reference picture before the B
// pictures that come before it, no B picture decoded against a picture of
// another time) and every one is a picture of the movie.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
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
#include "ReferencePictures.h"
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

// Picture n shows luma 32 + 7 (n mod 28), so that black is none of them.
constexpr int levels = 28;
constexpr double firstLuma = 32.0;
constexpr double lumaStep = 7.0;
// How far a grey read back may lie from a level (in luma) and still be one,
// and how far its colours may differ.
constexpr double levelTolerance = 2.5;
constexpr double greyTolerance = 3.5;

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
    // Another window (another test's player on the same X server) stands
    // over the spot: the reading says nothing about this player.
    bool covered = false;
};

Reading readNumber(Display* display, const NumberSpot& spot) {
    Reading reading;
    const read_back::Box where = read_back::onScreen(display, spot.window);
    const std::vector<std::pair<Window, read_back::Box>> covering = read_back::coveringWindows(display, spot.window);
    for (int corner = 0; corner < 4; ++corner) {
        const int x = spot.box.x + (corner & 1 ? spot.box.width - 1 : 0);
        const int y = spot.box.y + (corner & 2 ? spot.box.height - 1 : 0);
        reading.covered = reading.covered || read_back::covered(covering, where, x, y);
    }
    if (reading.covered) return reading;
    const read_back::Pixels pixels = read_back::read(display, spot.window, spot.box);
    // A read the server refuses (the window being laid out again) says
    // nothing about the picture either.
    if (pixels.rgb.empty()) {
        reading.covered = true;
        return reading;
    }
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
    // Black is no picture at all (the window laid out again, another
    // window just gone): nothing a decoder shows.
    if (red < 4.0 && green < 4.0 && blue < 4.0) {
        reading.covered = true;
        return reading;
    }
    const double luma = 16.0 + reading.grey * 219.0 / 255.0;
    const long level = std::lround((luma - firstLuma) / lumaStep);
    const bool grey = std::abs(red - green) <= greyTolerance && std::abs(green - blue) <= greyTolerance;
    if (grey && level >= 0 && level < levels && std::abs(luma - firstLuma - level * lumaStep) <= levelTolerance) {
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
        if (reading.covered) return;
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

// Reads the screen every few milliseconds for `length` of time in which
// the spot is not covered (at most a few seconds more).
NumbersShown watch(Display* display, const NumberSpot& spot, std::chrono::milliseconds length) {
    NumbersShown sequence;
    const auto limit = std::chrono::steady_clock::now() + length + 8s;
    std::chrono::steady_clock::duration seen{};
    auto last = std::chrono::steady_clock::now();
    while (seen < length && std::chrono::steady_clock::now() < limit) {
        const Reading reading = readNumber(display, spot);
        const auto now = std::chrono::steady_clock::now();
        if (!reading.covered) seen += now - last;
        last = now;
        sequence.add(reading);
        std::this_thread::sleep_for(3ms);
    }
    return sequence;
}

// The numbers a click at `share` of the progress bar may show: that of the
// first key picture shown at or after each share within a percent of it
// (the bar's pixels step the share), from ffmpeg's decode of the movie.
std::vector<int> keyNumbersNear(const std::string& movie, double share) {
    const std::string types = test_support::ffmpegPictureTypes(movie);
    std::vector<int> numbers;
    for (int step = -10; step <= 10; ++step) {
        const auto from = static_cast<size_t>(static_cast<double>(types.size()) * (share + step * 0.001));
        const size_t key = types.find('I', from);
        if (key == std::string::npos) continue;
        const int number = static_cast<int>(key % levels);
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
    }
    return numbers;
}

std::string listed(const std::vector<int>& numbers) {
    std::string out;
    for (int n : numbers) out += (out.empty() ? "" : " or ") + std::to_string(n);
    return out;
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
    const std::vector<int> keyNumbers = keyNumbersNear(movie, 0.55);
    PlayerHarness player;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        NumberSpot spot;
        // The picture is in place once the number reads (the view places
        // the picture when the open is over).
        auto pictureInPlace = [&] {
            return player.waitFor([&] {
                spot = numberSpot(*player.view());
                const Reading reading = readNumber(display.get(), spot);
                return reading.covered || reading.number.has_value();
            },
                                  20s);
        };
        player.gui([&] { player.view()->openFile(movie); });
        ASSERT_TRUE(player.waitFor([&] {
            return player.playbackState() == "PlayPlayingState" && player.view()->isReady() &&
                   player.view()->getPlayState() == 2;
        },
                                   40s));
        ASSERT_TRUE(pictureInPlace());
        opened = watch(display.get(), spot, 1500ms);

        // Fast forward a moment, then play again.
        player.gui([&] { player.view()->fastForward(); });
        ASSERT_TRUE(player.waitFor([&] {
            return player.playbackState() == "PlayTrickPlayingState" && player.view()->isReady();
        },
                                   90s));
        trick = watch(display.get(), spot, 150ms);
        player.gui([&] { player.view()->play(); });
        ASSERT_TRUE(player.waitFor([&] {
            return player.playbackState() == "PlayPlayingState" && player.view()->isReady();
        },
                                   90s));
        ASSERT_TRUE(pictureInPlace());
        // The last picture of fast forward may stand until the first of play.
        resumed = watch(display.get(), spot, 1500ms);

        // Paused, a click on the bar seeks to the key picture at or after
        // that share; then it plays on from there.
        player.gui([&] { player.view()->pause(); });
        ASSERT_TRUE(player.waitFor([&] {
            return player.playbackState() == "PlayPausedState" && player.view()->isReady();
        },
                                   90s));
        std::optional<QPoint> point;
        player.gui([&] { point = progressBarPoint(*player.view(), 0.55); });
        ASSERT_TRUE(point.has_value());
        player.gui([&] {
            UIWindow* window = player.view()->getVideoWindow();
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, *point);
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, *point);
        });
        // The seek is over once the player stands paused again and the view
        // takes input (a command given while it is busy is not taken, as the
        // user's clicks are not).
        ASSERT_TRUE(player.waitFor([&] {
            return player.view()->getCurrentTime() >= 30 && player.playbackState() == "PlayPausedState" &&
                   player.view()->isReady();
        },
                                   90s));
        // The key picture stands still. Another window may cover the spot a
        // while; the reading waits for it to go.
        player.waitFor(
            [&] {
                const Reading reading = readNumber(display.get(), spot);
                if (!reading.covered) keyShown = reading.number.value_or(-1);
                return std::find(keyNumbers.begin(), keyNumbers.end(), keyShown) != keyNumbers.end();
            },
            30s);
        sought.add(readNumber(display.get(), spot));
        player.gui([&] { player.view()->play(); });
        ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 90s));
        const NumbersShown played = watch(display.get(), spot, 1500ms);
        for (size_t i = 0; i < played.numbers.size(); ++i) {
            sought.add(Reading{played.numbers[i] < 0 ? std::nullopt : std::optional<int>(played.numbers[i]),
                               played.greys[i]});
        }

        player.gui([&] { player.view()->stop(); });
        player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; }, 30s);
    }),
              0);
    EXPECT_TRUE(opened.allTheMovies()) << opened.text();
    EXPECT_FALSE(opened.stepsBack()) << opened.text();
    EXPECT_GE(opened.numbers.size(), 3u) << opened.text();
    // The click at 55 % of the bar shows the key picture shown at or after
    // that share (-2: the spot was never seen, -1: what it showed was no
    // picture of the movie).
    ASSERT_FALSE(keyNumbers.empty());
    EXPECT_NE(std::find(keyNumbers.begin(), keyNumbers.end(), keyShown), keyNumbers.end())
        << "the seek shows picture " << keyShown << ", not the key picture at 55 % (" << listed(keyNumbers) << ")";
    EXPECT_TRUE(sought.allTheMovies()) << sought.text();
    EXPECT_FALSE(sought.stepsBack()) << sought.text();
    EXPECT_GE(sought.numbers.size(), 3u) << sought.text();
    EXPECT_TRUE(resumed.allTheMovies()) << resumed.text();
    // The first number may be the last picture of fast forward, standing
    // until play shows its first.
    NumbersShown played = resumed;
    if (!played.numbers.empty()) {
        played.numbers.erase(played.numbers.begin());
        played.greys.erase(played.greys.begin());
    }
    EXPECT_FALSE(played.stepsBack()) << resumed.text();
    EXPECT_GE(resumed.numbers.size(), 3u) << resumed.text();
    EXPECT_TRUE(player.messageTexts().empty());
    std::printf("after the open: %s\nafter the seek: %s\nfast forward: %s\nafter fast forward: %s\n",
                opened.text().c_str(), sought.text().c_str(), trick.text().c_str(), resumed.text().c_str());
}

// The first picture a movie shows after an open is its picture 0, for the
// first movie opened in a player just started as for a later one: the
// first open pays for setting up the decoder, the renderer and the sound,
// and the view maps the video window only as play begins.
TEST(PlayerFirstPicture, TheFirstMovieOpenedShowsItsFirstPictureFirst) {
    const std::string movie = playerMovie("numbers-bf.avi");
    ASSERT_FALSE(movie.empty());
    XErrorTrap::install();
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    ASSERT_NE(display, nullptr);
    struct Seen {
        std::optional<int> number;
        double milliseconds = -1.0;
    };
    std::vector<Seen> opens;
    PlayerHarness player;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        for (int open = 0; open < 2; ++open) {
            const auto dropped = std::chrono::steady_clock::now();
            player.gui([&] { player.view()->openFile(movie); });
            // Read until a picture of the movie shows (the window stands
            // hidden, or black, until then).
            Seen seen;
            const auto limit = dropped + 30s;
            while (!seen.number && std::chrono::steady_clock::now() < limit) {
                NumberSpot spot;
                player.gui([&] { spot = numberSpot(*player.view()); });
                if (spot.box.empty()) continue;
                const Reading reading = readNumber(display.get(), spot);
                if (reading.covered || !reading.number) continue;
                seen.number = reading.number;
                seen.milliseconds =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - dropped).count();
            }
            opens.push_back(seen);
            player.gui([&] { player.view()->stop(); });
            ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; }, 30s));
        }
    }),
              0);
    ASSERT_EQ(opens.size(), 2u);
    for (size_t i = 0; i < opens.size(); ++i) {
        ASSERT_TRUE(opens[i].number.has_value()) << "open " << i << ": no picture of the movie showed";
        EXPECT_EQ(*opens[i].number, 0) << "open " << i << ": picture " << *opens[i].number << " showed first, "
                                       << opens[i].milliseconds << " ms after the open";
        std::printf("open %zu: picture %d first, %.0f ms after the open\n", i, *opens[i].number,
                    opens[i].milliseconds);
    }
    EXPECT_TRUE(player.messageTexts().empty());
}

// A minute long: fast forward crosses a second of the movie every picture
// time, and a slow machine takes a while to play again after it; with less
// movie left than the watch after it, the movie ends and the pause after
// that is (rightly) not taken.
INSTANTIATE_TEST_SUITE_P(Movies, PlayerPictureOrder,
                         ::testing::Values("numbers-bf-60s.avi", "numbers-bf-60s.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string name = info.param;
                             return name.substr(name.size() - 3) == "avi" ? std::string("Avi") : std::string("Mp4");
                         });

namespace {

// When each picture first showed, read back from the screen: its number in
// the movie (the screen shows it modulo the cycle of levels: the count is
// kept by the time that passed) and the milliseconds since the watch began.
struct Arrival {
    int64_t number = 0;
    double milliseconds = 0.0;
};

// How far the picture is from its own time: its arrival less its place in
// the movie (a picture time per number). Never less than where play began,
// for a picture that is never shown early.
double lead(const Arrival& arrival, double pictureMilliseconds) {
    return arrival.milliseconds - static_cast<double>(arrival.number) * pictureMilliseconds;
}

class ArrivalWatch {
public:
    ArrivalWatch(Display* display, NumberSpot spot, double pictureMilliseconds)
        : display_(display), spot_(spot), picture_(pictureMilliseconds), start_(std::chrono::steady_clock::now()) {}

    // Reads the screen every millisecond or so for `length`.
    std::vector<Arrival> watch(std::chrono::milliseconds length) {
        std::vector<Arrival> arrivals;
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
            const Reading reading = readNumber(display_, spot_);
            const double now =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
            if (!reading.covered && reading.number) {
                const int64_t number = count(*reading.number, now);
                if (!last_ || number != last_->number) arrivals.push_back(Arrival{number, now});
                last_ = Arrival{number, now};
            }
            std::this_thread::sleep_for(1ms);
        }
        return arrivals;
    }

private:
    // The number of the movie's pictures whose level the screen shows:
    // the one of that level nearest to where the time since the last
    // reading puts play.
    int64_t count(int level, double now) const {
        if (!last_) return level;
        const double expected = static_cast<double>(last_->number) + (now - last_->milliseconds) / picture_;
        const double cycles = std::round((expected - level) / levels);
        return level + static_cast<int64_t>(cycles) * levels;
    }

    Display* display_;
    NumberSpot spot_;
    double picture_;
    std::chrono::steady_clock::time_point start_;
    std::optional<Arrival> last_;
};

}  // namespace

// A volume drag and window moves redraw the picture on show, never one
// decoded ahead of its time: while the volume control is dragged (a step
// every 10 ms, as the slider sends them) and the window moved, no picture
// shows before its time. Play's start is read from the pictures of the
// second before (the earliest of them against its place), and a picture
// that comes more than a few milliseconds before that is early; a picture
// decoded ahead comes up to a picture time early.
TEST(PlayerPictureTimes, AVolumeDragAndWindowMovesShowNoPictureBeforeItsTime) {
    const std::string movie = playerMovie("numbers-bf-60s.avi");
    ASSERT_FALSE(movie.empty());
    XErrorTrap::install();
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    ASSERT_NE(display, nullptr);
    constexpr double pictureMilliseconds = 40.0;
    // The reading's own step and a loaded machine's spread in the earliest
    // picture of the second before.
    constexpr double toleranceMilliseconds = 15.0;
    std::vector<Arrival> before;
    std::vector<Arrival> during;
    PlayerHarness player;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        player.gui([&] { player.view()->openFile(movie); });
        ASSERT_TRUE(player.waitFor([&] {
            return player.playbackState() == "PlayPlayingState" && player.view()->isReady() &&
                   player.view()->getPlayState() == 2;
        },
                                   40s));
        NumberSpot spot;
        ASSERT_TRUE(player.waitFor([&] {
            spot = numberSpot(*player.view());
            return readNumber(display.get(), spot).number.has_value();
        },
                                   20s));
        ArrivalWatch watch(display.get(), spot, pictureMilliseconds);
        before = watch.watch(1500ms);

        std::atomic<bool> dragging{true};
        std::thread hand([&] {
            int step = 0;
            while (dragging.load()) {
                const int volume = 100 - (step % 20) * 5;
                player.gui([&] {
                    player.view()->setVolume(volume);
                    // Every tenth step the window moves a little, and back.
                    if (step % 10 == 0) {
                        UIWindow* window = player.view()->getVideoWindow();
                        window->move(window->pos() + QPoint(step % 20 == 0 ? 8 : -8, 0));
                    }
                });
                ++step;
                std::this_thread::sleep_for(10ms);
            }
        });
        during = watch.watch(2500ms);
        dragging.store(false);
        hand.join();
        player.gui([&] { player.view()->stop(); });
        player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; }, 30s);
    }),
              0);
    ASSERT_GE(before.size(), 10u) << "too few pictures read before the drag";
    ASSERT_GE(during.size(), 10u) << "too few pictures read during the drag";
    double start = lead(before.front(), pictureMilliseconds);
    for (const Arrival& arrival : before) start = std::min(start, lead(arrival, pictureMilliseconds));
    std::string early;
    int earlyCount = 0;
    for (const Arrival& arrival : during) {
        const double ahead = start - lead(arrival, pictureMilliseconds);
        if (ahead <= toleranceMilliseconds) continue;
        if (++earlyCount <= 8) {
            early += " " + std::to_string(arrival.number) + " (" + std::to_string(static_cast<int>(ahead)) + " ms)";
        }
    }
    EXPECT_EQ(earlyCount, 0) << "of " << during.size() << " pictures during the drag, " << earlyCount
                             << " showed before their time, the first:" << early;
    EXPECT_TRUE(player.messageTexts().empty());
    double latest = 0.0;
    for (const Arrival& arrival : during) latest = std::max(latest, lead(arrival, pictureMilliseconds) - start);
    std::printf("%zu pictures before the drag, %zu during it, the latest %.1f ms after its time\n", before.size(),
                during.size(), latest);
}
