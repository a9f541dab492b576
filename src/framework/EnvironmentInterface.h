#ifndef ZEMB_FRAMEWORK_ENVIRONMENTINTERFACE_H
#define ZEMB_FRAMEWORK_ENVIRONMENTINTERFACE_H

#include <atomic>
#include <string>

#include "framework/GraphNodeVirtual.h"

class LoggerContextInterface;

// The process-wide environment through which every component finds logging.
class EnvironmentInterface : public GraphNodeVirtual {
public:
    EnvironmentInterface();
    ~EnvironmentInterface() override;

    // The current environment, or null while none has run `init`.
    static EnvironmentInterface* getInstance() { return instance_.load(std::memory_order_acquire); }
    static int getCount() { return count_.load(); }

    virtual LoggerContextInterface* getLoggerContext() { return nullptr; }
    virtual std::string getApplicationName() { return std::string(); }

protected:
    static void setInstance(EnvironmentInterface* environment) {
        instance_.store(environment, std::memory_order_release);
    }

private:
    static std::atomic<EnvironmentInterface*> instance_;
    static std::atomic<int> count_;
};

#endif
