#ifndef ZEMB_PLAYERS_MEDIA_VIDEORENDERCONTEXT_H
#define ZEMB_PLAYERS_MEDIA_VIDEORENDERCONTEXT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "framework/NameValueElement.h"
#include "players/media/VideoRenderContextInterface.h"
#include "tools/Thread.h"

class EventSupport;
class PlaybackObserver;
class VideoRenderInterface;

// Chooses the video renderer of a movie and owns the video play thread.
//
// The renderers are linked as "doubleBufferedYUVVideoRender",
// "singleBufferedYUVVideoRender" and "singleBufferedRGBVideoRender" (not
// owned); the attribute "render" picks them: "bestAvailable" (the default)
// tries them in that order, a link name tries only that one.
//
// The play thread decodes each picture into the renderer, holds it until
// the clock reaches its time or, when it comes late, shows it at once and
// drops the pictures that fell into the delay (PlayLoopTiming). It starts
// the clock of each run itself, once the run's first picture is decoded
// and the renderer's window shows it: where the view is about to map the
// window (it hides it while stopped and maps it as play begins), at most
// 2 s are waited for that; where no window on the screen holds it (inside
// a hidden window, such as the normal window in compact mode; a hidden
// player; no window at all), play starts at once. At the
// end of the stream the last picture stands for its frame's duration (as
// the decoder tells it); then the thread fires VIEW_TO_CONTROL_STOP on the
// event source linked as "controlEventSupport" and ends; a failure ends it
// with a log line and MODEL_TO_CONTROL_EXCEPTION on the same source, the
// picture standing.
//
// No lock of its own: the facade's thread calls everything but the play
// thread's body, also while that runs; the renderers guard their puts.
class VideoRenderContext : public VideoRenderContextInterface {
public:
    static constexpr int32_t stopEventId = 1000010;       // VIEW_TO_CONTROL_STOP
    static constexpr int32_t exceptionEventId = 1000108;  // MODEL_TO_CONTROL_EXCEPTION
    // The longest single wait handed to a test's sleeper, so a stop request
    // is seen soon whatever a picture's time says.
    static constexpr int sleepSliceMilliseconds = 20;

    using Sleeper = std::function<void(int milliseconds)>;

    VideoRenderContext();
    // Stops the play thread and closes the active renderer.
    ~VideoRenderContext() override;

    // The three renderer links and "controlEventSupport"; any other name
    // throws ZembException.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    bool open(VideoFormat* format) override;
    bool close() override;
    bool redraw() override;
    // True when the thread was started.
    bool startPlayThread() override;
    // True when a running thread was stopped. From the play thread itself
    // (a stop delivered synchronously from its end-of-stream event) it only
    // raises the stop request: the thread ends when the delivery returns,
    // and a stop from elsewhere meanwhile waits for that return.
    bool stopPlayThread() override;
    // The play thread pauses the clock itself and shows the pictures due
    // before the clock comes to rest (a sound clock's restingTime); the
    // first one due at or after that moment, decoded, stays for the resume,
    // which starts with it. After the last picture (the sound playing on,
    // or the picture standing for its time) the thread stops at once and
    // the resume plays the rest before the end is reported. Where the clock
    // tells no resting moment, a picture the thread was waiting for when
    // the pause came is shown at once, as the still of the pause.
    // Waits for the thread to end, at most `longestStopWithTheSound`
    // milliseconds (the sound a busy machine's device holds, and more),
    // then stops it as stopPlayThread does.
    bool stopPlayThreadWithTheSound() override;
    static constexpr int64_t longestStopWithTheSoundMilliseconds = 1000;
    void setVisible(bool visible) override;
    // Decodes and shows one picture while the play thread is stopped.
    bool showCurrentFrame() override;
    void setFullScreen(bool fullScreen) override;
    void setDecoder(VideoDecoderContextInterface* decoder) override;
    void setAspectRatio(int32_t x, int32_t y) override;
    void setTimeBase(TimeBaseInterface* timeBase) override;
    void setShowHeldPictureOnStop(bool show) override { heldPictureShownOnStop_.store(show); }
    void forgetPlayPosition() override;

    // How the play thread waits (a sleep that a stop cuts short, unless a
    // test says).
    void setSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
    // Told of every frame the play thread shows or drops, and of the frame
    // showCurrentFrame shows (not owned; null for none). Set it while the
    // play thread is stopped.
    void setObserver(PlaybackObserver* observer) { observer_.store(observer); }
    // Whether the play thread shows every picture however late it comes,
    // instead of dropping those whose time has passed: for tests that
    // count the pictures shown against the movie's, on a loaded machine.
    void setKeepLatePictures(bool keep) { keepLatePictures_.store(keep); }
    void setRender(const std::string& render) { render_.setValue(render); }
    std::string getRender() { return render_.getValue(); }
    VideoRenderInterface* getActive() const { return active_.load(); }
    bool isPlayThreadRunning() const { return playThread_.isRunning(); }
    // Whether a stop with the sound is under way.
    bool isStoppingWithTheSound() const { return stopWithTheSound_.load(); }

