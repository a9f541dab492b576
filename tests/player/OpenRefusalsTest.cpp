#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>


#include "FixtureMedia.h"
#include "PlayerHarness.h"
#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"
#include "players/media/ViewInfo.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/UIWindow.h"

// Xlib's macros (Bool, Status) come after the toolkit's headers.
#include "WindowReadBack.h"

using namespace std::chrono_literals;

// A file that is no movie, an empty one, a file that does not exist and a
// file that cannot be read: each is refused with a box that names it and
// says what it is (before, all four got the same text, which named neither
// the file nor its cause), and the player goes on to play the next movie.
TEST(PlayerOpen, RefusedFilesAreToldAndThePlayerGoesOn) {
    const std::string movie = aviWithSound();
    ASSERT_FALSE(movie.empty());
    PlayerHarness player;
    const std::string notAMovie = player.home.write("notes.avi", std::string(4096, 'x'));
    const std::string empty = player.home.write("empty.avi", "");
    const std::string missing = player.home.file("gone.avi");
    // Whoever runs the tests, the file cannot be read: without permissions
    // for others, a folder for the administrator (who may read anything).
    std::string unreadable = player.home.file("locked.avi");
    if (::geteuid() == 0) {
        std::filesystem::create_directory(unreadable);
    } else {
        TempFolder::read(player.home.write("locked.avi", TempFolder::read(movie)));
        ::chmod(unreadable.c_str(), 0);
    }

    struct Case {
        std::string path;
        std::string cause;
        std::size_t messages = 0;
        std::string state = "";
    };
    std::vector<Case> cases = {
        {notAMovie, "It is not an AVI or MP4 file (it starts with \"xxxxxxxxxxxxxxxx\")."},
        {empty, "It is empty."},
        {missing, "It does not exist."},
        {unreadable, ::geteuid() == 0 ? "It is a folder." : "It cannot be read: Permission denied."},
    };
    bool playedAfter = false;
    std::string log;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        player.gui([] { EnvironmentInterface::getInstance()->getLoggerContext()->enableFileLogging(); });
        std::size_t seen = 0;
        for (Case& refused : cases) {
            player.gui([&] { player.view()->openFile(refused.path); });
            player.waitFor([&] { return player.messageTexts().size() > seen; });
            refused.messages = player.messageTexts().size() - seen;
            seen = player.messageTexts().size();
            player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; });
            refused.state = player.playbackState();
        }
        player.gui([&] { player.view()->openFile(movie); });
        playedAfter = player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; });
        log = TempFolder::read(player.home.file("application.log"));
        player.gui([&] { player.view()->stop(); });
        player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; });
    }),
              0);

    const std::vector<std::string> texts = player.messageTexts();
    ASSERT_EQ(texts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].messages, 1u) << cases[i].path;
        EXPECT_EQ(texts[i], "Failed to open " + cases[i].path + "\n" + cases[i].cause +
                                "\nThe player plays AVI and MP4 movies.");
        // The log as well, the cause as the box's sentence begins.
        std::string cause = cases[i].cause.substr(0, cases[i].cause.size() - 1);
        cause[0] = 'i';
        EXPECT_NE(log.find("MediaOpeningState: " + cases[i].path + " cannot be opened: " + cause), std::string::npos)
            << log;
        EXPECT_EQ(cases[i].state, "PlayStoppedState") << cases[i].path;
    }
    EXPECT_TRUE(playedAfter);
}

