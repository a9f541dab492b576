/*
 * Runs a thread that starts playback and fires an event with the playing position each time its
 * whole second changes. The objects it works on are attached to the thread as named data; the
 * static body fetches itself from there and hands over to the polling loop, which fetches the
 * rest. Start and pause come from the caller's thread and meet the loop at one lock and one flag.
 * `setup` must come before `start`, since it installs the thread's body.
 */
#include "players/media/PlaybackThread.h"

#include <cmath>

#include "framework/Event.h"
#include "framework/EventSupport.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/MediaModelContextInterface.h"
#include "players/media/MediaModelInterface.h"
#include "players/media/MicrosecondClock.h"
#include "players/media/PositionPollPace.h"
#include "players/media/TimeBaseInterface.h"
#include "players/media/VideoRenderContextInterface.h"

PlaybackThread::PlaybackThread() : clock_(&MicrosecondClock::monotonic()) {
    setClassType("PlaybackThread");
    // The body is a static function that receives only the Thread, so this entry is its one way
    // back to the object.
    thread_.setData(this, "playbackThread");
}

PlaybackThread::~PlaybackThread() { thread_.stop(); }

void PlaybackThread::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName != "viewEventSupport") {
        throw ZembException("PlaybackThread::addObjectPointer() :" + getClassType() + " Unhandled object: " + linkName);
    }
    auto* events = dynamic_cast<EventSupport*>(object);
    // A null object is accepted and unlinks the view, after which no position is fired; only an
    // object of the wrong kind throws.
    if (object != nullptr && events == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "PlaybackThread::addObjectPointer() :" + getClassType() +
                                         " viewEventSupport is not an event source: " + object->getName());
    }
    eventSupport_ = events;
    // The entry is set here and again in `setup`, so the link and the setup may come in either
    // order. The loop fetches it once as it begins, so a link changed during a run counts from the
    // next start.
    thread_.setData(eventSupport_, "eventSupport");
}

void PlaybackThread::setup(MediaModelContextInterface* mediaModel, VideoRenderContextInterface* videoRender,
                           TimeBaseInterface* timeBase) {
    mediaModel_ = mediaModel;
    videoRender_ = videoRender;
    timeBase_ = timeBase;
    if (videoRender_ != nullptr) videoRender_->setTimeBase(timeBase_);
    thread_.setData(mediaModel_, "mediaModel");
    thread_.setData(videoRender_, "videoRender");
    thread_.setData(timeBase_, "timeBase");
    thread_.setData(eventSupport_, "eventSupport");
    thread_.setThreadFunc(&PlaybackThread::run);
}

void PlaybackThread::start() {
    if (thread_.isRunning()) return;
    {
        std::lock_guard<std::mutex> guard(startLock_);
        // Cleared before the thread exists: were the flag still up from the last pause, the new
        // loop would return at once without starting anything.
        pausing_ = false;
    }
    if (thread_.start() != 0) writeProcessLog("PlaybackThread: the position thread could not be started");
}

void PlaybackThread::pause() { stopAll(false); }

void PlaybackThread::pauseWithTheSound() { stopAll(true); }

void PlaybackThread::stopAll(bool withTheSound) {
    if (!thread_.isRunning()) return;
    {
        std::lock_guard<std::mutex> guard(startLock_);
        pausing_ = true;
        // The play thread first: it starts the clock itself, and once it
        // has ended nothing starts the clock again after this pause. With
        // sound the clock's pause then stops the writer (where the play
        // thread stops with the sound, it has paused the clock itself).
        if (videoRender_ != nullptr) {
            if (withTheSound) {
                videoRender_->stopPlayThreadWithTheSound();
            } else {
                videoRender_->stopPlayThread();
            }
        }
        if (timeBase_ != nullptr) timeBase_->pause();
    }
    // Joined only after the lock is released. The loop takes the same lock as it begins, so
    // waiting for it with the lock held could block both threads for good.
    thread_.stop();
}

// Runs on the caller's thread and keeps no record of what it fired, so the loop may report the
// same second again after the next start.
void PlaybackThread::reportPosition() {
    if (videoRender_ != nullptr) videoRender_->showCurrentFrame();
    if (mediaModel_ == nullptr) return;
    const int64_t second = wholeSecond(currentSeconds(mediaModel_));
    if (second >= 0) firePosition(eventSupport_, second);
}

