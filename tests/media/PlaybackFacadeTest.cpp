// The playback facade built from the player's media graph over generated
// movies: what an open decides (clock, view information), the movies it
// refuses with everything closed again, and playing to the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "AviTestMedia.h"
#include "PlaybackRig.h"
#include "TempFolder.h"
#include "players/media/AudioRenderContext.h"
#include "players/media/MediaModelContextInterface.h"
#include "players/media/MediaModelInterface.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/PlaybackThread.h"
#include "players/media/VideoRenderContext.h"

namespace {

using playback_test::Rig;

constexpr int32_t viewToControlStop = 1000010;
constexpr int32_t controlToViewCurrentTime = 1000046;
constexpr int32_t modelToControlException = 1000108;

MediaOpenRequest requestFor(const std::string& path) {
    MediaOpenRequest request;
    request.setFileName(path);
    request.setFileType(0);
    return request;
}

// Nothing of a movie left open: no thread running, no renderer or device
// held, no model open.
void expectAllClosed(PlaybackFacade& facade) {
    EXPECT_FALSE(facade.isOpen());
    if (auto* thread = dynamic_cast<PlaybackThread*>(facade.getPlaybackThread())) {
        EXPECT_FALSE(thread->isRunning());
    }
    if (auto* video = dynamic_cast<VideoRenderContext*>(facade.getVideoRenderContext())) {
        EXPECT_EQ(video->getActive(), nullptr);
        EXPECT_FALSE(video->isPlayThreadRunning());
    }
    if (auto* sound = dynamic_cast<AudioRenderContext*>(facade.getAudioRenderContext())) {
        EXPECT_EQ(sound->getActive(), nullptr);
    }
    EXPECT_EQ(facade.getMediaModel()->getMode(), 0);
}

class PlaybackFacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rig.window.ok()) GTEST_SKIP() << "no X display";
        rig.facade->applyViewInfo(&rig.info);
    }

    bool open(const std::string& name) { return rig.facade->open(requestFor(avi_test::moviePath(name))); }

    Rig rig;
};

TEST_F(PlaybackFacadeTest, MovieWithSoundPlaysOnTheSoundClockAndFillsTheViewInformation) {
    rig.info.setAspectX(16);
    rig.info.setAspectY(9);
    rig.info.setDisplayX(7);
    ASSERT_TRUE(open("mp3-44k-stereo.avi"));
    EXPECT_TRUE(rig.facade->hasAudio());
    EXPECT_EQ(rig.facade->getClock(), rig.facade->getAudioRenderContext());
    EXPECT_EQ(rig.info.getColorKey(), -1);
    EXPECT_EQ(rig.info.getVideoWidth(), 64);
    EXPECT_EQ(rig.info.getVideoHeight(), 48);
    EXPECT_EQ(rig.info.getDisplayWidth(), 64);
    EXPECT_EQ(rig.info.getDisplayHeight(), 36);
    EXPECT_EQ(rig.info.getTotalTime(), 2);
    EXPECT_TRUE(rig.facade->close());
    expectAllClosed(*rig.facade);
    EXPECT_FALSE(rig.facade->close());
}

// Switching models: only a switch that changes the model does anything.
TEST_F(PlaybackFacadeTest, PlayAndTrickPlaySwitchOnlyWhenTheModelChanges) {
    ASSERT_TRUE(open("mp3-44k-stereo.avi"));
    MediaModelContextInterface& models = *rig.facade->getMediaModel();
    EXPECT_FALSE(rig.facade->play());
    EXPECT_EQ(models.getMode(), 1);
    EXPECT_TRUE(rig.facade->trickPlay(PlaybackFacade::fastForward));
    EXPECT_EQ(models.getMode(), 2);
    EXPECT_EQ(rig.facade->getClock(), &rig.facade->getSystemTimeBase());
    EXPECT_FALSE(rig.facade->trickPlay(PlaybackFacade::rewind));
    EXPECT_FALSE(rig.facade->play());
    EXPECT_EQ(models.getMode(), 1);
    EXPECT_EQ(rig.facade->getClock(), rig.facade->getAudioRenderContext());
    rig.facade->close();
    EXPECT_FALSE(rig.facade->trickPlay(PlaybackFacade::fastForward));
    EXPECT_FALSE(rig.facade->start());
    EXPECT_FALSE(rig.facade->pause());
    expectAllClosed(*rig.facade);
}

TEST_F(PlaybackFacadeTest, MovieWithoutSoundPlaysOnTheSystemClock) {
    ASSERT_TRUE(open("fourcc-ZB50.avi"));
    EXPECT_FALSE(rig.facade->hasAudio());
    EXPECT_EQ(rig.facade->getClock(), &rig.facade->getSystemTimeBase());
    EXPECT_EQ(rig.info.getDisplayHeight(), 48);
}

