#ifndef ZEMB_FRAMEWORK_LOGGERSTRATEGY_H
#define ZEMB_FRAMEWORK_LOGGERSTRATEGY_H

#include <string>

#include "framework/Strategy.h"

// How the logging context disposes of messages: the NullLogger drops them,
// the Logger writes them to a file.
class LoggerStrategy : public Strategy {
public:
    LoggerStrategy() = default;
    explicit LoggerStrategy(const std::string& name) : name_(name) {}
    ~LoggerStrategy() override = default;

    virtual std::string getName() { return name_; }
    virtual void log(const std::string& message) = 0;
    virtual void logError(const std::string& error, const std::string& file, int line) = 0;
    virtual void clearLog() = 0;
    virtual void reopenLog() = 0;
    virtual std::string getApplicationName() { return applicationName_; }
    virtual void setApplicationName(const std::string& name) { applicationName_ = name; }

private:
    std::string name_;
    std::string applicationName_;
};

#endif
