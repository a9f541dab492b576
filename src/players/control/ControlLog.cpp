#include "players/control/ControlLog.h"

#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"

void controlLog(const std::string& message) {
    try {
        EnvironmentInterface* environment = EnvironmentInterface::getInstance();
        LoggerContextInterface* logger = environment != nullptr ? environment->getLoggerContext() : nullptr;
        if (logger != nullptr) logger->log(message);
    } catch (...) {
        // Logging is a side channel; its failure must not change what the caller does.
    }
}