// Each refused movie leaves nothing open, so the next movie opens with its
// sound.
TEST_F(PlaybackFacadeTest, RefusedMoviesCloseWhatTheyOpened) {
    TempFolder folder;
    const std::string whole = playback_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi"));
    const std::string noMovie = folder.write("notes.avi", std::string(5000, 'x'));
    const std::string headerOnly = folder.write("header.avi", whole.substr(0, 300));
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"not a movie", noMovie},
        {"sound without picture", avi_test::moviePath("sound-only.avi")},
        {"a four-character code the decoder does not take", avi_test::moviePath("fourcc-QQQQ.avi")},
        {"cut inside its header", headerOnly},
        {"no such file", folder.path() + "/missing.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(rig.facade->open(requestFor(c.path)));
        expectAllClosed(*rig.facade);
        ASSERT_TRUE(open("mp3-44k-stereo.avi"));
        EXPECT_TRUE(rig.facade->hasAudio());
        // A refused open closes the movie that was open before.
        EXPECT_FALSE(rig.facade->open(requestFor(c.path)));
        expectAllClosed(*rig.facade);
    }
}

TEST_F(PlaybackFacadeTest, OpenWithoutViewInformationOrWithAWrongKindAnswersFalse) {
    PlaybackFacade bare;
    EXPECT_FALSE(bare.open(requestFor(avi_test::moviePath("fourcc-ZB50.avi"))));
    EXPECT_FALSE(bare.start());
    EXPECT_FALSE(bare.reportPosition());
    EXPECT_TRUE(bare.applyViewInfo(nullptr));

    MediaOpenRequest mp4 = requestFor(avi_test::moviePath("fourcc-ZB50.avi"));
    mp4.setFileType(7);
    EXPECT_FALSE(rig.facade->open(mp4));
    expectAllClosed(*rig.facade);
}

TEST_F(PlaybackFacadeTest, UnknownLinkNamesTheFacade) {
    PlaybackFacade facade;
    try {
        facade.addObjectPointer("speaker", nullptr);
        FAIL() << "no exception";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "PlaybackFacade::addObjectPointer() :PlaybackFacade Unhandled object: speaker");
    }
    PlaybackThread thread;
    try {
        thread.addObjectPointer("controlEventSupport", nullptr);
        FAIL() << "no exception";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(),
                  "PlaybackThread::addObjectPointer() :PlaybackThread Unhandled object: controlEventSupport");
    }
}

// Movies that open although something in them is wrong play until it
// shows: the sound the decoder does not take (the picture runs on the system
// clock to its end) and a file cut in the middle of its data (its play
// thread reports the bytes it cannot read and ends); either way nothing
// stays open after the close.
TEST_F(PlaybackFacadeTest, DamagedMoviesPlayToTheirEnd) {
    TempFolder folder;
    const std::string whole = playback_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi"));
    const std::string cut = folder.write("cut.avi", whole.substr(0, whole.size() * 2 / 3));
    const struct {
        const char* what;
        std::string path;
        bool sound;
        int32_t end;
    } cases[] = {
        {"PCM sound", avi_test::moviePath("pcm.avi"), false, viewToControlStop},
        {"cut in its data", cut, true, modelToControlException},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.controlEvents.clear();
        ASSERT_TRUE(rig.facade->open(requestFor(c.path)));
        EXPECT_EQ(rig.facade->hasAudio(), c.sound);
        rig.facade->start();
        EXPECT_EQ(rig.controlEvents.waitForAny({viewToControlStop, modelToControlException}), c.end);
        rig.facade->pause();
        EXPECT_TRUE(rig.facade->close());
        expectAllClosed(*rig.facade);
    }
}

TEST_F(PlaybackFacadeTest, ReportPositionShowsThePictureAndSendsItsSecond) {
    ASSERT_TRUE(open("mp3-44k-stereo.avi"));
    for (double percent : {60.0, 99.0}) {
        SCOPED_TRACE(percent);
        rig.viewEvents.clear();
        rig.facade->seek(percent);
        EXPECT_TRUE(rig.facade->reportPosition());
        MediaModelInterface* model = rig.facade->getMediaModel()->getCurrentModel();
        const double seconds = model->timeSeconds(model->getVideoStream());
        const std::vector<Event> events = rig.viewEvents.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].getId(), controlToViewCurrentTime);
        EXPECT_EQ(events[0].getPayload(), std::to_string(static_cast<int>(seconds)));
    }
    // The far end of the movie is past its first second.
    EXPECT_EQ(rig.viewEvents.events().back().getPayload(), "1");
}

}  // namespace
