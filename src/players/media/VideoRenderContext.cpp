#include "players/media/VideoRenderContext.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "framework/Event.h"
#include "framework/EventSupport.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/PlayLoopTiming.h"
#include "players/media/PlaybackObserver.h"
#include "players/media/SoundPlayedOutInterface.h"
#include "players/media/TimeBaseInterface.h"
#include "players/media/VideoDecoderContextInterface.h"
#include "players/media/VideoDecoderInterface.h"
#include "players/media/VideoRenderInterface.h"

namespace {

// The renderers answer decodeNext with the decoder's own answers.
static_assert(VideoRenderInterface::pictureDecoded == VideoDecoderInterface::pictureDecoded &&
                  VideoRenderInterface::nothingToShow == VideoDecoderInterface::nothingToShow &&
                  VideoRenderInterface::endOfStream == VideoDecoderInterface::noInput,
              "a renderer passes the decoder's answer on as its own");

const char* const bestAvailable = "bestAvailable";
const char* const doubleBufferedYUV = "doubleBufferedYUVVideoRender";
const char* const singleBufferedYUV = "singleBufferedYUVVideoRender";
const char* const singleBufferedRGB = "singleBufferedRGBVideoRender";

}  // namespace

VideoRenderContext::VideoRenderContext() : render_("render", bestAvailable) {
    setClassType("VideoRenderContext");
    addAttribute(&render_);
    playThread_.setData(this, "renderContext");
}

VideoRenderContext::~VideoRenderContext() {
    playThread_.stop();
    close();
}

void VideoRenderContext::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "controlEventSupport") {
        auto* events = dynamic_cast<EventSupport*>(object);
        if (object != nullptr && events == nullptr) {
            throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                         getName() + " ::addObjectPointer() :" + getClassType() +
                                             " controlEventSupport is not an event source: " + object->getName());
        }
        eventSupport_ = events;
        return;
    }
    VideoRenderInterface** slot = nullptr;
    if (linkName == doubleBufferedYUV) slot = &doubleBufferedYUVRender_;
    if (linkName == singleBufferedYUV) slot = &singleBufferedYUVRender_;
    if (linkName == singleBufferedRGB) slot = &singleBufferedRGBRender_;
    if (slot == nullptr) {
        throw ZembException(getName() + " ::addObjectPointer() :" + getClassType() + " Unhandled object: " + linkName);
    }
    auto* render = dynamic_cast<VideoRenderInterface*>(object);
    if (object != nullptr && render == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getName() + " ::addObjectPointer() :" + getClassType() + " " + linkName +
                                         " is not a video renderer: " + object->getName());
    }
    *slot = render;
}

bool VideoRenderContext::tryRender(VideoRenderInterface* render, VideoFormat* format, const std::string& usedLine) {
    if (render == nullptr || !render->open(format)) return false;
    active_.store(render);
    writeProcessLog(usedLine);
    return true;
}

bool VideoRenderContext::open(VideoFormat* format) {
    // A renderer still open from an earlier movie would keep its connection
    // and port.
    close();
    pictureOnShow_.store(false);
    const std::string choice = render_.getValue();
    if (choice == bestAvailable) {
        tryRender(doubleBufferedYUVRender_, format, "Using Double-Buffered YUV Render") ||
            tryRender(singleBufferedYUVRender_, format, "Using Single-Buffered YUV Render") ||
            tryRender(singleBufferedRGBRender_, format, "Using Single-Buffered RGB Render");
    } else if (choice == doubleBufferedYUV) {
        if (!tryRender(doubleBufferedYUVRender_, format, "Using Double-Buffered YUV VideoRender")) {
            writeProcessLog("Could not force Double-Buffered YUV VideoRender");
        }
    } else if (choice == singleBufferedYUV) {
        if (!tryRender(singleBufferedYUVRender_, format, "Using Single-Buffered YUV VideoRender")) {
            writeProcessLog("Could not force Single-Buffered YUV VideoRender");
        }
    } else if (choice == singleBufferedRGB) {
        if (!tryRender(singleBufferedRGBRender_, format, "Using Single-Buffered RGB VideoRender")) {
            writeProcessLog("Could not force Single-Buffered RGB VideoRender");
        }
    }
    VideoRenderInterface* render = active_.load();
    if (render == nullptr) {
        writeProcessLog("Video Render could not be opened");
        return false;
    }
    if (videoDecoder_ != nullptr) render->setDecoder(videoDecoder_);
    forgetPlayPosition();
    playThread_.setThreadFunc(&VideoRenderContext::playThread);
    playThread_.setData(render, "videoRender");
    playThread_.setData(eventSupport_, "eventSupport");
    return true;
}

