#include "framework/ProcessLog.h"

#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"

void writeProcessLog(const std::string& line) noexcept {
    try {
        EnvironmentInterface* environment = EnvironmentInterface::getInstance();
        LoggerContextInterface* logger = environment != nullptr ? environment->getLoggerContext() : nullptr;
        if (logger != nullptr) logger->log(line);
    } catch (...) {
        // A failed log entry must not change what the caller does.
    }
}
