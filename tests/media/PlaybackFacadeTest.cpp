// The playback facade built from the player's media graph over generated
// movies: what an open decides (clock, view information), the movies it
// refuses with everything closed again, and playing to the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AviTestMedia.h"
#include "MovieCuts.h"
#include "PeakMemory.h"
#include "PlaybackRig.h"
#include "TempFolder.h"
#include "players/media/AudioRenderContext.h"
#include "players/media/MediaException.h"
#include "players/media/MediaModelContextInterface.h"
#include "players/media/MediaModelInterface.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/PlaybackObserver.h"
#include "players/media/PlaybackThread.h"
#include "players/media/SyncLayerFilter.h"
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

// A chunk of the movi list of an AVI file: its FourCC, the file position of
// its header and its payload size.
struct MoviChunk {
    std::string fourCC;
    size_t position;
    size_t size;
};

uint32_t le32At(const std::string& bytes, size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// The chunks of the movi list in file order, then the "idx1" chunk.
std::vector<MoviChunk> moviChunks(const std::string& bytes) {
    std::vector<MoviChunk> chunks;
    const size_t movi = bytes.find("movi");
    if (movi == std::string::npos) return chunks;
    for (size_t at = movi + 4; at + 8 <= bytes.size();) {
        const size_t size = le32At(bytes, at + 4);
        chunks.push_back({bytes.substr(at, 4), at, size});
        if (chunks.back().fourCC == "idx1") break;
        at += 8 + size + (size & 1);
    }
    return chunks;
}

class FrameCounter : public PlaybackObserver {
public:
    void frameShown(double, double, bool) override { ++shown; }
    void frameSkipped() override { ++skipped; }
    // A still picture shown at a move is not one the play loop paced.
    void frameShownStill(bool) override {}
    void reset() {
        shown = 0;
        skipped = 0;
    }
    std::atomic<int> shown{0};
    std::atomic<int> skipped{0};
};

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
// sound; each says why, in words for the user (no class or function names),
// until the next open succeeds.
TEST_F(PlaybackFacadeTest, RefusedMoviesCloseWhatTheyOpenedAndSayWhy) {
    TempFolder folder;
    const std::string whole = playback_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi"));
    const std::string noMovie = folder.write("notes.avi", std::string(5000, 'x'));
    const std::string headerOnly = folder.write("header.avi", whole.substr(0, 300));
    const std::string mp4 = avi_test::mp4ClipBytes("mp4-22k-bframes.mp4");
    ASSERT_FALSE(mp4.empty());
    const std::string cutMp4 = folder.write("cut.mp4", mp4.substr(0, mp4.size() / 2));
    const std::string fragmented = folder.write("fragmented.mp4", avi_test::mp4ClipBytes("mp4-fragmented.mp4"));
    const std::string fragmentedEmpty =
        folder.write("fragmented-empty.mp4", avi_test::mp4ClipBytes("mp4-fragmented-empty.mp4"));
    const struct {
        const char* what;
        std::string path;
        int32_t type;
        const char* reason;  // a part of it
    } cases[] = {
        {"not a movie", noMovie, 0, "it is not an AVI or MP4 file (it starts with \"xxxx"},
        {"sound without picture", avi_test::moviePath("sound-only.avi"), 0, "no video stream"},
        {"a four-character code the decoder does not take", avi_test::moviePath("fourcc-QQQQ.avi"), 0,
         "its video is of kind \"QQQQ\", which this player does not decode"},
        {"cut inside its header", headerOnly, 0, ""},
        {"no such file", folder.path() + "/missing.avi", 0, ""},
        {"an MP4 file cut before its movie box", cutMp4, 2,
         "the file is incomplete: it ends before the description of its pictures and sound"},
        {"a fragmented MP4 file", fragmented, 2, "the file is a fragmented MP4"},
        {"a fragmented MP4 file with an empty movie box", fragmentedEmpty, 2, "the file is a fragmented MP4"},
        {"a kind of file the player has no model for", avi_test::moviePath("fourcc-ZB50.avi"), 7, "no video stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MediaOpenRequest request = requestFor(c.path);
        request.setFileType(c.type);
        EXPECT_FALSE(rig.facade->open(request));
        expectAllClosed(*rig.facade);
        const std::string reason = rig.facade->getOpenFailure();
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(reason.find("::"), std::string::npos) << reason;
        ASSERT_TRUE(open("mp3-44k-stereo.avi"));
        EXPECT_TRUE(rig.facade->hasAudio());
        EXPECT_EQ(rig.facade->getOpenFailure(), "");
        // A refused open closes the movie that was open before.
        EXPECT_FALSE(rig.facade->open(request));
        expectAllClosed(*rig.facade);
        EXPECT_EQ(rig.facade->getOpenFailure(), reason);
    }
}

// A file whose headers give pictures of 4096 x 4096 for a stream of 64 x 48
// costs what the movie costs: nothing is sized from the headers' size (the
// decoder's pictures and the renderer's took 207 MB at open).
TEST_F(PlaybackFacadeTest, AHeaderSizeTheStreamDoesNotHaveCostsNoMemory) {
    TempFolder folder;
    const std::string movie = playback_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi"));
    const std::string path = folder.write("4096.avi", test_support::withHeaderPictureSize(movie, 4096, 4096));
    const long riseKib = test_support::peakRiseKib([&] {
        ASSERT_TRUE(rig.facade->open(requestFor(path)));
        EXPECT_EQ(rig.info.getVideoWidth(), 64);
        EXPECT_EQ(rig.info.getVideoHeight(), 48);
        rig.facade->close();
    });
    if (riseKib < 0) GTEST_SKIP() << "the kernel keeps no resettable peak";
    EXPECT_LT(riseKib, 24 * 1024 * test_support::sanitizerPeakFactor);
}

TEST_F(PlaybackFacadeTest, OpenWithoutViewInformationOrWithAWrongKindAnswersFalse) {
    PlaybackFacade bare;
    EXPECT_FALSE(bare.open(requestFor(avi_test::moviePath("fourcc-ZB50.avi"))));
    EXPECT_EQ(bare.getOpenFailure(), "the player has no window to show it in yet");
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

// A movie that opens although its sound cannot be played plays its picture
// on the system clock to its end; nothing stays open after the close.
TEST_F(PlaybackFacadeTest, SoundItCannotPlayLeavesThePicturePlaying) {
    rig.controlEvents.clear();
    ASSERT_TRUE(open("pcm.avi"));
    EXPECT_FALSE(rig.facade->hasAudio());
    rig.facade->start();
    EXPECT_EQ(rig.controlEvents.waitForAny({viewToControlStop, modelToControlException}), viewToControlStop);
    rig.facade->pause();
    EXPECT_TRUE(rig.facade->close());
    expectAllClosed(*rig.facade);
}

// A file cut short ends like the end of the movie: it plays to the cut, the
// stream ends (no failure reaches the control), the position stands at the
// last picture before the cut, and the movie plays again from the start.
TEST_F(PlaybackFacadeTest, CutFilesPlayToTheCutAndEndAsAtTheirEnd) {
    TempFolder folder;
    struct Cut {
        const char* what;
        const char* movie;
        const char* fourCC;  // the chunk cut into ("" at a chunk boundary)
        int32_t videoChunksLeft;  // whole video chunks before the cut; -1 all
    };
    const Cut cuts[] = {
        {"inside a video chunk, with sound", "mp3-44k-stereo.avi", "00dc", 30},
        {"inside a sound chunk", "mp3-44k-stereo.avi", "01wb", 30},
        {"at a chunk boundary, with sound", "mp3-44k-stereo.avi", "", 30},
        {"inside idx1, with sound", "mp3-44k-stereo.avi", "idx1", -1},
        {"inside a video chunk, without sound", "fourcc-ZB50.avi", "00dc", 15},
        {"at a chunk boundary, without sound", "fourcc-ZB50.avi", "", 15},
        {"inside idx1, without sound", "fourcc-ZB50.avi", "idx1", -1},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        const std::string whole = playback_test::readFile(avi_test::moviePath(c.movie));
        const std::vector<MoviChunk> chunks = moviChunks(whole);
        int32_t videoCount = 0;
        for (const MoviChunk& chunk : chunks) videoCount += chunk.fourCC == "00dc" ? 1 : 0;
        // The first chunk of the kind after the wanted number of video chunks.
        size_t at = 0;
        int32_t seen = 0;
        for (const MoviChunk& chunk : chunks) {
            const bool kind = *c.fourCC == '\0' || chunk.fourCC == c.fourCC;
            if (kind && (c.videoChunksLeft < 0 || seen >= c.videoChunksLeft)) {
                at = *c.fourCC == '\0' ? chunk.position : chunk.position + 8 + chunk.size / 2;
                break;
            }
            seen += chunk.fourCC == "00dc" ? 1 : 0;
        }
        ASSERT_GT(at, 0u);
        const int32_t lastFrame = (c.videoChunksLeft < 0 ? videoCount : c.videoChunksLeft) - 1;
        const std::string path = folder.write(std::string("cut-") + std::to_string(&c - cuts) + ".avi",
                                              whole.substr(0, at));

        rig.controlEvents.clear();
        ASSERT_TRUE(rig.facade->open(requestFor(path)));
        for (int round = 0; round < 2; ++round) {
            rig.facade->start();
            EXPECT_EQ(rig.controlEvents.waitForAny({viewToControlStop, modelToControlException}), viewToControlStop);
            rig.facade->pause();
            MediaModelInterface* model = rig.facade->getMediaModel()->getCurrentModel();
            EXPECT_EQ(model->currentFrame(model->getVideoStream()), lastFrame);
            // The controls answer: back to the start, and it plays again.
            rig.controlEvents.clear();
            rig.facade->play();
            rig.facade->seek(0.0);
            EXPECT_EQ(model->currentFrame(model->getVideoStream()), 0);
        }
        for (const Event& event : rig.controlEvents.events()) EXPECT_NE(event.getId(), modelToControlException);
        EXPECT_TRUE(rig.facade->close());
        expectAllClosed(*rig.facade);
    }
}

// After trick play a movie without sound plays on from where trick play
// stood without dropping the time trick play took: the clock starts again
// with the frame times.
TEST_F(PlaybackFacadeTest, SilentMoviePlaysEveryFrameAfterTrickPlay) {
    ASSERT_TRUE(open("fourcc-ZB50.avi"));
    FrameCounter frames;
    auto* video = dynamic_cast<VideoRenderContext*>(rig.facade->getVideoRenderContext());
    ASSERT_NE(video, nullptr);
    video->setObserver(&frames);
    // Rewinding from the start ends at once; the system clock runs on for
    // the time trick play lasts, here longer than the movie.
    ASSERT_TRUE(rig.facade->trickPlay(PlaybackFacade::rewind));
    rig.facade->start();
    ASSERT_TRUE(rig.controlEvents.waitFor(viewToControlStop));
    for (int i = 0; i < 60000 && rig.facade->getSystemTimeBase().getTime() < 1500.0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rig.facade->pause();

    rig.controlEvents.clear();
    frames.reset();
    rig.facade->play();
    rig.facade->start();
    ASSERT_TRUE(rig.controlEvents.waitFor(viewToControlStop));
    rig.facade->pause();
    video->setObserver(nullptr);
    // 25 frames in a second: a clock 1.5 s ahead would drop them all.
    EXPECT_GE(frames.shown.load(), 20);
    EXPECT_LE(frames.skipped.load(), 5);
}

// A seek while a movie with sound plays: the first sound after it belongs
// to the new position. What the device held of the old position is not
// played: the sound file (what the device played) is the sound from the
// start up to about where the clock stood at the seek, then the sound from
// the new picture's time (inside an MP3 frame) on, in whole sample frames.
TEST_F(PlaybackFacadeTest, AfterASeekTheFirstSoundIsTheNewPositions) {
    TempFolder folder;
    const std::string played = folder.path() + "/played.pcm";
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + played).c_str(), 1);
    auto playedBytes = [&] { return playback_test::readFile(played); };
    auto soundClock = [&] { return rig.facade->getAudioRenderContext()->getTime(); };

    // The whole sound, from the start to the end.
    ASSERT_TRUE(open("mp3-128k-cbr.avi"));
    ASSERT_TRUE(rig.facade->hasAudio());
    rig.facade->start();
    ASSERT_TRUE(rig.controlEvents.waitFor(viewToControlStop));
    rig.facade->pause();
    rig.facade->close();
    const std::string whole = playedBytes();
    std::remove(played.c_str());

    rig.controlEvents.clear();
    ASSERT_TRUE(open("mp3-128k-cbr.avi"));
    rig.facade->start();
    for (int i = 0; i < 60000 && soundClock() < 300.0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rig.facade->pause();
    rig.facade->seek(50.0);
    // The picture sought, where the video layer resumes: 25 a second.
    auto* pictures = dynamic_cast<SyncLayerFilter*>(rig.facade->getMediaModel()->getCurrentModel()->getVideoFilter());
    ASSERT_NE(pictures, nullptr);
    const double shown = pictures->getStartFrame() / 25.0;
    // 16-bit stereo at 44,100 Hz: 176.4 bytes a millisecond.
    const double playedBeforeSeek = soundClock() * 176.4;
    rig.facade->start();
    ASSERT_TRUE(rig.controlEvents.waitFor(viewToControlStop));
    rig.facade->pause();
    rig.facade->close();
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);

    const std::string heard = playedBytes();
    // Whole sample frames only (16-bit stereo): a byte of a frame left in
    // the file when the device dropped what it held would shift everything
    // after it into noise or swap its channels.
    ASSERT_EQ(heard.size() % 4, 0u);
    // The new position's sound to the end of the movie, whole from the
    // sample at the picture's time: the same bytes as the end of the whole
    // sound, with no frame silent while the decoder's bit reservoir fills.
    const size_t rest = whole.size() - 4 * static_cast<size_t>(std::llround(shown * 44100));
    ASSERT_GT(rest, 44100u);
    ASSERT_GT(heard.size(), rest);
    const size_t before = heard.size() - rest;
    ASSERT_LT(before, whole.size() - rest);
    // Before it, the sound from the start up to where the clock stood (the
    // device plays on for the moment the seek takes), not the 56 KB or more
    // the device still held.
    EXPECT_GE(static_cast<double>(before), playedBeforeSeek - 4);
    EXPECT_LT(static_cast<double>(before), playedBeforeSeek + 32768);
    EXPECT_TRUE(heard.compare(0, before, whole, 0, before) == 0);
    EXPECT_TRUE(heard.compare(before, rest, whole, whole.size() - rest, rest) == 0);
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

namespace {

// A media model context whose open throws what it is given: a failure met
// where a movie is read, before anything else of it opens.
class ThrowingMediaModel : public MediaModelContextInterface {
public:
    explicit ThrowingMediaModel(std::function<void()> fail) : fail_(std::move(fail)) {}
    bool open(const MediaOpenRequest&, ObjectPool*) override {
        fail_();
        return false;
    }
    bool close() override { return true; }
    bool play() override { return false; }
    bool trickPlay(int32_t) override { return false; }
    int32_t getMode() override { return 0; }
    MediaModelInterface* getCurrentModel() override { return nullptr; }
    bool seek(double) override { return false; }

private:
    std::function<void()> fail_;
};

// The MP4 file with its video sample entry's type written over.
std::string withVideoSampleEntry(std::string mp4, const std::string& entry) {
    const size_t at = mp4.find("mp4v");
    if (at == std::string::npos) return std::string();
    mp4.replace(at, 4, entry);
    return mp4;
}

}  // namespace

// What the user is told of a refused movie is decided where the failure is
// found, not by how its message is spelt: a refusal says its own words (a
// sample entry "abCD" was taken for a program name by its capitals and
// told "the player could not read it", one of "abcd" named), any other
// failure is the program's, logged and told as one, a failed allocation as
// memory; an MP4 file cut short says so. Each leaves the player closed.
TEST_F(PlaybackFacadeTest, TheReasonToldIsTheOneTheRefusalCarries) {
    TempFolder folder;
    const std::string mp4 = avi_test::mp4ClipBytes("mp4-44k-faststart.mp4");
    ASSERT_FALSE(mp4.empty());
    const size_t movie = mp4.find("moov");
    ASSERT_NE(movie, std::string::npos);
    const struct {
        const char* what;
        std::string path;
        std::function<void()> fail;
        const char* told;
    } cases[] = {
        {"a sample entry with capitals", folder.write("abCD.mp4", withVideoSampleEntry(mp4, "abCD")), nullptr,
         "its video is of kind \"abCD\", which this player does not decode"},
        {"a sample entry in small letters", folder.write("abcd.mp4", withVideoSampleEntry(mp4, "abcd")), nullptr,
         "its video is of kind \"abcd\", which this player does not decode"},
        {"a file cut inside its movie box", folder.write("cut.mp4", mp4.substr(0, movie + 600)), nullptr,
         "the file is incomplete: it is cut short"},
        {"a refusal in words with capitals", "any.avi",
         [] { throw MediaRefusal("its video is of kind \"abCD\", which this player does not decode"); },
         "its video is of kind \"abCD\", which this player does not decode"},
        {"a failure of the program in plain words", "any.avi",
         [] { throw ExecutionException("the list of frames is full"); },
         "the player could not read it (its log says where)"},
        {"a failure of the program naming itself", "any.avi",
         [] { throw ExecutionException("FrameList::add the list is full"); },
         "the player could not read it (its log says where)"},
        {"a buffer that could not be had", "any.avi",
         [] { throw MediaMemoryException("IndexFilter::read cannot allocate 5000000000 bytes"); },
         "there is not enough memory to open it"},
        {"a failure outside the exception family", "any.avi", [] { throw std::runtime_error("vector"); },
         "the player could not read it (its log says where)"},
    };
    MediaModelContextInterface* real = rig.facade->getMediaModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowingMediaModel throwing(c.fail);
        if (c.fail) rig.facade->addObjectPointer("mediaModel", &throwing);
        MediaOpenRequest request = requestFor(c.path);
        request.setFileType(c.fail ? 0 : 2);
        EXPECT_FALSE(rig.facade->open(request));
        EXPECT_EQ(rig.facade->getOpenFailure(), c.told);
        expectAllClosed(*rig.facade);
        rig.facade->addObjectPointer("mediaModel", real);
    }
}
