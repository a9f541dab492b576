/*
 * Keeps the one logging context of the process behind an atomic pointer and passes each logging
 * call to the strategy in use. instanceLock orders creation and destruction of the context, while
 * the context's own mutex_ orders the calls made on it. The application name is stored here as
 * well as in the strategy, because a toggle replaces the strategy and the new one has to be told
 * the name again.
 */
#include "framework/LoggerContext.h"

#include <atomic>
#include <mutex>

#include "framework/Logger.h"
#include "framework/NullLogger.h"
#include "tools/ZembLock.h"

namespace {

std::mutex instanceLock;
std::atomic<LoggerContext*> instance{nullptr};

}  // namespace

LoggerContext* LoggerContext::getInstance() {
    std::lock_guard<std::mutex> guard(instanceLock);
    if (instance.load() == nullptr) instance.store(new LoggerContext());
    return instance.load();
}

// The delete runs with instanceLock held, so a getInstance on another thread waits until the old
// context is gone before it makes a fresh one. With no context the exchange yields null and the
// delete does nothing.
void LoggerContext::destroyInstance() {
    std::lock_guard<std::mutex> guard(instanceLock);
    // Forgotten first, so nobody new finds it while it writes out its log.
    LoggerContext* context = instance.exchange(nullptr);
    delete context;
}

// Reads the pointer without instanceLock, so it does not wait while destroyInstance is deleting;
// from the exchange on it returns null.
LoggerContext* LoggerContext::getExistingInstance() { return instance.load(); }

LoggerContext::LoggerContext() : strategy_(new NullLogger()) {}

LoggerContext::~LoggerContext() {
    ZembLock lock(&mutex_);
    delete strategy_;
    strategy_ = nullptr;
}

void LoggerContext::enableFileLogging() {
    ZembLock lock(&mutex_);
    // Read before the delete, since the name comes from the strategy about to go. The text must
    // match the NullLogger's name exactly, or the toggle picks the wrong side.
    const bool wasOff = strategy_->getName() == "Null Logger";
    delete strategy_;
    if (wasOff) {
        strategy_ = new Logger();
    } else {
        strategy_ = new NullLogger();
    }
    strategy_->setApplicationName(applicationName_);
}

void LoggerContext::clearLog() {
    ZembLock lock(&mutex_);
    strategy_->clearLog();
}

void LoggerContext::reopenLog() {
    ZembLock lock(&mutex_);
    strategy_->reopenLog();
}

void LoggerContext::logError(const std::string& error, const std::string& file, int line) {
    ZembLock lock(&mutex_);
    strategy_->logError(error, file, line);
}

void LoggerContext::log(const std::string& message) {
    ZembLock lock(&mutex_);
    strategy_->log(message);
}

void LoggerContext::setApplicationName(const std::string& name) {
    ZembLock lock(&mutex_);
    applicationName_ = name;
    strategy_->setApplicationName(name);
}

std::string LoggerContext::getApplicationName() {
    ZembLock lock(&mutex_);
    return applicationName_;
}

std::string LoggerContext::getStrategyName() {
    ZembLock lock(&mutex_);
    return strategy_->getName();
}
