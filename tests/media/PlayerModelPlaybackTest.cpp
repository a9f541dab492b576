// The player model driving the real playback facade over a generated movie
// with sound, as the playback control drives it: the answers it sends the
// control, the positions that reach the view, and what is left running.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "AviTestMedia.h"
#include "MovieCuts.h"
#include "PlaybackRig.h"
#include "TempFolder.h"
#include "players/control/PlayerEventId.h"
#include "players/control/PlayerModel.h"
#include "players/media/AudioRenderContextInterface.h"
#include "players/media/MediaModelContextInterface.h"
#include "players/media/MediaModelInterface.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/PlaybackThread.h"
#include "players/media/VideoRenderContext.h"

namespace {

using playback_test::Recorder;
using playback_test::Rig;

class PlayerModelPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rig.window.ok()) GTEST_SKIP() << "no X display";
        model.addObjectPointer("playbackFacade", rig.facade);
        model.addObjectPointer("eventSupport", &answers);
        answers.addListener(&control);
        send(CONTROL_TO_MODEL_VIEW_INFO, rig.info.toText());
    }
    void TearDown() override {
        // The model answers on `answers`, which goes before the rig.
        if (rig.window.ok()) send(CONTROL_TO_MODEL_EXIT, "");
    }

    // Sends a control-to-model message and answers the ids of the replies.
    std::vector<int32_t> send(int32_t id, const std::string& payload) {
        control.clear();
        model.propertyChange(Event(id, payload));
        return control.ids();
    }
    // A movie of make-avi.sh by its name, or any movie by its path.
    std::string openText(const std::string& movie) {
        MediaOpenRequest request;
        const bool path = movie.find('/') != std::string::npos;
        request.setFileName(path ? movie : avi_test::moviePath(movie));
        const bool mp4 = movie.size() > 4 && movie.compare(movie.size() - 4, 4, ".mp4") == 0;
        request.setFileType(mp4 ? 2 : 0);
        return request.toText();
    }
    bool threadsRunning() {
        auto* thread = dynamic_cast<PlaybackThread*>(rig.facade->getPlaybackThread());
        auto* video = dynamic_cast<VideoRenderContext*>(rig.facade->getVideoRenderContext());
        return (thread != nullptr && thread->isRunning()) || (video != nullptr && video->isPlayThreadRunning());
    }
    int32_t mode() { return rig.facade->getMediaModel()->getMode(); }
    int32_t currentFrame() {
        MediaModelInterface* current = rig.facade->getMediaModel()->getCurrentModel();
        return current->currentFrame(current->getVideoStream());
    }
    // The last position the view was told ("" for none).
    std::string lastPosition() {
        const std::vector<std::string> all = positions();
        return all.empty() ? std::string() : all.back();
    }
    std::vector<std::string> positions() {
        std::vector<std::string> result;
        for (const Event& event : rig.viewEvents.events()) {
            if (event.getId() == CONTROL_TO_VIEW_CURRENT_TIME) result.push_back(event.getPayload());
        }
        return result;
    }

    Rig rig;
    EventSupport answers;
    Recorder control;
    PlayerModel model;
};

