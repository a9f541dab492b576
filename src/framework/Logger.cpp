#include "framework/Logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "tools/CallThread.h"
#include "tools/ZembLock.h"

Logger::Logger() : LoggerStrategy("Logger"), writer_(new CallThread(this, nullptr)) {}

Logger::~Logger() {
    clearLog();
    // The queue is empty now, so a writer run still going ends at its next look.
    delete writer_;
    ZembLock lock(&mutex_);
    closeFileLocked();
}

void Logger::log(const std::string& message) {
    ZembLock lock(&mutex_);
    queueLocked(message);
}

void Logger::logError(const std::string& error, const std::string& file, int line) {
    ZembLock lock(&mutex_);
    queueLocked("The error " + error + " occurred in the file " + file + " at line " + std::to_string(line));
}

void Logger::queueLocked(const std::string& message) {
    pending_.push_back(message);
    if (writerRunning_) return;
    writerRunning_ = true;
    if (writer_->start() != 0) {
        // No thread to be had: write the queue here rather than lose it.
        writerRunning_ = false;
        while (!pending_.empty()) {
            std::string next = std::move(pending_.back());
            pending_.pop_back();
            writeEntryLocked(next);
        }
    }
}

void Logger::execute(void*) {
    for (;;) {
        ZembLock lock(&mutex_);
        // Tested and cleared under the lock, so no message is left behind
        // by a writer that is about to end.
        if (pending_.empty()) {
            writerRunning_ = false;
            return;
        }
        std::string message = std::move(pending_.back());
        pending_.pop_back();
        if (message == "text Node" || message == "#comment Node") continue;
        writeEntryLocked(message);
    }
}

void Logger::clearLog() {
    ZembLock lock(&mutex_);
    clearLocked();
}

void Logger::clearLocked() {
    writeEntryLocked("Clearing the log");
    while (!pending_.empty()) {
        std::string message = std::move(pending_.back());
        pending_.pop_back();
        writeEntryLocked(message);
    }
}

void Logger::reopenLog() {
    ZembLock lock(&mutex_);
    closeFileLocked();
    openFileLocked();
    if (!pending_.empty() && !writerRunning_) {
        // Hand the kept messages to a writer run as a new message would.
        std::string newest = std::move(pending_.back());
        pending_.pop_back();
        queueLocked(newest);
    }
}

void Logger::setApplicationName(const std::string& name) {
    ZembLock lock(&mutex_);
    closeFileLocked();
    LoggerStrategy::setApplicationName(name);
    openFileLocked();
}

bool Logger::isFileOpen() {
    ZembLock lock(&mutex_);
    return file_ != nullptr;
}

bool Logger::isWriterRunning() {
    ZembLock lock(&mutex_);
    return writerRunning_;
}

void Logger::openFileLocked() {
    if (file_ != nullptr) return;
    const std::string path = getApplicationName() + ".log";
    // Never follow a link planted in the working folder.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return;
    file_ = fdopen(fd, "w");
    if (file_ == nullptr) close(fd);
}

void Logger::closeFileLocked() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
}

void Logger::writeEntryLocked(const std::string& message) {
    std::time_t now = std::time(nullptr);
    char stamp[64] = {};
    if (ctime_r(&now, stamp) == nullptr) stamp[0] = '\0';
    openFileLocked();
    // Without a file the entry is dropped; the next entry tries to open it again.
    if (file_ == nullptr) return;
    std::fputs(stamp, file_);
    std::fputc('\t', file_);
    std::fwrite(message.data(), 1, message.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}
