#ifndef ZEMB_PLAYERS_CONTROL_BATCHRUNNER_H
#define ZEMB_PLAYERS_CONTROL_BATCHRUNNER_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "framework/GraphNode.h"
#include "framework/GraphNodeFactory.h"
#include "framework/NameValueElement.h"
#include "framework/RestrictedGraphFactory.h"
#include "players/control/EventFactory.h"
#include "tools/CallThread.h"
#include "tools/Runner.h"

class EventSupport;
class StateName;

// Runs a batch file (attribute "fileName") on a thread of its own: the
// commands fire player events on the event source linked as
// "playEventSupport", so that the control reacts as to the view's commands.
//
// A batch file comes from outside the program. It is read by a restricted
// loader that makes only the batch commands (and a plain "GraphNode" as a
// root to hold them) and takes every value literally; a list's "eventList"
// reference is resolved among the commands of the same file. A file that
// names an unknown message, refers to a command it does not hold or lets a
// command run itself is refused when it is loaded, before anything fires.
// Each run loads the file again, runs the top-level BatchOpenFileList
// children of its root in order and then deletes what it loaded.
//
// A run can be stopped: `stop` raises the stop request, which the commands
// honour between and inside commands (a sleep or a wait for the end of a
// movie ends at once), and waits for the run to end; the destructor does the
// same. `run` never blocks its caller: while a run is in progress it stops
// that run and the next one starts as soon as it has ended. An exception in
// a run is caught, logged and ends the run.
class BatchRunner : public Runner, public GraphNode {
public:
    BatchRunner();
    ~BatchRunner() override;

    // The state name whose current text the commands read (not owned).
    virtual void setContext(StateName* stateName);
    virtual void run();
    void stop();
    bool isRunning();
    bool isStopRequested() const { return stopRequest_.load(); }

    // The batch body on the call thread; the argument is not used.
    void execute(void* argument) override;
    // "playEventSupport" (not owned).
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    std::string getFileName() { return fileName_.getValue(); }
    void setFileName(const std::string& fileName) { fileName_.setValue(fileName); }
    EventSupport* getPlayEventSupport() const { return playEventSupport_.load(); }
    StateName* getStateName() const { return stateName_.load(); }

private:
    // Makes the root that holds a batch file's commands.
    class DocumentFactory : public GraphNodeFactory {
    public:
        GraphNodePattern* create(const std::string& className) override;
    };

    // One run: load the batch file and run its open-file lists.
    void runBatch();
    // The file name to load: the configured one or, when that cannot be
    // opened, its last path component in the working folder.
    std::string findBatchFile();
    std::unique_ptr<GraphNodePattern> load(const std::string& fileName);

    std::mutex flagLock_;  // running_ and restartPending_
    bool running_ = false;
    bool restartPending_ = false;
    std::atomic<bool> stopRequest_{false};
    std::mutex threadLock_;  // one owner of the call thread at a time
    CallThread callThread_;
    std::atomic<EventSupport*> playEventSupport_{nullptr};
    EventFactory eventFactory_;
    DocumentFactory documentFactory_;
    RestrictedGraphFactory loader_;
    StringNameValueElement fileName_;
    std::atomic<StateName*> stateName_{nullptr};
};

#endif
