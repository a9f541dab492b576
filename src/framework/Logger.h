#ifndef ZEMB_FRAMEWORK_LOGGER_H
#define ZEMB_FRAMEWORK_LOGGER_H

#include <cstdio>
#include <deque>
#include <string>

#include "framework/LoggerStrategy.h"
#include "tools/Mutex.h"
#include "tools/Runner.h"

class CallThread;

// File logging. Callers only queue their message under the lock; one writer
// thread, started by the first message that finds it idle, writes the
// queue newest first into applicationName + ".log" in the working folder.
// Each entry is the ctime text of the moment of writing (which ends with a
// line break), a tab, the message and a line break.
class Logger : public Runner, public LoggerStrategy {
public:
    Logger();
    // Writes "Clearing the log" and every pending message, waits for the
    // writer and closes the file.
    ~Logger() override;

    void log(const std::string& message) override;
    void logError(const std::string& error, const std::string& file, int line) override;
    // Writes the clearing entry, then every pending message.
    void clearLog() override;
    // Empties the file; messages still pending are kept and written into it.
    void reopenLog() override;
    // Closes the file and opens (creates or empties) the one of the new name.
    void setApplicationName(const std::string& name) override;

    // The writer run.
    void execute(void* argument) override;

    // Whether the log file is open (it is not when it could not be made).
    bool isFileOpen();
    // Whether a writer run is under way.
    bool isWriterRunning();

private:
    void queueLocked(const std::string& message);
    void clearLocked();
    void openFileLocked();
    void closeFileLocked();
    void writeEntryLocked(const std::string& message);

    std::deque<std::string> pending_;
    bool writerRunning_ = false;
    std::FILE* file_ = nullptr;
    Mutex mutex_;
    CallThread* writer_;
};

#endif
