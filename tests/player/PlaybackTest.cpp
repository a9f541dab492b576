#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "PlayerHarness.h"
#include "RunProgram.h"
#include "players/playerUI/PlaybackTime.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/Point.h"
#include "players/skin/UIWindow.h"
#include "tools/ZembLock.h"

using namespace std::chrono_literals;

namespace {

struct Played {
    bool playing = false;
    bool ended = false;
    double total = 0.0;
    double current = 0.0;
    std::string state;
};

// Opens the movie as the view does and waits until it has played to its
// end; `current` is the furthest position the view was told of.
Played playToTheEnd(PlayerHarness& player, const std::string& path) {
    Played seen;
    player.gui([&] { player.view()->openFile(path); });
    seen.playing = player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 40s);
    seen.ended = player.waitFor([&] {
        seen.total = player.view()->getTotalTime();
        seen.current = std::max(seen.current, player.view()->getCurrentTime());
        return player.playbackState() == "PlayStoppedState";
    },
                                60s);
    seen.state = player.playbackState();
    return seen;
}

// Whether the screen shows what the main window composed in the middle of
// its video area (the logo while stopped): read back from the X server.
bool screenShowsComposedMiddle(PlayerHarness& player) {
    UIWindow* window = player.view()->getVideoWindow();
    const QRect video = window->getVideoWindowRect();
    const QRect middle(video.center() - QPoint(30, 20), QSize(60, 40));
    const QPoint at = window->mapToGlobal(middle.topLeft());
    const QImage shown =
        QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), middle.width(), middle.height()).toImage();
    if (shown.size() != middle.size()) return false;
    ZembLock hold(&window->getDrawingLock());
    const std::vector<uint32_t>& pixels = window->getPixels();
    const int width = window->getSize()->getX();
    const uint32_t first = pixels[size_t(middle.y()) * width + middle.x()] & 0xFFFFFF;
    bool drawn = false;  // the logo, not a plain fill
    for (int y = 0; y < middle.height(); ++y) {
        for (int x = 0; x < middle.width(); ++x) {
            const uint32_t composed = pixels[size_t(middle.y() + y) * width + middle.x() + x] & 0xFFFFFF;
            if ((shown.pixel(x, y) & 0xFFFFFF) != composed) return false;
            drawn = drawn || composed != first;
        }
    }
    return drawn;
}

// The mean absolute difference of the first `bytes` of two 16-bit sounds.
double meanDifference(const std::string& a, const std::string& b, std::size_t bytes) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < bytes && i + 1 < a.size() && i + 1 < b.size(); i += 2, ++count) {
        int16_t x = 0;
        int16_t y = 0;
        std::memcpy(&x, a.data() + i, 2);
        std::memcpy(&y, b.data() + i, 2);
        sum += std::abs(static_cast<int>(x) - static_cast<int>(y));
    }
    return count > 0 ? sum / count : 1e9;
}

}  // namespace

TEST(PlayerPlayback, AnAviAndAnMp4WithSoundPlayToTheirEnd) {
    const std::string avi = aviWithSound();
    const std::string mp4 = mp4WithSound();
    ASSERT_FALSE(avi.empty());
    ASSERT_FALSE(mp4.empty());
    PlayerHarness player;
    Played first;
    Played second;
    bool logoBack = false;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        first = playToTheEnd(player, avi);
        // The last picture gives way to the logo again.
        logoBack = player.waitFor([&] { return screenShowsComposedMiddle(player); }, 10s);
        second = playToTheEnd(player, mp4);
    }),
              0);
    EXPECT_TRUE(player.messageTexts().empty());
    EXPECT_TRUE(logoBack) << "the video area shows the logo once the movie has ended";
    for (const Played* played : {&first, &second}) {
        EXPECT_TRUE(played->playing) << (played == &first ? "AVI" : "MP4");
        EXPECT_TRUE(played->ended) << played->state;
        EXPECT_GT(played->total, 0.0);
        // The label shows whole seconds of the last position report: the
        // time of the last picture (1.96 s of a 2-second movie) or of the
        // sound played past it, whichever the end of the movie comes after.
        EXPECT_GE(played->current, played->total - 1.0);
    }
    // The AVI's sound comes first in the sound file: it is the MP3 stream
    // decoded (ffmpeg's decoder as the reference, within rounding).
    std::string reference;
    ASSERT_EQ(test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", avi, "-map", "0:a:0", "-f",
                                        "s16le", "-ac", "2", "-ar", "44100", "-"},
                                       &reference),
              0);
    const std::string pcm = TempFolder::read(player.soundFile);
    ASSERT_GT(reference.size(), 44100u);
    ASSERT_GE(pcm.size(), reference.size());
    EXPECT_LE(meanDifference(pcm, reference, reference.size()), 1.0);
    EXPECT_EQ(playerThreadsLeftBeyond(player.threadsBeforeRun()), "");

}

