#ifndef ZEMB_FRAMEWORK_LOGGERCONTEXT_H
#define ZEMB_FRAMEWORK_LOGGERCONTEXT_H

#include <string>

#include "framework/LoggerContextInterface.h"
#include "framework/Strategy.h"
#include "tools/Mutex.h"

class LoggerStrategy;

// The process-wide logging service. It holds one strategy: the NullLogger
// (logging off, the start) or a Logger (logging on). Every forwarded call
// and the switch between strategies hold the context's lock, so a call on
// another thread never reaches a strategy that is being destroyed.
class LoggerContext : public StrategyContext, public LoggerContextInterface {
public:
    // The one context, made with a NullLogger on the first call. Reached
    // through the environment.
    static LoggerContext* getInstance();
    // Deletes the context, so that a Logger writes out its queue and closes
    // its file; a later getInstance makes a fresh one.
    static void destroyInstance();
    // The context if one exists, never making one.
    static LoggerContext* getExistingInstance();

    LoggerContext();
    ~LoggerContext() override;
    LoggerContext(const LoggerContext&) = delete;
    LoggerContext& operator=(const LoggerContext&) = delete;

    // Toggles between the NullLogger and a new Logger, which creates or
    // empties its file at once.
    void enableFileLogging() override;
    void clearLog() override;
    void reopenLog() override;
    void logError(const std::string& error, const std::string& file, int line) override;
    void log(const std::string& message) override;
    void setApplicationName(const std::string& name) override;

    std::string getApplicationName();
    // "Null Logger" or "Logger".
    std::string getStrategyName();

private:
    Mutex mutex_;
    LoggerStrategy* strategy_;
    std::string applicationName_;
};

#endif
