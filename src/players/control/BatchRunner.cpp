/*
 * Loads a batch file into a node tree and runs its BatchOpenFileList commands on a separate
 * thread. run() starts that thread or, while a run is active, asks it to stop and begin again;
 * execute() repeats runBatch() until no restart is pending. Each round loads the file anew, links
 * its references and refuses cycles before a command runs. flagLock_ guards running_ and
 * restartPending_, threadLock_ the thread's start and join, and the commands see a stop through
 * stopRequest_.
 */
#include "players/control/BatchRunner.h"

#include <exception>
#include <fstream>
#include <set>

#include "framework/EventSupport.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/control/BatchEventList.h"
#include "players/control/BatchOpenFileList.h"

namespace {

bool canOpen(const std::string& fileName) {
    std::ifstream in(fileName);
    return in.is_open();
}

// Links each list's "eventList" reference to the command of that name in
// the same file.
void resolveEventLists(GraphNodePattern* root, GraphNodePattern* node) {
    if (auto* list = dynamic_cast<BatchOpenFileList*>(node)) {
        const std::string name = list->getEventListReference();
        if (!name.empty()) {
            // The root is compared separately, so its own name can be referenced too. A missing
            // target and one that is no BatchCommand both end as null below and stop the load.
            GraphNodePattern* target = root->getName() == name ? root : root->findGraphNode(name);
            auto* command = dynamic_cast<BatchCommand*>(target);
            if (command == nullptr) {
                throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                             "BatchRunner: the eventList of " + list->getName() +
                                                 " names no command of the batch file: " + name);
            }
            list->addObjectPointer("eventList", command);
        }
    }
    for (GraphNodePattern* child : node->getGraphNodes()) resolveEventLists(root, child);
}

// A command must never run itself, directly or through others: that would
// recurse without end.
void refuseCycles(BatchCommand* command, std::set<BatchCommand*>& running, std::set<BatchCommand*>& checked) {
    // `running` holds the chain of commands that leads here, `checked` those already walked
    // without finding a cycle. If list A runs event list B and B holds A, the chain is A, B, and
    // inserting A again fails.
    if (command == nullptr || checked.count(command) != 0) return;
    if (!running.insert(command).second) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "BatchRunner: the batch command " + command->getName() + " runs itself");
    }
    if (auto* list = dynamic_cast<BatchOpenFileList*>(command)) {
        refuseCycles(list->getEventList(), running, checked);
    } else if (dynamic_cast<BatchEventList*>(command) != nullptr) {
        for (GraphNodePattern* child : command->getGraphNodes()) {
            refuseCycles(dynamic_cast<BatchCommand*>(child), running, checked);
        }
    }
    running.erase(command);
    checked.insert(command);
}

// Starts a chain at each node of the tree, because a node that is no command, such as a plain
// GraphNode, ends its own chain at once.
void refuseCycles(GraphNodePattern* node, std::set<BatchCommand*>& checked) {
    std::set<BatchCommand*> running;
    refuseCycles(dynamic_cast<BatchCommand*>(node), running, checked);
    for (GraphNodePattern* child : node->getGraphNodes()) refuseCycles(child, checked);
}

}  // namespace

GraphNodePattern* BatchRunner::DocumentFactory::create(const std::string& className) {
    return className == "GraphNode" ? new GraphNode() : nullptr;
}

BatchRunner::BatchRunner()
    : loader_({&documentFactory_, &eventFactory_}), fileName_("fileName", "VALUE NOT SET") {
    setClassType("BatchRunner");
    addAttribute(&fileName_);
}

BatchRunner::~BatchRunner() { stop(); }

void BatchRunner::setContext(StateName* stateName) { stateName_.store(stateName); }

void BatchRunner::run() {
    {
        std::lock_guard<std::mutex> guard(flagLock_);
        // An active run gets no second thread: it is told to stop, and the same thread goes round
        // again. Several calls before that lead to one restart.
        if (running_) {
            stopRequest_.store(true);
            restartPending_ = true;
            return;
        }
        running_ = true;
        stopRequest_.store(false);
    }
    int result = 0;
    {
        std::lock_guard<std::mutex> guard(threadLock_);
        result = callThread_.start(this, nullptr);
    }
    // Without this reset running_ would stay true with no thread behind it, and later calls would
    // only request a restart that never comes.
    if (result != 0) {
        std::lock_guard<std::mutex> guard(flagLock_);
        running_ = false;
        writeProcessLog("BatchRunner::run could not start the batch thread (error " + std::to_string(result) + ")");
    }
}