TEST_F(PlayerModelPlaybackTest, OpenPlayPauseSeekAndStop) {
    const std::vector<int32_t> opened = {MODEL_TO_CONTROL_VIEW_INFO, MODEL_TO_CONTROL_MEDIANAME,
                                         MODEL_TO_CONTROL_TOTAL_TIME, MODEL_TO_CONTROL_OPENED};
    ASSERT_EQ(send(CONTROL_TO_MODEL_OPEN_MEDIA, openText("mp3-44k-stereo.avi")), opened);
    const std::vector<Event> replies = control.events();
    ViewInfo sent;
    sent.fromText(replies[0].getPayload());
    EXPECT_EQ(sent.getVideoWidth(), 64);
    EXPECT_EQ(sent.getWindowId(), rig.info.getWindowId());
    EXPECT_EQ(replies[1].getPayload(), avi_test::moviePath("mp3-44k-stereo.avi"));
    EXPECT_EQ(replies[2].getPayload(), "2");

    // Played to its end: the positions are each whole second once, in order.
    EXPECT_EQ(send(CONTROL_TO_MODEL_PLAY, "ignored"), std::vector<int32_t>{MODEL_TO_CONTROL_PLAYING});
    EXPECT_TRUE(rig.controlEvents.waitFor(VIEW_TO_CONTROL_STOP));
    EXPECT_EQ(send(CONTROL_TO_MODEL_PAUSE, "p"), std::vector<int32_t>{MODEL_TO_CONTROL_PAUSED});
    const std::vector<std::string> seconds = positions();
    ASSERT_GE(seconds.size(), 2u);
    for (size_t i = 0; i < seconds.size(); ++i) EXPECT_EQ(seconds[i], std::to_string(i));
    EXPECT_FALSE(threadsRunning());

    // Paused twice: the same answer, nothing restarts.
    EXPECT_EQ(send(CONTROL_TO_MODEL_PAUSE, "p"), std::vector<int32_t>{MODEL_TO_CONTROL_PAUSED});
    EXPECT_EQ(control.events()[0].getPayload(), "p");
    EXPECT_FALSE(threadsRunning());

    // A slide seek shows the picture there and reports its second.
    rig.viewEvents.clear();
    EXPECT_EQ(send(CONTROL_TO_MODEL_SLIDE_SEEK, "10"), std::vector<int32_t>{MODEL_TO_CONTROL_SLIDE_SEEKED});
    EXPECT_EQ(positions(), std::vector<std::string>{"0"});
    EXPECT_FALSE(threadsRunning());

    // Playing from there reaches the end again.
    rig.controlEvents.clear();
    send(CONTROL_TO_MODEL_PLAY, "");
    EXPECT_TRUE(rig.controlEvents.waitFor(VIEW_TO_CONTROL_STOP));

    EXPECT_EQ(send(CONTROL_TO_MODEL_STOP, "s"), std::vector<int32_t>{MODEL_TO_CONTROL_STOPPED});
    EXPECT_EQ(control.events()[0].getPayload(), "s");
    EXPECT_TRUE(rig.facade->isOpen());
    EXPECT_FALSE(threadsRunning());
    MediaModelInterface* current = rig.facade->getMediaModel()->getCurrentModel();
    EXPECT_EQ(current->currentFrame(current->getVideoStream()), 0);

    EXPECT_EQ(send(CONTROL_TO_MODEL_EXIT, ""), std::vector<int32_t>{MODEL_TO_CONTROL_EXIT});
    EXPECT_FALSE(rig.facade->isOpen());
    EXPECT_FALSE(threadsRunning());
}

TEST_F(PlayerModelPlaybackTest, TrickPlayBothWaysAndBack) {
    ASSERT_EQ(send(CONTROL_TO_MODEL_OPEN_MEDIA, openText("mp3-44k-stereo.avi")).back(), MODEL_TO_CONTROL_OPENED);

    // Fast forward runs over the key frames to the last one and ends.
    EXPECT_EQ(send(CONTROL_TO_MODEL_FASTFORWARD, "ff"), std::vector<int32_t>{MODEL_TO_CONTROL_TRICKPLAYING});
    EXPECT_EQ(control.events()[0].getPayload(), "ff");
    EXPECT_EQ(mode(), 2);
    EXPECT_EQ(rig.facade->getClock(), &rig.facade->getSystemTimeBase());
    EXPECT_TRUE(rig.controlEvents.waitFor(VIEW_TO_CONTROL_STOP));

    // A pause comes back to the normal model where trick play stood.
    EXPECT_EQ(send(CONTROL_TO_MODEL_PAUSE, ""), std::vector<int32_t>{MODEL_TO_CONTROL_PAUSED});
    EXPECT_EQ(mode(), 1);
    EXPECT_EQ(rig.facade->getClock(), rig.facade->getAudioRenderContext());
    MediaModelInterface* current = rig.facade->getMediaModel()->getCurrentModel();
    EXPECT_GT(current->currentFrame(current->getVideoStream()), 24);

    // Rewind runs back to the first key frame after the start (frame 0 is
    // where the movie starts anyway).
    rig.controlEvents.clear();
    EXPECT_EQ(send(CONTROL_TO_MODEL_REWIND, "rw"), std::vector<int32_t>{MODEL_TO_CONTROL_TRICKPLAYING});
    EXPECT_EQ(control.events()[0].getPayload(), "rw");
    EXPECT_TRUE(rig.controlEvents.waitFor(VIEW_TO_CONTROL_STOP));
    send(CONTROL_TO_MODEL_PAUSE, "");
    current = rig.facade->getMediaModel()->getCurrentModel();
    EXPECT_EQ(current->currentFrame(current->getVideoStream()), 12);
    EXPECT_FALSE(threadsRunning());
}

