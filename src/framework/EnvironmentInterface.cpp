/*
 * Tracks which environment is current. setInstance puts one at the end of a list, and when the
 * current one is destroyed, the latest remaining entry takes its place. The list is changed only
 * under the registry lock.
 */
#include "framework/EnvironmentInterface.h"

#include <algorithm>
#include <mutex>
#include <vector>

std::atomic<EnvironmentInterface*> EnvironmentInterface::instance_{nullptr};
std::atomic<int> EnvironmentInterface::count_{0};

namespace {

std::mutex& registryLock() {
    // Built on first use, so it is ready even for environments created during static
    // initialization.
    static std::mutex lock;
    return lock;
}

// The environments that have been current and are still alive, oldest first.
std::vector<EnvironmentInterface*>& current() {
    static std::vector<EnvironmentInterface*> environments;
    return environments;
}

}  // namespace

EnvironmentInterface::EnvironmentInterface() { ++count_; }

EnvironmentInterface::~EnvironmentInterface() {
    std::lock_guard<std::mutex> guard(registryLock());
    auto& environments = current();
    environments.erase(std::remove(environments.begin(), environments.end(), this), environments.end());
    if (instance_.load() == this) instance_.store(environments.empty() ? nullptr : environments.back());
    if (--count_ == 0) instance_.store(nullptr);
}

void EnvironmentInterface::setInstance(EnvironmentInterface* environment) {
    std::lock_guard<std::mutex> guard(registryLock());
    auto& environments = current();
    // Removed before it is added again, so an environment is listed once and moves to the newest
    // place. Null clears the current one but keeps the list.
    environments.erase(std::remove(environments.begin(), environments.end(), environment), environments.end());
    if (environment != nullptr) environments.push_back(environment);
    instance_.store(environment, std::memory_order_release);
}