bool VideoRenderContext::close() {
    VideoRenderInterface* render = active_.load();
    if (render == nullptr) return false;
    stopPlayThread();
    forgetPlayPosition();
    active_.store(nullptr);
    playThread_.setData(nullptr, "videoRender");
    render->close();
    return true;
}

bool VideoRenderContext::redraw() {
    VideoRenderInterface* render = active_.load();
    return render != nullptr && render->redraw();
}

bool VideoRenderContext::startPlayThread() {
    if (active_.load() == nullptr || playThread_.isRunning()) return false;
    stopWithTheSound_.store(false);
    {
        std::lock_guard<std::mutex> guard(loopLock_);
        loopRunning_ = true;
    }
    if (playThread_.start() == 0) return true;
    markLoopEnded();
    return false;
}

bool VideoRenderContext::stopPlayThread() {
    // A run that stopped itself from within its end of stream report is
    // still in that report: waited for all the same, so nothing it may
    // still use is closed under it.
    if (active_.load() == nullptr || (!playThread_.isRunning() && !playThread_.hasThread())) return false;
    playThread_.stop();
    return true;
}

namespace {
// The context whose play loop runs on this thread, if any.
thread_local const VideoRenderContext* playLoopOfThisThread = nullptr;
}  // namespace

bool VideoRenderContext::stopPlayThreadWithTheSound() {
    if (active_.load() == nullptr) return false;
    {
        // The loop's own mark, not the thread's: a thread just started may
        // run before its starter has marked it running.
        std::lock_guard<std::mutex> guard(loopLock_);
        if (!loopRunning_) return stopPlayThread();
    }
    // From the play thread itself (its end report) nothing can be waited for.
    if (playLoopOfThisThread == this) return stopPlayThread();
    stopWithTheSound_.store(true);
    playThread_.wake();
    {
        std::unique_lock<std::mutex> guard(loopLock_);
        loopEnded_.wait_for(guard, std::chrono::milliseconds(longestStopWithTheSoundMilliseconds),
                            [this] { return !loopRunning_; });
    }
    playThread_.stop();
    stopWithTheSound_.store(false);
    return true;
}

void VideoRenderContext::markLoopEnded() {
    {
        std::lock_guard<std::mutex> guard(loopLock_);
        loopRunning_ = false;
    }
    loopEnded_.notify_all();
}

void VideoRenderContext::setVisible(bool visible) {
    if (VideoRenderInterface* render = active_.load()) render->setVisible(visible);
}

// The frame is taken from the stream: play resumes with the one after it.
bool VideoRenderContext::showCurrentFrame() {
    VideoRenderInterface* render = active_.load();
    if (render == nullptr || render->getDecoder() == nullptr) return false;
    forgetPlayPosition();
    int32_t state = render->decodeNext();
    // At the start of a cut movie the pictures before its time 0 only lead
    // to the first one, which is the one that stands.
    while (state != VideoRenderInterface::endOfStream && render->frameTime() < beforeStartMilliseconds) {
        state = render->decodeNext();
    }
    render->show();
    if (state == VideoRenderInterface::pictureDecoded) pictureOnShow_.store(true);
    PlaybackObserver* observer = observer_.load();
    if (observer != nullptr && state != VideoRenderInterface::endOfStream) {
        observer->frameShownStill(state == VideoRenderInterface::pictureDecoded);
    }
    return true;
}

void VideoRenderContext::setFullScreen(bool fullScreen) {
    if (VideoRenderInterface* render = active_.load()) render->setFullScreen(fullScreen);
}

void VideoRenderContext::setDecoder(VideoDecoderContextInterface* decoder) {
    if (VideoRenderInterface* render = active_.load()) render->setDecoder(decoder);
    videoDecoder_ = decoder;
    forgetPlayPosition();
    playThread_.setData(decoder, "videoDecoder");
}

void VideoRenderContext::setAspectRatio(int32_t x, int32_t y) {
    if (VideoRenderInterface* render = active_.load()) render->setAspectRatio(x, y);
}

void VideoRenderContext::setTimeBase(TimeBaseInterface* timeBase) {
    timeBase_ = timeBase;
    playThread_.setData(timeBase, "timeBase");
}

void* VideoRenderContext::playThread(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    auto* context = static_cast<VideoRenderContext*>(thread->getData("renderContext"));
    if (context != nullptr) context->runPlayLoop(*thread);
    return nullptr;
}

