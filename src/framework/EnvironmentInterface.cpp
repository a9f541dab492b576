#include "framework/EnvironmentInterface.h"

std::atomic<EnvironmentInterface*> EnvironmentInterface::instance_{nullptr};
std::atomic<int> EnvironmentInterface::count_{0};

EnvironmentInterface::EnvironmentInterface() { ++count_; }

EnvironmentInterface::~EnvironmentInterface() {
    // Never leave the process-wide pointer on a destroyed object.
    EnvironmentInterface* self = this;
    instance_.compare_exchange_strong(self, nullptr);
    if (--count_ == 0) instance_.store(nullptr);
}
