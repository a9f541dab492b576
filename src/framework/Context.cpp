/*
 * Guards the state name with a lock; readers get their own copy.
 */
#include "framework/Context.h"

std::string Context::getStateName() {
    std::lock_guard<std::mutex> guard(nameLock_);
    return stateName_;
}

void Context::setStateName(const std::string& name) {
    std::lock_guard<std::mutex> guard(nameLock_);
    stateName_ = name;
}