void VideoRenderContext::runPlayLoop(Thread& thread) {
    playLoopOfThisThread = this;
    // However the loop ends, a stop with the sound waiting for it goes on.
    struct LoopEnd {
        VideoRenderContext& context;
        ~LoopEnd() {
            playLoopOfThisThread = nullptr;
            context.markLoopEnded();
        }
    } loopEnd{*this};
    auto* render = static_cast<VideoRenderInterface*>(thread.getData("videoRender"));
    auto* decoder = static_cast<VideoDecoderContextInterface*>(thread.getData("videoDecoder"));
    auto* clock = static_cast<TimeBaseInterface*>(thread.getData("timeBase"));
    auto* events = static_cast<EventSupport*>(thread.getData("eventSupport"));
    if (render == nullptr || decoder == nullptr || clock == nullptr) return;
    const std::string failure = "Exception occurred in the VideoRenderContext play thread: ";
    try {
        double lastTime = lastTimeKept_.load();
        if (!playPictures(thread, *render, *decoder, *clock, events, lastTime)) return;
        lastTimeKept_.store(lastTime);
    } catch (const ZembException& e) {
        reportFailure(events, e.toText(), failure + e.getMessage());
    } catch (const std::exception& e) {
        const ExecutionException wrapped(failure + e.what());
        reportFailure(events, wrapped.toText(), wrapped.getMessage());
    } catch (...) {
        const ExecutionException wrapped(failure + "unknown exception");
        reportFailure(events, wrapped.toText(), wrapped.getMessage());
    }
}

// Answers false after the end of the stream was reported: the thread must
// then touch nothing more, since the control may already have stopped,
// closed or started playback again from within that delivery. `lastTime`,
// the time of the last frame whose turn came, is where the run before left
// it (0 after a new position) and where this run leaves it.
bool VideoRenderContext::playPictures(Thread& thread, VideoRenderInterface& render,
                                      VideoDecoderContextInterface& decoder, TimeBaseInterface& clock,
                                      EventSupport* events, double& lastTime) {
    // A picture decoded before a pause and not shown comes at its time.
    render.redrawShown();
    render.setVisible(true);
    PlayLoopTiming timing;
    PlaybackObserver* observer = observer_.load();
    int64_t skip = 0;
    // Started with the run's first frame.
    bool clockStarted = false;
    // A stop with the sound under way: the time the clock comes to rest at.
    bool stoppingWithTheSound = false;
    double restingTime = -1.0;
    // The frame the run before decoded and left unshown: this run's first.
    int32_t kept = keptDecode_.exchange(noFrameKept);
    while (!thread.isStopRequested()) {
        if (stopWithTheSound_.load()) {
            if (!clockStarted) break;
            if (!stoppingWithTheSound) {
                restingTime = pauseWithTheSound(clock);
                stoppingWithTheSound = true;
            }
            // A clock that tells no resting moment stands at once.
            if (restingTime < 0.0) return true;
        }
        // A skip stops at the end of the stream, which the next decode then
        // reports.
        for (; skip > 0 && !thread.isStopRequested(); --skip) {
            if (decoder.skip() == VideoDecoderInterface::noInput) break;
            if (observer != nullptr) observer->frameSkipped();
        }
        skip = 0;
        const int32_t state = kept != noFrameKept ? kept : render.decodeNext();
        kept = noFrameKept;
        if (state == VideoRenderInterface::endOfStream) {
            return !endOfPictures(thread, render, decoder, clock, events, clockStarted, stoppingWithTheSound, lastTime);
        }
        // A movie that starts after a key picture (an edit list that cuts
        // its start) decodes the pictures before its time 0 only to reach
        // the first one: none of them is shown, and none counts as late.
        if (render.frameTime() < beforeStartMilliseconds) continue;
        if (!clockStarted) {
            if (stopWithTheSound_.load() || !startClock(thread, render, clock)) {
                if (!leavePictureOnStop(render, state)) keptDecode_.store(state);
                return true;
            }
            awaitClockMoving(thread, clock);
            clockStarted = true;
        }
        const double frameTime = render.frameTime();
        // Due once the sound has come to rest (the next picture after a gap
        // in the pictures' times may be): it waits for the resume. Kept here,
        // before the wait toward it: the clock stops short of it, and that
        // wait would hold the pause's answer up to a picture time, or across
        // the whole gap.
        if (stoppingWithTheSound && !(frameTime < restingTime)) {
            keptDecode_.store(state);
            return true;
        }
        const PlayLoopTiming::Step step = timing.next(frameTime, clock.getTime());
        if (step.sleepMilliseconds > 0) wait(thread, step.sleepMilliseconds);
        // A stop with the sound that cut the wait short: the picture still
        // comes at its time where the sound played out reaches it, and
        // waits for the resume where it does not. A clock that tells no
        // resting moment shows it at once, the still of the pause.
        if (stopWithTheSound_.load() && !stoppingWithTheSound) {
            restingTime = pauseWithTheSound(clock);
            stoppingWithTheSound = true;
        }
        if (stoppingWithTheSound && restingTime >= 0.0) {
            if (!(frameTime < restingTime)) {
                keptDecode_.store(state);
                return true;
            }
            awaitPictureTime(thread, clock, frameTime);
        }
        if (thread.isStopRequested() && !heldPictureShownOnStop_.load()) {
            keptDecode_.store(state);
            return true;
        }
        lastTime = frameTime;
        skip = keepLatePictures_.load() ? 0 : step.skip;
        if (state == VideoRenderInterface::pictureDecoded) {
            render.show();
            pictureOnShow_.store(true);
        }
        if (observer != nullptr) {
            observer->frameShown(frameTime, clock.getTime(), state == VideoRenderInterface::pictureDecoded);
        }
    }
    // Stopped before this run decoded anything: the frame the run before
    // left stays for the next.
    if (kept != noFrameKept) {
        keptDecode_.store(kept);
    } else {
        leavePictureOnStop(render, VideoRenderInterface::nothingToShow);
    }
    return true;
}

