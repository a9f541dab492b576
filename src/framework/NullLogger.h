/*
 * Provides a logger whose operations have empty bodies, so callers can log through the
 * LoggerStrategy interface without testing whether logging is on.
 */
#ifndef ZEMB_FRAMEWORK_NULLLOGGER_H
#define ZEMB_FRAMEWORK_NULLLOGGER_H

#include "framework/LoggerStrategy.h"

// Logging switched off: every message is discarded.
class NullLogger : public LoggerStrategy {
public:
    NullLogger() : LoggerStrategy("Null Logger") {}
    void log(const std::string&) override {}
    void logError(const std::string&, const std::string&, int) override {}
    void clearLog() override {}
    void reopenLog() override {}
};

#endif