namespace {

uint32_t le32(const std::string& bytes, std::size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void putLe32(std::string& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The AVI file with another picture size in its video stream's format.
std::string withPictureSize(std::string avi, uint32_t width, uint32_t height) {
    const std::size_t format = avi.find("strf", avi.find("vids"));
    if (format == std::string::npos || le32(avi, format + 4) < 12) return std::string();
    putLe32(avi, format + 12, width);
    putLe32(avi, format + 16, height);
    return avi;
}

// The MP4 with the time scales of its movie header and of its first track
// (the video's in ffmpeg's files) replaced; empty when it has no media
// header. The track's alone would give way to the movie header's times.
std::string withTimeScales(std::string mp4, uint32_t scale) {
    for (const char* name : {"mdhd", "mvhd"}) {
        const std::size_t header = mp4.find(name);
        if (header == std::string::npos || header + 24 > mp4.size()) return std::string();
        // After the version and flags, two times of 4 bytes (version 0) or 8.
        const std::size_t at = header + 8 + (mp4[header + 4] == 1 ? 16 : 8);
        if (at + 4 > mp4.size()) return std::string();
        for (int i = 0; i < 4; ++i) mp4[at + i] = static_cast<char>(scale >> (24 - 8 * i));
    }
    return mp4;
}

}  // namespace

// Movies the player cannot play: the box the user sees names the file and
// says why, and so does the log; the player stays stopped.
TEST(PlayerOpen, ARefusedMovieIsToldWithItsReason) {
    const std::string clips[] = {mp4Clip("mp4-22k-bframes.mp4"),
                                 mp4Clip("mp4-fragmented.mp4"),
                                 mp4Clip("mp4-fragmented-empty.mp4"),
                                 aviMovie("fourcc-QQQQ.avi"),
                                 test_support::fixtureMedia("make-video.sh", "codec", "mpeg4-interlaced.avi"),
                                 aviMovie("stream-4112x16.avi"),
                                 mp4Clip("mp4-h264.mp4"),
                                 aviMovie("video-h264.avi"),
                                 aviMovie("stream-8000x600.avi")};
    for (const std::string& clip : clips) ASSERT_FALSE(clip.empty());
    PlayerHarness player;
    const std::string notFaststart = TempFolder::read(clips[0]);
    struct Case {
        std::string path;
        std::string reason;  // a part of the reason
        std::string box = "";
        std::string state = "";
    };
    std::vector<Case> cases = {
        // The movie box after the media data, the file cut in the middle.
        {player.home.write("cut.mp4", notFaststart.substr(0, notFaststart.size() * 6 / 10)),
         "is incomplete: it ends before the description of its pictures and sound"},
        // The movie box lists the first fragment only, or nothing.
        {clips[1], "fragmented MP4"},
        {clips[2], "fragmented MP4"},
        // Video of a kind the decoder does not take, named as the user knows
        // it (before: "Unsupported MPEG4 format: 0", or only the FourCC and
        // "of a kind or a size that the video decoder does not take").
        {clips[3], "Its video is of kind \"QQQQ\", which this player does not decode."},
        {clips[6], "Its video is H.264, which this player does not decode."},
        {clips[7], "Its video is H.264 (FourCC \"H264\"), which this player does not decode."},
        {clips[8], "Its pictures are 8000 x 600; the video decoder takes at most 4096 on a side."},
        // Pictures the decoder does not decode (they played as empty
        // pictures, nothing told), and a stream whose own headers give a
        // size it does not take while the file's give one it does (they
        // played as black pictures).
        {clips[4], "FourCC \"ZB50\", 176 x 144) cannot be played: interlaced pictures are not decoded"},
        {player.home.write("wide.avi", withPictureSize(TempFolder::read(clips[5]), 64, 16)),
         "the stream's own headers give pictures of 4112 x 16 (the file's headers 64 x 16)"},
        // Time scales that put millions of pictures into a second.
        {player.home.write("hurried.mp4", withTimeScales(notFaststart, 0xFFFFFFFF)),
         "times give 8388608 pictures a second, more than any movie shows"},
    };
    std::string log;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        player.gui([] { EnvironmentInterface::getInstance()->getLoggerContext()->enableFileLogging(); });
        for (Case& refused : cases) {
            const std::size_t seen = player.messageTexts().size();
            player.gui([&] { player.view()->openFile(refused.path); });
            if (player.waitFor([&] { return player.messageTexts().size() > seen; })) {
                refused.box = player.messageTexts().back();
            }
            player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; });
            refused.state = player.playbackState();
        }
        player.waitFor([&] {
            log = TempFolder::read(player.home.file("application.log"));
            return log.find(cases.back().reason) != std::string::npos;
        });
    }),
              0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.box.rfind("Failed to open " + c.path + "\n", 0), 0u) << c.box;
        EXPECT_NE(c.box.find(c.reason), std::string::npos) << c.box;
        EXPECT_NE(log.find("PlaybackFacade: " + c.path + " could not be opened: "), std::string::npos);
        EXPECT_EQ(c.state, "PlayStoppedState");
    }
    // The box writes the reason as a sentence, the log as it came.
    EXPECT_NE(log.find("could not be opened: its video is of kind \"QQQQ\", which"), std::string::npos);
}

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

