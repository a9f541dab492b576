#ifndef ZEMB_MP4_MPEG4SYNCLAYERTHREADEDFILTER_H
#define ZEMB_MP4_MPEG4SYNCLAYERTHREADEDFILTER_H

#include <atomic>
#include <string>

#include "mp4/Mpeg4SyncLayerFilter.h"
#include "players/media/ReadRequest.h"
#include "tools/CallThread.h"
#include "tools/Runner.h"

// The MP4 sync layer with a worker thread that keeps the next unit ready:
// the first read starts the worker with the caller's request (its type and
// requested size hold for the whole run), and each read takes the unit the
// worker prepared, upon which the worker reads the next one. The hand-over
// is a few flags polled every millisecond (every 10 while the first unit is
// awaited). At the end of the track the worker ends and reads answer 0.
//
// `reset` stops the worker and gives back a unit that nobody took; the next
// read starts a new worker at the position the track reader then has.
// Because the worker reads ahead, the layer's position describes the unit
// after the one the caller took last. A failure of the worker's reading
// ends the worker; the caller's next read throws it.
class Mpeg4SyncLayerThreadedFilter : public Runner, public Mpeg4SyncLayerFilter {
public:
    static constexpr int pollMilliseconds = 1;
    static constexpr int startPollMilliseconds = 10;

    Mpeg4SyncLayerThreadedFilter();
    ~Mpeg4SyncLayerThreadedFilter() override;

    void read(ReadRequest& request) override;
    void reset() override;
    // The worker's body.
    void execute(void* argument) override;

    bool isWorkerRunning() const { return !idle_.load(std::memory_order_acquire); }

private:
    void startWorker();
    void stopWorker();
    void prefetch();
    // False when a stop was requested before the unit was taken.
    bool waitUntilConsumed();

    std::atomic<bool> idle_{true};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> consumed_{false};
    std::atomic<bool> unitReady_{false};
    bool firstRead_ = true;
    // Written by the worker while no unit is ready, read by the caller
    // between seeing a unit ready and marking it consumed.
    ReadRequest prefetch_;
    std::string workerError_;
    CallThread worker_;
};

#endif
