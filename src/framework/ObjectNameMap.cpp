/*
 * Looks up and lists the stored pointers; a name stored with a null pointer looks the same to
 * `get` as an absent one.
 */
#include "framework/ObjectNameMap.h"

void* ObjectNameMap::get(const std::string& name) const {
    auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : found->second;
}

std::vector<void*> ObjectNameMap::values() const {
    std::vector<void*> result;
    result.reserve(entries_.size());
    for (const auto& entry : entries_) result.push_back(entry.second);
    return result;
}