// A drag of the progress bar begun in fast forward or rewind ends in normal
// play where it was let go, not where trick play stood, and the view is told
// that position, in AVI and MP4 movies alike.
TEST_F(PlayerModelPlaybackTest, ADragDuringTrickPlayEndsWhereItWasLetGo) {
    const std::string avi = avi_test::moviePath("mp3-44k-stereo.avi");
    const std::string mp4 = avi_test::mp4ClipPath("mp4-10s-faststart.mp4");
    ASSERT_FALSE(avi.empty());
    ASSERT_FALSE(mp4.empty());
    const struct {
        const std::string& movie;
        int32_t direction;
        const char* from;  // where trick play starts
        const char* drag;  // the drag's positions, the last where it is let go
        int32_t landed;
    } drags[] = {
        // Key frames at the index entries 1, 13, 25, 37 and 49 of 50.
        {avi, CONTROL_TO_MODEL_FASTFORWARD, "0", "90 25", 13},
        {avi, CONTROL_TO_MODEL_REWIND, "99", "10 60", 37},
        // A key frame at every 25th of 250 samples; the drag passes over
        // where trick play runs.
        {mp4, CONTROL_TO_MODEL_FASTFORWARD, "0", "30 40 50 60 70", 175},
        {mp4, CONTROL_TO_MODEL_FASTFORWARD, "20", "70", 175},
        {mp4, CONTROL_TO_MODEL_REWIND, "99", "80 20", 50},
        {mp4, CONTROL_TO_MODEL_REWIND, "60", "0", 0},
    };
    const std::string* opened = nullptr;
    for (const auto& d : drags) {
        SCOPED_TRACE(d.movie + " " + d.drag);
        if (opened != &d.movie) {
            ASSERT_EQ(send(CONTROL_TO_MODEL_OPEN_MEDIA, openText(d.movie)).back(), MODEL_TO_CONTROL_OPENED);
            opened = &d.movie;
        }
        send(CONTROL_TO_MODEL_SLIDE_SEEK, d.from);
        send(d.direction, "");
        ASSERT_EQ(mode(), 2);
        std::istringstream positions(d.drag);
        for (std::string position; positions >> position;) {
            rig.viewEvents.clear();
            EXPECT_EQ(send(CONTROL_TO_MODEL_SLIDE_SEEK, position), std::vector<int32_t>{MODEL_TO_CONTROL_SLIDE_SEEKED});
        }
        EXPECT_EQ(currentFrame(), d.landed);
        EXPECT_EQ(lastPosition(), std::to_string(d.landed / 25));
        send(CONTROL_TO_MODEL_PLAY, "");
        send(CONTROL_TO_MODEL_PAUSE, "");
        EXPECT_EQ(mode(), 1);
        // Normal play went on from the frame let go at (until it is read the
        // frame before counts as delivered; it may have played a little), far
        // from where trick play had got to.
        EXPECT_GE(currentFrame(), d.landed - 1);
        EXPECT_LT(currentFrame(), d.landed + 24);
    }
}

