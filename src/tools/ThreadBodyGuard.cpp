/*
 * Hands a failure line to the environment's logger; the line is dropped when there is no
 * environment or logger, or when the logging itself throws.
 */
#include "tools/ThreadBodyGuard.h"

#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"

void logThreadFailure(const std::string& line) {
    try {
        EnvironmentInterface* environment = EnvironmentInterface::getInstance();
        if (environment == nullptr) return;
        LoggerContextInterface* logger = environment->getLoggerContext();
        if (logger != nullptr) logger->log(line);
    } catch (...) {
        // Reporting a failure must never fail in its turn.
    }
}