    // The body of the play thread (the Thread is the argument).
    static void* playThread(void* argument);

private:
    void runPlayLoop(Thread& thread);
    // Pictures timed this far before the movie's start are not shown (the
    // times are in milliseconds, reckoned from whole time scale units).
    static constexpr double beforeStartMilliseconds = -0.5;
    bool playPictures(Thread& thread, VideoRenderInterface& render, VideoDecoderContextInterface& decoder,
                      TimeBaseInterface& clock, EventSupport* events, double& lastTime);
    bool endOfPictures(Thread& thread, VideoRenderInterface& render, VideoDecoderContextInterface& decoder,
                       TimeBaseInterface& clock, EventSupport* events, bool clockStarted, bool stoppingWithTheSound,
                       double lastTime);
    // How long the first picture of a run waits for the view to show the
    // window, and how often it looks.
    static constexpr int64_t longestWindowWaitMilliseconds = 2000;
    static constexpr int64_t windowPollMilliseconds = 5;
    // The most the last picture stands: a file may claim any duration.
    static constexpr double longestHoldMilliseconds = 60000.0;
    bool startClock(Thread& thread, VideoRenderInterface& render, TimeBaseInterface& clock);
    // The most the first picture of a run waits for the clock to move.
    static constexpr int64_t longestSoundWaitMilliseconds = 1500;
    void awaitClockMoving(Thread& thread, TimeBaseInterface& clock);
    void holdLastPicture(Thread& thread, VideoDecoderContextInterface& decoder, TimeBaseInterface& clock,
                         double lastTime);
    // How often the last picture looks whether the sound after it has been
    // heard, and the most it waits for that (a file may hold any amount).
    static constexpr int64_t soundEndPollMilliseconds = 10;
    static constexpr int64_t longestSoundEndMilliseconds = 60000;
    void awaitSoundPlayedOut(Thread& thread, TimeBaseInterface& clock);
    bool leavePictureOnStop(VideoRenderInterface& render, int32_t decoded);
    // A stop with the sound asked for: pauses the clock and answers the
    // time it comes to rest at (below 0: at once, where that is unknown).
    static double pauseWithTheSound(TimeBaseInterface& clock);
    // Waits until the clock reaches `frameTime` (the sound it plays out
    // gets there), or a stop comes.
    void awaitPictureTime(Thread& thread, TimeBaseInterface& clock, double frameTime);
    void markLoopEnded();
    void reportFailure(EventSupport* events, const std::string& text, const std::string& message);
    bool tryRender(VideoRenderInterface* render, VideoFormat* format, const std::string& usedLine);
    enum class WaitEnd { stop, stopOrPause };
    void wait(Thread& thread, int64_t milliseconds, WaitEnd end = WaitEnd::stop);

    VideoRenderInterface* doubleBufferedYUVRender_ = nullptr;
    VideoRenderInterface* singleBufferedYUVRender_ = nullptr;
    VideoRenderInterface* singleBufferedRGBRender_ = nullptr;
    std::atomic<VideoRenderInterface*> active_{nullptr};
    TimeBaseInterface* timeBase_ = nullptr;
    EventSupport* eventSupport_ = nullptr;
    VideoDecoderContextInterface* videoDecoder_ = nullptr;
    StringNameValueElement render_;
    Sleeper sleeper_;
    std::atomic<bool> heldPictureShownOnStop_{true};
    // Whether a picture of the movie open stands in the window.
    std::atomic<bool> pictureOnShow_{false};
    std::atomic<PlaybackObserver*> observer_{nullptr};
    std::atomic<bool> keepLatePictures_{false};
    // The user's pause: the play thread stops where the sound stops.
    std::atomic<bool> stopWithTheSound_{false};
    // What a run leaves the next where the movie keeps its position (a
    // pause and its resume): the answer of the decode of a frame it did not
    // show (noFrameKept for none), which the renderer still holds, and the
    // time of the last frame whose turn came. Forgotten where the movie is
    // decoded elsewhere or repositioned.
    static constexpr int32_t noFrameKept = -1;
    std::atomic<int32_t> keptDecode_{noFrameKept};
    std::atomic<double> lastTimeKept_{0.0};
    // Whether the play loop runs (its end is waited for by a stop with the
    // sound, which does not ask the thread to stop).
    std::mutex loopLock_;
    std::condition_variable loopEnded_;
    bool loopRunning_ = false;
    Thread playThread_;
};

#endif