// An AVI movie cut short keeps the length its header gives, which the bar
// shows: a seek goes to its share of that length, or to the last key frame
// the file holds when that lies beyond the cut, in normal play as in fast
// forward; the view is told where it went. An MP4 movie cut short lasts what
// its pictures before the cut last, and a seek goes to its share of that.
TEST_F(PlayerModelPlaybackTest, ASeekInACutMovieGoesToItsShareOfItsLength) {
    TempFolder folder;
    // Ten seconds at 25 frames a second, a key frame at the start of every
    // second, cut in the middle of the picture of frame 115.
    const std::string avi = folder.write(
        "cut.avi", test_support::cutAviInsidePicture(avi_test::readFile(avi_test::moviePath("mp3-10s.avi")), 115));
    const std::string mp4 =
        folder.write("cut.mp4", test_support::cutMp4InsidePicture(avi_test::mp4ClipPath("mp4-10s-faststart.mp4"), 115));
    ASSERT_GT(TempFolder::read(avi).size(), 0u);
    ASSERT_GT(TempFolder::read(mp4).size(), 0u);
    const struct {
        const std::string& movie;
        int32_t mode;  // 0: paused in normal play, else the trick-play direction
        const char* percent;
        int32_t landed;
    } seeks[] = {
        // 251 frames, the AVI muxer's empty one at entry 1: key frames at
        // the entries 0, 26, 51, 76 and 101 are held.
        {avi, 0, "0", 0},
        {avi, 0, "30", 76},
        {avi, 0, "38", 101},
        {avi, 0, "50", 101},
        {avi, 0, "100", 101},
        {avi, CONTROL_TO_MODEL_FASTFORWARD, "30", 76},
        {avi, CONTROL_TO_MODEL_REWIND, "38", 101},
        {avi, CONTROL_TO_MODEL_FASTFORWARD, "80", 101},
        // 250 samples, 115 held: key samples 0, 25, 50, 75 and 100.
        {mp4, 0, "0", 0},
        {mp4, 0, "30", 50},
        {mp4, 0, "38", 50},
        {mp4, 0, "50", 75},
        {mp4, 0, "100", 100},
        {mp4, CONTROL_TO_MODEL_FASTFORWARD, "30", 50},
        {mp4, CONTROL_TO_MODEL_REWIND, "38", 50},
        {mp4, CONTROL_TO_MODEL_FASTFORWARD, "80", 100},
    };
    const std::string* opened = nullptr;
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.movie + " at " + s.percent + (s.mode == 0 ? "" : " in trick play"));
        if (opened != &s.movie) {
            const std::vector<int32_t> replies = send(CONTROL_TO_MODEL_OPEN_MEDIA, openText(s.movie));
            ASSERT_EQ(replies.back(), MODEL_TO_CONTROL_OPENED);
            // The bar shows the whole length of the AVI, what plays of the
            // MP4 (4.6 s).
            EXPECT_EQ(control.events()[2].getPayload(), &s.movie == &avi ? "10" : "4");
            opened = &s.movie;
        }
        send(CONTROL_TO_MODEL_PAUSE, "");
        if (s.mode != 0) {
            send(s.mode, "");
            ASSERT_EQ(mode(), 2);
        }
        rig.viewEvents.clear();
        EXPECT_EQ(send(CONTROL_TO_MODEL_SLIDE_SEEK, s.percent), std::vector<int32_t>{MODEL_TO_CONTROL_SLIDE_SEEKED});
        EXPECT_EQ(currentFrame(), s.landed);
        EXPECT_EQ(lastPosition(), std::to_string(s.landed / 25));
    }

    // Played to the cut first, the same: the last whole picture is where it
    // ends, and a seek still goes to its share of the whole length.
    ASSERT_EQ(send(CONTROL_TO_MODEL_OPEN_MEDIA, openText(avi)).back(), MODEL_TO_CONTROL_OPENED);
    rig.controlEvents.clear();
    send(CONTROL_TO_MODEL_PLAY, "");
    ASSERT_TRUE(rig.controlEvents.waitFor(VIEW_TO_CONTROL_STOP));
    send(CONTROL_TO_MODEL_PAUSE, "");
    EXPECT_EQ(currentFrame(), 114);
    rig.viewEvents.clear();
    send(CONTROL_TO_MODEL_SLIDE_SEEK, "30");
    EXPECT_EQ(currentFrame(), 76);
    EXPECT_EQ(lastPosition(), "3");
}

