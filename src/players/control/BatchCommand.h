#ifndef ZEMB_PLAYERS_CONTROL_BATCHCOMMAND_H
#define ZEMB_PLAYERS_CONTROL_BATCHCOMMAND_H

#include <atomic>

#include "framework/GraphNode.h"

class EventSupport;
class StateName;

// The base of the batch commands. `execute` receives the event source on
// which the batch fires and the control's state name. A command honours the
// stop request of its run: it does nothing once the request is raised, and a
// command that waits ends its wait at once.
class BatchCommand : public GraphNode {
public:
    virtual void execute(EventSupport* events, StateName* stateName) {
        (void)events;
        (void)stateName;
    }

    // The run's stop request (not owned); null never stops.
    void setStopRequest(const std::atomic<bool>* stopRequest) { stopRequest_ = stopRequest; }
    bool isStopRequested() const { return stopRequest_ != nullptr && stopRequest_->load(); }

protected:
    // Runs another command under this command's stop request.
    void runCommand(BatchCommand* command, EventSupport* events, StateName* stateName);
    // Sleeps in short steps; false when the stop request ended the sleep.
    bool pause(int milliseconds);

private:
    const std::atomic<bool>* stopRequest_ = nullptr;
};

#endif