void* PlaybackThread::run(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    auto* self = static_cast<PlaybackThread*>(thread->getData("playbackThread"));
    if (self == nullptr) return nullptr;
    // Nothing may leave a thread body: a failure ends the reports, logged.
    try {
        self->poll(*thread);
    } catch (const ZembException& e) {
        writeProcessLog("Exception occurred in the PlaybackThread: " + e.getMessage());
    } catch (const std::exception& e) {
        writeProcessLog(std::string("Exception occurred in the PlaybackThread: ") + e.what());
    } catch (...) {
        writeProcessLog("Exception occurred in the PlaybackThread: unknown exception");
    }
    return nullptr;
}

void PlaybackThread::poll(Thread& thread) {
    auto* mediaModel = static_cast<MediaModelContextInterface*>(thread.getData("mediaModel"));
    auto* videoRender = static_cast<VideoRenderContextInterface*>(thread.getData("videoRender"));
    auto* timeBase = static_cast<TimeBaseInterface*>(thread.getData("timeBase"));
    auto* events = static_cast<EventSupport*>(thread.getData("eventSupport"));
    {
        std::lock_guard<std::mutex> guard(startLock_);
        // The pause got the lock first and has already stopped the play thread and the clock;
        // starting them now would leave them running after it.
        if (pausing_) return;
        // The play thread starts the clock with its first picture; without
        // one the clock starts here.
        const bool pictures = videoRender != nullptr && videoRender->startPlayThread();
        if (!pictures && timeBase != nullptr) timeBase->start();
    }
    // No position gives -1 past the check below, so the first reading is reported whatever its
    // second, 0 included.
    int64_t last = -1;
    PositionPollPace pace;
    int waitMilliseconds = pollMilliseconds;
    while (!thread.isStopRequested()) {
        wait(thread, waitMilliseconds);
        // Back to the short wait before the checks below, so a turn that finds no model is
        // followed by another look 50 ms later.
        waitMilliseconds = pollMilliseconds;
        if (mediaModel == nullptr || thread.isStopRequested()) continue;
        const double seconds = currentSeconds(mediaModel);
        if (seconds < 0.0) continue;
        const int64_t now = clock_->nowMicroseconds();
        // Without a playback clock the monotonic one stands in for it.
        const double clockSeconds = timeBase != nullptr ? timeBase->getTime() / 1000.0 : static_cast<double>(now) / 1e6;
        // With a position of 3.20 s, a clock at 3.16 s, a largest lead of 0.04 s and a step of
        // 0.04 s, second 4 can come no earlier than clock time 3.92; the next reading is planned
        // for 3.96, a wait of about 800 ms.
        waitMilliseconds = pace.next(now, clockSeconds, seconds);
        // Trick play steps from key frame to key frame at a pace of its own.
        if (mediaModel->getMode() == trickPlayMode) waitMilliseconds = pollMilliseconds;
        const int64_t second = wholeSecond(seconds);
        // Any difference counts, a step back too. A jump from second 12 to 17 fires 17 alone, not
        // the seconds between.
        if (second == last) continue;
        firePosition(events, second);
        last = second;
    }
}

void PlaybackThread::wait(Thread& thread, int milliseconds) {
    // A pause cuts the wait short.
    if (sleeper_) {
        sleeper_(milliseconds);
    } else {
        thread.sleepUnlessStopped(milliseconds);
    }
}

double PlaybackThread::currentSeconds(MediaModelContextInterface* mediaModel) {
    MediaModelInterface* model = mediaModel->getCurrentModel();
    if (model == nullptr) return -1.0;
    const double seconds = model->timeSeconds(model->getVideoStream());
    // A position that is no number or lies before the start reads as 0.
    if (std::isnan(seconds) || seconds < 0.0) return 0.0;
    return seconds;
}

int64_t PlaybackThread::wholeSecond(double seconds) {
    if (seconds < 0.0) return -1;
    // Keeps the conversion below defined for huge or infinite values by capping them at the
    // largest 32-bit number; 12.97 simply gives 12.
    if (seconds >= 2147483647.0) return 2147483647;
    return static_cast<int64_t>(std::trunc(seconds));
}

void PlaybackThread::firePosition(EventSupport* events, int64_t second) {
    if (events != nullptr) events->fireEvent(Event(currentTimeEventId, std::to_string(second)));
}