// Refused movies dropped one after another, with Stop pressed before each as
// a user does: each says in a box of its own why it cannot play, the player
// is stopped and takes the next drop, and a good movie dropped last plays,
// its picture on screen.
TEST(PlayerOpen, RefusedDropsOneAfterAnotherEachTellWhyAndAGoodMovieThenPlays) {
    const std::string interlaced = test_support::fixtureMedia("make-video.sh", "codec", "mpeg4-interlaced.avi");
    const std::string fragmented = mp4Clip("mp4-fragmented.mp4");
    const std::string good = playerMovie("modes-30s.avi");
    for (const std::string& file : {interlaced, fragmented, good}) ASSERT_FALSE(file.empty());
    PlayerHarness player;
    const std::string notes = player.home.write("notes.avi", std::string(3000, 'n'));
    struct Case {
        std::string path;
        std::string title;
        std::string reason;  // a part of what the box says
        std::string box = "";
        std::string boxTitle = "";
        bool stoppedAndReady = false;
    };
    std::vector<Case> cases = {
        {interlaced, "This file cannot be opened", "interlaced pictures are not decoded"},
        {fragmented, "This file cannot be opened", "fragmented MP4"},
        {notes, "This file cannot be opened", "It is not an AVI or MP4 file (it starts with \"nnnn"},
        {interlaced, "This file cannot be opened", "interlaced pictures are not decoded"},
    };
    // The movie's one colour, as the decoder turns it into RGB.
    const read_back::Colour blue{32, 112, 224};
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    ASSERT_NE(display, nullptr);
    bool played = false;
    int64_t pictureShown = 0;
    int64_t pictureSize = 0;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        for (Case& refused : cases) {
            player.gui([&] { player.view()->stop(); });
            const std::size_t seen = player.recorder.messageBoxes.size();
            player.gui([&] { dropOnMainWindow(*player.view(), refused.path); });
            if (player.waitFor([&] { return player.recorder.messageBoxes.size() > seen; })) {
                player.gui([&] {
                    refused.box = player.recorder.messageBoxes.back().text.toStdString();
                    refused.boxTitle = player.recorder.messageBoxes.back().title.toStdString();
                });
            }
            refused.stoppedAndReady = player.waitFor([&] {
                return player.playbackState() == "PlayStoppedState" && player.view()->isReady();
            });
        }
        player.gui([&] { player.view()->stop(); });
        player.gui([&] { dropOnMainWindow(*player.view(), good); });
        played = player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 40s);
        // The whole picture in its place in the main window's video window.
        player.waitFor([&] {
            const ViewInfo& info = player.view()->getViewInfo();
            const auto window = static_cast<Window>(static_cast<uint32_t>(info.getWindowId()));
            const read_back::Box box{info.getDisplayX(), info.getDisplayY(), info.getVideoWidth(),
                                     info.getVideoHeight()};
            pictureSize = int64_t{box.width} * box.height;
            if (box.empty()) return false;
            pictureShown = read_back::find(read_back::read(display.get(), window, box), blue, 12).count;
            return pictureShown >= pictureSize * 99 / 100;
        });
    }),
              0);
    ASSERT_EQ(player.messageTexts().size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.boxTitle, c.title);
        EXPECT_NE(c.box.find(c.reason), std::string::npos) << c.box;
        EXPECT_TRUE(c.stoppedAndReady) << "not stopped and ready: " << player.playbackState();
    }
    EXPECT_TRUE(played);
    EXPECT_GT(pictureSize, 0);
    EXPECT_GE(pictureShown, pictureSize * 99 / 100) << "of " << pictureSize << " pixels";
}
