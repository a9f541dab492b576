#ifndef ZEMB_MP4_MPEG4SYNCLAYERTHREADEDFILTER_H
#define ZEMB_MP4_MPEG4SYNCLAYERTHREADEDFILTER_H

#include <condition_variable>
#include <mutex>
#include <string>

#include "mp4/Mpeg4SyncLayerFilter.h"
#include "players/media/ReadRequest.h"
#include "tools/CallThread.h"
#include "tools/Runner.h"

// The MP4 sync layer with a worker thread that keeps the next unit ready:
// the first read starts the worker with the caller's request (its type and
// requested size hold for the whole run), and each read takes the unit the
// worker prepared, upon which the worker reads the next one. At the end of
// the track the worker ends and reads answer 0.
//
// The hand-over is a condition, not a poll: the worker sleeps while its
// unit waits to be taken, and the reader while it waits for a unit, so a
// paused movie's sound layer does not wake at all (polled every
// millisecond, it kept a core's tenth busy through a whole pause).
//
// `reset` stops the worker and gives back a unit that nobody took; the next
// read starts a new worker at the position the track reader then has.
// Because the worker reads ahead, the layer's position describes the unit
// after the one the caller took last. A failure of the worker's reading
// ends the worker; the caller's next read throws it.
class Mpeg4SyncLayerThreadedFilter : public Runner, public Mpeg4SyncLayerFilter {
public:
    Mpeg4SyncLayerThreadedFilter();
    ~Mpeg4SyncLayerThreadedFilter() override;

    void read(ReadRequest& request) override;
    void reset() override;
    // The worker's body.
    void execute(void* argument) override;

    bool isWorkerRunning();

private:
    void startWorker(const ReadRequest& request);
    void stopWorker();
    void prefetch();
    // Hands the unit read over and waits until it is taken; false when a
    // stop came first.
    bool handOver(const ReadRequest& unit);
    // Gives back the unit nobody took (the worker has ended).
    void dropUnit();

    // Guards everything below it; the worker and the reader wait on
    // `changed_` for each other.
    std::mutex lock_;
    std::condition_variable changed_;
    bool workerRunning_ = false;
    bool stopRequested_ = false;
    bool unitReady_ = false;
    // The request of the run (the caller's first), then the unit ready.
    ReadRequest prefetch_;
    std::string workerError_;
    // The reader's side alone.
    bool firstRead_ = true;
    CallThread worker_;
};

#endif
