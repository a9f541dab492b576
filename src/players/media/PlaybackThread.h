#ifndef ZEMB_PLAYERS_MEDIA_PLAYBACKTHREAD_H
#define ZEMB_PLAYERS_MEDIA_PLAYBACKTHREAD_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "players/media/PlaybackThreadInterface.h"
#include "tools/Thread.h"

class EventSupport;
class MicrosecondClock;

// The position thread. Started, it starts the video play thread, which
// starts the clock with its first picture (or the clock itself when there
// is no play thread to start), and reads the current model's position 50 ms later and then as
// often as needed to see each change of the whole second within 50 ms
// (PositionPollPace, from the position and the playback clock: in normal
// play about once a second, every 50 ms while the position lags its clock
// after a stall and in trick play); whenever the
// whole second differs from the one reported last it fires
// CONTROL_TO_VIEW_CURRENT_TIME with the seconds as a decimal on the view's
// event source (link "viewEventSupport"). Paused, it stops the video play
// thread, pauses the clock (with sound that stops the sound writer) and
// then stops itself, each joined. The user's pause stops the play thread
// where the sound stops: the clock is paused first (the sound writer
// writes no more), and the pictures due before the sound its device still
// holds has been heard come at their times.
//
// No lock on the model: its position is read while the play thread
// advances it (the sync layers keep it in an atomic).
class PlaybackThread : public PlaybackThreadInterface {
public:
    static constexpr int32_t currentTimeEventId = 1000046;  // CONTROL_TO_VIEW_CURRENT_TIME
    static constexpr int pollMilliseconds = 50;
    static constexpr int32_t trickPlayMode = 2;  // MediaModelContextInterface::getMode

    using Sleeper = std::function<void(int milliseconds)>;

    PlaybackThread();
    // Stops the thread; the clock and the play thread are the facade's.
    ~PlaybackThread() override;

    // "viewEventSupport" (an EventSupport); any other name throws
    // ZembException.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    void setup(MediaModelContextInterface* mediaModel, VideoRenderContextInterface* videoRender,
               TimeBaseInterface* timeBase) override;
    // Starts the thread unless it runs.
    void start() override;
    void pause() override;
    // As pause, the play thread stopped where the sound stops.
    void pauseWithTheSound() override;
    // Shows the picture at the position reached and reports its second.
    void reportPosition() override;

    bool isRunning() const { return thread_.isRunning(); }
    EventSupport* getEventSupport() const { return eventSupport_; }

    // The body of the thread (the Thread is the argument).
    static void* run(void* argument);

    // Tests: the clock the waits are planned on and what waits (each wait
    // is handed over whole; a stop request is seen after it).
    void setClockSource(MicrosecondClock& clock) { clock_ = &clock; }
    void setSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }

private:
    void stopAll(bool withTheSound);
    void poll(Thread& thread);
    // The current model's position in seconds; -1 without a model.
    static double currentSeconds(MediaModelContextInterface* mediaModel);
    // Those seconds whole, as reported; -1 without a model.
    static int64_t wholeSecond(double seconds);
    void wait(Thread& thread, int milliseconds);
    void firePosition(EventSupport* events, int64_t second);

    MediaModelContextInterface* mediaModel_ = nullptr;
    VideoRenderContextInterface* videoRender_ = nullptr;
    TimeBaseInterface* timeBase_ = nullptr;
    EventSupport* eventSupport_ = nullptr;
    // A pause that comes while the thread is still starting must not be
    // overtaken by the thread's own start of the clock and the play thread:
    // both happen under this lock, and a raised `pausing_` skips them.
    std::mutex startLock_;
    bool pausing_ = false;
    MicrosecondClock* clock_;
    Sleeper sleeper_;
    Thread thread_;
};

#endif