// The last picture stands for its time and for the sound after it; then the
// end is reported (answers true). A pause meanwhile keeps the rest for the
// resume, which meets the end again with its clock not started: it starts
// it here, and plays what is left.
bool VideoRenderContext::endOfPictures(Thread& thread, VideoRenderInterface& render,
                                       VideoDecoderContextInterface& decoder, TimeBaseInterface& clock,
                                       EventSupport* events, bool clockStarted, bool stoppingWithTheSound,
                                       double lastTime) {
    // Paused at the very end: the end is reported after the resume.
    if (stopWithTheSound_.load()) return false;
    if (!clockStarted && !startClock(thread, render, clock)) return false;
    holdLastPicture(thread, decoder, clock, lastTime);
    awaitSoundPlayedOut(thread, clock);
    if (stopWithTheSound_.load()) {
        if (!stoppingWithTheSound) pauseWithTheSound(clock);
        return false;
    }
    if (thread.isStopRequested()) return false;
    if (events != nullptr) events->fireEvent(Event(stopEventId, ""));
    return true;
}

double VideoRenderContext::pauseWithTheSound(TimeBaseInterface& clock) {
    clock.pause();
    auto* sound = dynamic_cast<SoundPlayedOutInterface*>(&clock);
    return sound != nullptr ? sound->restingTime() : -1.0;
}

void VideoRenderContext::awaitPictureTime(Thread& thread, TimeBaseInterface& clock, double frameTime) {
    // Bounded by the stop's own wait, which stops the thread after it.
    for (double now = clock.getTime(); now < frameTime && !thread.isStopRequested(); now = clock.getTime()) {
        wait(thread, std::max<int64_t>(static_cast<int64_t>(frameTime - now), 1));
    }
}

// A pause that comes before any picture of the movie went on show (the
// run's first picture waits for the window or the sound, or was not yet
// decoded) leaves that first picture in the window: it is due at once,
// so it is where play stands, and the paused player would otherwise show
// black, in every mode it is switched to, until play goes on. Where a
// picture already stands, the one decoded comes at its time after the
// resume. Trick play's key pictures never go on show at a stop. Answers
// whether it put a picture up.
bool VideoRenderContext::leavePictureOnStop(VideoRenderInterface& render, int32_t decoded) {
    if (pictureOnShow_.load() || !heldPictureShownOnStop_.load()) return false;
    if (decoded != VideoRenderInterface::pictureDecoded) {
        showCurrentFrame();
        return true;
    }
    render.show();
    pictureOnShow_.store(true);
    if (PlaybackObserver* observer = observer_.load()) observer->frameShownStill(true);
    return true;
}

