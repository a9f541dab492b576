/*
 * Collects log text in memory so that a test can ask afterwards what was logged. One object plays
 * both the environment and its logger context, and errors land in the same list as plain messages.
 */
#ifndef ZEMB_TESTS_HTTP_RECORDINGLOG_H
#define ZEMB_TESTS_HTTP_RECORDINGLOG_H

#include <mutex>
#include <string>
#include <vector>

#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"

// Keeps every log line, from any thread, behind an environment that is the
// process-wide one while it lives.
class RecordingLog : public EnvironmentInterface, public LoggerContextInterface {
public:
    RecordingLog() { setInstance(this); }
    LoggerContextInterface* getLoggerContext() override { return this; }

    void enableFileLogging() override {}
    void clearLog() override {}
    void reopenLog() override {}
    void logError(const std::string& error, const std::string&, int) override { log(error); }
    void log(const std::string& message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(message);
    }
    void setApplicationName(const std::string&) override {}

    // Returns a copy made under the lock, so other threads can go on logging while the caller
    // reads it.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Whether any line holds the text.
    bool mentions(const std::string& text) {
        // Searches the copy from lines(); locking mutex_ here as well would deadlock, as it is not
        // recursive.
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

#endif
