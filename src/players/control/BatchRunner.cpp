#include "players/control/BatchRunner.h"

#include <exception>

#include "framework/EventSupport.h"
#include "framework/ZembException.h"
#include "players/control/ControlLog.h"

BatchRunner::BatchRunner() : fileName_("fileName", "VALUE NOT SET") {
    setClassType("BatchRunner");
    addAttribute(&fileName_);
}

BatchRunner::~BatchRunner() { stop(); }

void BatchRunner::setContext(StateName* stateName) { stateName_.store(stateName); }

void BatchRunner::run() {
    {
        std::lock_guard<std::mutex> guard(flagLock_);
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
    if (result != 0) {
        std::lock_guard<std::mutex> guard(flagLock_);
        running_ = false;
        controlLog("BatchRunner::run could not start the batch thread (error " + std::to_string(result) + ")");
    }
}

void BatchRunner::stop() {
    {
        std::lock_guard<std::mutex> guard(flagLock_);
        restartPending_ = false;
        stopRequest_.store(true);
    }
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
            controlLog("BatchRunner::execute the batch run ended by an exception: " + e.getMessage());
        } catch (const std::exception& e) {
            controlLog(std::string("BatchRunner::execute the batch run ended by an exception: ") + e.what());
        } catch (...) {
            controlLog("BatchRunner::execute the batch run ended by an unknown exception");
        }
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
    throw ExecutionException("BatchRunner::execute batch files cannot be loaded in this build");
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
