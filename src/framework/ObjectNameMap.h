#ifndef ZEMB_FRAMEWORK_OBJECTNAMEMAP_H
#define ZEMB_FRAMEWORK_OBJECTNAMEMAP_H

#include <map>
#include <string>
#include <vector>

// Names to object pointers, one entry per name, ordered byte by byte (as
// unsigned values), so "Zed" comes before "abc" and "ab" before "abc". The
// map never owns the objects it names.
class ObjectNameMap {
public:
    ObjectNameMap() = default;
    ~ObjectNameMap() { clear(); }
    ObjectNameMap(const ObjectNameMap&) = delete;
    ObjectNameMap& operator=(const ObjectNameMap&) = delete;

    // Adds the entry, or replaces the pointer of the entry of that name.
    void put(const std::string& name, void* object) { entries_[name] = object; }
    // Null when the name is absent; a lookup never adds an entry.
    void* get(const std::string& name) const;
    // The pointers in ascending order of their names.
    std::vector<void*> values() const;
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    // std::char_traits<char> compares as unsigned char, which is the order wanted.
    std::map<std::string, void*> entries_;
};

#endif
