#ifndef ZEMB_TESTS_RECORDINGENVIRONMENT_H
#define ZEMB_TESTS_RECORDINGENVIRONMENT_H

#include <string>
#include <vector>

#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"

// A logger that keeps every message, behind an environment that makes itself
// the process-wide one for the lifetime of a test.
class RecordingLogger : public LoggerContextInterface {
public:
    void enableFileLogging() override {}
    void clearLog() override {}
    void reopenLog() override {}
    void logError(const std::string& error, const std::string&, int) override { messages.push_back(error); }
    void log(const std::string& message) override { messages.push_back(message); }
    void setApplicationName(const std::string&) override {}
    std::vector<std::string> messages;
};

class RecordingEnvironment : public EnvironmentInterface {
public:
    RecordingEnvironment() { setInstance(this); }
    LoggerContextInterface* getLoggerContext() override { return &logger; }
    RecordingLogger logger;
};

#endif