// The clock starts once the run's first picture is decoded and the window
// shows what is put into it: a first open pays for setting up the decoder,
// the renderer and the window the view maps only as play begins, and a
// clock that ran meanwhile would have the first pictures dropped as late
// or put where nobody sees them. A window that no window on the screen
// holds is not waited for: it shows nothing soon, and every start of play
// would cost the whole wait. Answers false when a stop (with the sound or
// not) came first. (The first picture then waits for the clock to move.)
bool VideoRenderContext::startClock(Thread& thread, VideoRenderInterface& render, TimeBaseInterface& clock) {
    for (int64_t waited = 0; render.isWindowAboutToShow() && waited < longestWindowWaitMilliseconds;
         waited += windowPollMilliseconds) {
        wait(thread, windowPollMilliseconds);
        if (thread.isStopRequested() || stopWithTheSound_.load()) return false;
    }
    if (thread.isStopRequested() || stopWithTheSound_.load()) return false;
    clock.start();
    return true;
}

// A sound clock stands at its start until the device plays the run's first
// sound: a sound server sets up its stream for 20-60 ms after a restart or
// a resume, and a new stream on a sink with rewinds for over half a second.
// The first picture, due at once, waits for that, or it is seen before its
// sound; a device that never plays holds it back only so long, and a stop
// ends the wait (the picture still goes on show).
void VideoRenderContext::awaitClockMoving(Thread& thread, TimeBaseInterface& clock) {
    const double started = clock.getTime();
    for (int64_t waited = 0; clock.getTime() <= started && waited < longestSoundWaitMilliseconds &&
                             !thread.isStopRequested();
         ++waited) {
        wait(thread, 1);
    }
}

// The last picture stands for its duration, as every picture before it
// stood until the next one's time; a clock that stands meanwhile does not
// keep it longer. The user's pause ends the wait: the rest is the resume's.
void VideoRenderContext::holdLastPicture(Thread& thread, VideoDecoderContextInterface& decoder,
                                         TimeBaseInterface& clock, double lastTime) {
    const double duration = std::min(decoder.frameDuration(), longestHoldMilliseconds);
    if (!(duration > 0.0)) return;
    const double left = std::min(lastTime + duration - clock.getTime(), duration);
    if (left >= 1.0) wait(thread, static_cast<int64_t>(left), WaitEnd::stopOrPause);
}

// The end of the pictures stops playback, which stops the sound: a movie
// whose sound goes on after its last picture (by the sound's own length, or
// by more than the writer keeps in the device) would lose its end. The last
// picture stands until the sound has been heard; a stop ends the wait, and
// so does the user's pause (the resume plays the rest).
void VideoRenderContext::awaitSoundPlayedOut(Thread& thread, TimeBaseInterface& clock) {
    auto* sound = dynamic_cast<SoundPlayedOutInterface*>(&clock);
    if (sound == nullptr) return;
    for (int64_t waited = 0;
         waited < longestSoundEndMilliseconds && !thread.isStopRequested() && !stopWithTheSound_.load();
         waited += soundEndPollMilliseconds) {
        // Read as the pictures read it: a device that stopped playing is
        // noticed there.
        clock.getTime();
        if (sound->isSoundPlayedOut()) return;
        wait(thread, soundEndPollMilliseconds);
    }
}

void VideoRenderContext::reportFailure(EventSupport* events, const std::string& text, const std::string& message) {
    writeProcessLog(message);
    try {
        if (events != nullptr) events->fireEvent(Event(exceptionEventId, text));
    } catch (...) {
        writeProcessLog("VideoRenderContext: the failure could not be reported to the control");
    }
}

void VideoRenderContext::forgetPlayPosition() {
    keptDecode_.store(noFrameKept);
    lastTimeKept_.store(0.0);
}

void VideoRenderContext::wait(Thread& thread, int64_t milliseconds, WaitEnd end) {
    const bool pauseEnds = end == WaitEnd::stopOrPause;
    // One wake-up a picture; a stop cuts the wait short, and so does the
    // user's pause, which wakes the thread.
    if (!sleeper_ && !pauseEnds) {
        thread.sleepUnlessStopped(milliseconds);
        return;
    }
    if (!sleeper_) {
        // A wake that is no pause (one the pause before left, which no
        // sleep took) does not cut it short.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (int64_t left = milliseconds; left > 0 && !stopWithTheSound_.load();
             left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count()) {
            if (!thread.sleepUnlessStopped(left)) return;
        }
        return;
    }
    while (milliseconds > 0 && !thread.isStopRequested() && !(pauseEnds && stopWithTheSound_.load())) {
        const int slice = static_cast<int>(std::min<int64_t>(milliseconds, sleepSliceMilliseconds));
        sleeper_(slice);
        milliseconds -= slice;
    }
}