void BatchRunner::stop() {
    {
        std::lock_guard<std::mutex> guard(flagLock_);
        // A restart left pending would make execute() clear the stop request and begin another
        // round.
        restartPending_ = false;
        stopRequest_.store(true);
    }
    // flagLock_ is released by now: execute() takes it before it ends, so joining while holding it
    // would deadlock.
    std::lock_guard<std::mutex> guard(threadLock_);
    callThread_.join();
}

bool BatchRunner::isRunning() {
    std::lock_guard<std::mutex> guard(flagLock_);
    return running_;
}

void BatchRunner::execute(void* argument) {
    (void)argument;
    for (;;) {
        try {
            runBatch();
        } catch (const ZembException& e) {
            writeProcessLog("BatchRunner::execute the batch run ended by an exception: " + e.getMessage());
        } catch (const std::exception& e) {
            writeProcessLog(std::string("BatchRunner::execute the batch run ended by an exception: ") + e.what());
        } catch (...) {
            writeProcessLog("BatchRunner::execute the batch run ended by an unknown exception");
        }
        // The restart test and the reset of running_ share one lock, so a concurrent run() is
        // either seen here or finds running_ false and starts a new thread.
        std::lock_guard<std::mutex> guard(flagLock_);
        if (!restartPending_) {
            running_ = false;
            return;
        }
        restartPending_ = false;
        stopRequest_.store(false);
    }
}

void BatchRunner::runBatch() {
    // `root` keeps the loaded nodes alive for the whole run. Loading comes before the event source
    // is tested, so an exception from a bad file is logged even without one.
    std::unique_ptr<GraphNodePattern> root = load(findBatchFile());
    EventSupport* events = playEventSupport_.load();
    if (!root || events == nullptr) return;
    StateName* stateName = stateName_.load();
    for (GraphNodePattern* child : root->getGraphNodes()) {
        if (stopRequest_.load()) return;
        auto* list = dynamic_cast<BatchOpenFileList*>(child);
        // Only direct children of exactly this class start by themselves; other commands run when
        // a list refers to them.
        if (list == nullptr || list->getClassType() != "BatchOpenFileList") continue;
        list->setStopRequest(&stopRequest_);
        list->execute(events, stateName);
    }
}

std::string BatchRunner::findBatchFile() {
    const std::string fileName = getFileName();
    if (canOpen(fileName)) return fileName;
    size_t separator = fileName.rfind('/');
    if (separator == std::string::npos) separator = fileName.rfind('\\');
    // "batch/run.xml" falls back to "run.xml" in the working directory. A name without a
    // separator, or with only a leading one, is returned as it is.
    if (separator == std::string::npos || separator == 0) return fileName;
    const std::string local = fileName.substr(separator + 1);
    if (!canOpen(local)) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::fileNotFound,
                                     "BatchRunner::execute() File Not Found: " + local);
    }
    setFileName(local);
    return local;
}

std::unique_ptr<GraphNodePattern> BatchRunner::load(const std::string& fileName) {
    std::unique_ptr<GraphNodePattern> root(loader_.loadFile(fileName));
    if (!root) return root;
    // References are linked first, because refuseCycles() follows getEventList(), which would
    // otherwise still be null.
    resolveEventLists(root.get(), root.get());
    std::set<BatchCommand*> checked;
    refuseCycles(root.get(), checked);
    return root;
}

void BatchRunner::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "playEventSupport") {
        auto* source = dynamic_cast<EventSupport*>(object);
        if (object != nullptr && source == nullptr) {
            throw ConfigurationException(ExceptionType::errorWarning, ConfigurationException::addObjectPointerError,
                                         getClassType() + " BatchRunner::addObjectPointer Unhandled object: " +
                                             linkName);
        }
        playEventSupport_.store(source);
        return;
    }
    throw ConfigurationException(ExceptionType::errorWarning, ConfigurationException::addObjectPointerError,
                                 getClassType() + " BatchRunner::addObjectPointer Unhandled object: " + linkName);
}
