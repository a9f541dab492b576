/*
 * Lets callers toggle file logging, write or clear messages and name the application through pure
 * virtual calls, without depending on the class that does the work.
 */
#ifndef ZEMB_FRAMEWORK_LOGGERCONTEXTINTERFACE_H
#define ZEMB_FRAMEWORK_LOGGERCONTEXTINTERFACE_H

#include <string>

// The process-wide logging service, reached through the environment.
class LoggerContextInterface {
public:
    virtual ~LoggerContextInterface() = default;
    virtual void enableFileLogging() = 0;
    virtual void clearLog() = 0;
    virtual void reopenLog() = 0;
    virtual void logError(const std::string& error, const std::string& file, int line) = 0;
    virtual void log(const std::string& message) = 0;
    virtual void setApplicationName(const std::string& name) = 0;
};

#endif