// What the control may send at awkward moments: a slide seek while trick
// playing, an open while playing, an exit while playing.
TEST_F(PlayerModelPlaybackTest, RequestsWhilePlaying) {
    ASSERT_EQ(send(CONTROL_TO_MODEL_OPEN_MEDIA, openText("mp3-44k-stereo.avi")).back(), MODEL_TO_CONTROL_OPENED);
    send(CONTROL_TO_MODEL_REWIND, "");
    EXPECT_EQ(send(CONTROL_TO_MODEL_SLIDE_SEEK, "50"), std::vector<int32_t>{MODEL_TO_CONTROL_SLIDE_SEEKED});
    EXPECT_FALSE(threadsRunning());
    // Half of the 50 pictures (the empty chunk after the first holds none):
    // the key frame at entry 37, the first at or after picture 25, is shown
    // and normal play goes on from there.
    EXPECT_EQ(currentFrame(), 37);
    EXPECT_EQ(send(CONTROL_TO_MODEL_PLAY, ""), std::vector<int32_t>{MODEL_TO_CONTROL_PLAYING});
    EXPECT_EQ(mode(), 1);
    EXPECT_GE(currentFrame(), 36);
    EXPECT_LT(currentFrame(), 51);
    EXPECT_TRUE(threadsRunning());

    // The view's settings change while the pictures play: a moved and
    // resized picture, the volume, the post-processing level.
    ViewInfo moved = rig.info;
    moved.setDisplayX(20);
    moved.setDisplayY(10);
    moved.setDisplayWidth(128);
    moved.setDisplayHeight(96);
    moved.setQuality(2);
    for (int i = 0; i < 20; ++i) {
        moved.setDisplayX(20 + i);
        EXPECT_TRUE(send(CONTROL_TO_MODEL_VIEW_INFO, moved.toText()).empty());
        EXPECT_TRUE(send(CONTROL_TO_MODEL_VOLUME, std::to_string(50 + i)).empty());
        EXPECT_TRUE(send(CONTROL_TO_MODEL_POSTPROCESSING, std::to_string(i % 5)).empty());
        EXPECT_TRUE(send(CONTROL_TO_MODEL_RECONFIGURE_VIDEO, "").empty());
    }
    EXPECT_TRUE(threadsRunning());

    // Another movie while this one plays: the first is closed with its
    // threads, the second opens without sound.
    ASSERT_EQ(send(CONTROL_TO_MODEL_OPEN_MEDIA, openText("fourcc-ZB50.avi")).back(), MODEL_TO_CONTROL_OPENED);
    EXPECT_FALSE(threadsRunning());
    EXPECT_FALSE(rig.facade->hasAudio());
    send(CONTROL_TO_MODEL_PLAY, "");
    EXPECT_TRUE(threadsRunning());

    EXPECT_EQ(send(CONTROL_TO_MODEL_EXIT, ""), std::vector<int32_t>{MODEL_TO_CONTROL_EXIT});
    EXPECT_FALSE(threadsRunning());
    EXPECT_FALSE(rig.facade->isOpen());

    // A movie that is refused answers the failure and leaves nothing open.
    EXPECT_EQ(send(CONTROL_TO_MODEL_OPEN_MEDIA, openText("sound-only.avi")),
              std::vector<int32_t>{MODEL_TO_CONTROL_OPEN_FAILED});
    EXPECT_EQ(send(CONTROL_TO_MODEL_PLAY, ""), std::vector<int32_t>{MODEL_TO_CONTROL_PLAYING});
    EXPECT_FALSE(threadsRunning());
}

}  // namespace
