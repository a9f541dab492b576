#include "framework/Environment.h"

#include <mutex>

#include "framework/LoggerContext.h"

namespace {

// Shared by every Environment: whether the logging context is bound, and
// the number of environments alive, which decides when the context goes.
// The context itself is always asked for afresh, so that an environment
// never answers with a context that the exit handler has already destroyed.
std::mutex bindingLock;
std::atomic<bool> bound{false};
int environments = 0;

}  // namespace

Environment::Environment() : Environment("application") {}

Environment::Environment(const std::string& applicationName)
    : applicationName_("applicationName", applicationName), platform_("platform", "") {
    {
        std::lock_guard<std::mutex> guard(bindingLock);
        ++environments;
    }
    addAttribute(&applicationName_);
    auto* platform = new NamedObjectPair("platform");
    platform->setObject(&platform_);
    addNamedObject(platform);
    init();
}

Environment::~Environment() {
    std::lock_guard<std::mutex> guard(bindingLock);
    // Only the last environment takes the logging context with it; another
    // one going away leaves the current environment's logging intact.
    if (--environments == 0) {
        bound.store(false);
        LoggerContext::destroyInstance();
    }
}

void Environment::init() {
    {
        std::lock_guard<std::mutex> guard(bindingLock);
        if (!bound.load()) {
            LoggerContext::getInstance()->setApplicationName(applicationName_.getValue());
            bound.store(true);
        }
    }
    setInstance(this);
    platform_.setValue("linux");
}

LoggerContextInterface* Environment::getLoggerContext() {
    return bound.load() ? LoggerContext::getExistingInstance() : nullptr;
}

std::string Environment::getApplicationName() { return applicationName_.getValue(); }

std::string Environment::getPlatform() { return platform_.getValue(); }

void Environment::setPlatform(const std::string& platform) { platform_.setValue(platform); }
