#ifndef ZEMB_FRAMEWORK_ENVIRONMENTINTERFACE_H
#define ZEMB_FRAMEWORK_ENVIRONMENTINTERFACE_H

#include <atomic>
#include <string>

#include "framework/GraphNodeVirtual.h"

class LoggerContextInterface;

// The process-wide environment through which every component finds logging.
// The environment that last made itself current is the instance; when it is
// destroyed, the most recent one still alive takes its place, so the
// instance never names a destroyed object.
class EnvironmentInterface : public GraphNodeVirtual {
public:
    EnvironmentInterface();
    ~EnvironmentInterface() override;

    // The current environment, or null while none has made itself current.
    static EnvironmentInterface* getInstance() { return instance_.load(std::memory_order_acquire); }
    // The number of environments alive.
    static int getCount() { return count_.load(); }

    virtual LoggerContextInterface* getLoggerContext() { return nullptr; }
    virtual std::string getApplicationName() { return std::string(); }

protected:
    // Makes this environment the current one.
    static void setInstance(EnvironmentInterface* environment);

private:
    static std::atomic<EnvironmentInterface*> instance_;
    static std::atomic<int> count_;
};

#endif