// The time label shows where play goes on from: after a stop the start of
// the movie (the stop rewinds it), and after a movie played to its end and
// another was opened, that one's own times.
TEST(PlayerPlayback, TheTimeLabelShowsWhereAStopAndANewMovieLeaveIt) {
    const std::string longer = playerMovie("controls-8s.avi");
    const std::string avi = aviWithSound();
    const std::string mp4 = mp4WithSound();
    ASSERT_FALSE(longer.empty());
    ASSERT_FALSE(avi.empty());
    ASSERT_FALSE(mp4.empty());
    PlayerHarness player;
    std::string playing;
    std::string stopped;
    std::string ended;
    std::string opened;
    std::string openedTotal;
    std::string total;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        player.gui([&] { player.view()->openFile(longer); });
        ASSERT_TRUE(player.waitFor([&] { return labelText(*player.view(), "TIME") == "00:00:02"; }, 60s));
        player.gui([&] { playing = labelText(*player.view(), "TIME"); });
        player.gui([&] { player.view()->stop(); });
        ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; }, 30s));
        player.waitFor([&] { return labelText(*player.view(), "TIME") == "00:00:00"; }, 5s);
        player.gui([&] { stopped = labelText(*player.view(), "TIME"); });

        const Played first = playToTheEnd(player, avi);
        ASSERT_TRUE(first.ended);
        player.waitFor([&] { return labelText(*player.view(), "TIME") == "00:00:00"; }, 5s);
        player.gui([&] { ended = labelText(*player.view(), "TIME"); });
        // The next movie's own length and time, as it starts to play.
        player.gui([&] { player.view()->openFile(mp4); });
        ASSERT_TRUE(player.waitFor([&] { return player.view()->getPlayState() == 2; }, 40s));
        player.gui([&] {
            openedTotal = labelText(*player.view(), "TOTALTIME");
            opened = labelText(*player.view(), "TIME");
            total = formatPlaybackTime(player.view()->getTotalTime());
        });
        player.gui([&] { player.view()->stop(); });
        player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; }, 30s);
    }),
              0);
    EXPECT_EQ(playing, "00:00:02");
    EXPECT_EQ(stopped, "00:00:00") << "after a stop at 2 s";
    EXPECT_EQ(ended, "00:00:00") << "after the movie played to its end";
    EXPECT_EQ(openedTotal, total);
    EXPECT_NE(total, "00:00:00");
    EXPECT_EQ(opened, "00:00:00") << "the next movie opened";
    EXPECT_TRUE(player.messageTexts().empty());
}

// A movie cut short in the middle of a picture chunk plays to the cut and
// ends as at its end: stopped, no message, and Play starts it again.
TEST(PlayerPlayback, ACutMovieEndsStoppedWithoutAMessage) {
    const std::string avi = aviWithSound();
    ASSERT_FALSE(avi.empty());
    TempFolder folder;
    const std::string whole = TempFolder::read(avi);
    // Halfway into the 31st picture chunk: its bytes after the cut are many.
    size_t at = whole.find("movi");
    ASSERT_NE(at, std::string::npos);
    size_t size = 0;
    int pictures = 0;
    for (at += 4; at + 8 <= whole.size(); at += 8 + size + (size & 1)) {
        const auto* b = reinterpret_cast<const unsigned char*>(whole.data() + at + 4);
        size = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<size_t>(b[3]) << 24);
        if (whole.compare(at, 4, "00dc") == 0 && ++pictures > 30) break;
    }
    ASSERT_LT(at + 8 + size, whole.size());
    const std::string cut = folder.write("cut.avi", whole.substr(0, at + 8 + size / 2));
    PlayerHarness player;
    Played first;
    bool playingAgain = false;
    bool stoppedAgain = false;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        first = playToTheEnd(player, cut);
        player.gui([&] { player.view()->play(); });
        playingAgain = player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 40s);
        stoppedAgain = player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; }, 60s);
    }),
              0);
    EXPECT_TRUE(first.playing);
    EXPECT_TRUE(first.ended) << first.state;
    EXPECT_TRUE(playingAgain);
    EXPECT_TRUE(stoppedAgain) << player.playbackState();
    EXPECT_EQ(player.messageTexts(), std::vector<std::string>());
}
