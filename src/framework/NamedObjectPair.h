#ifndef ZEMB_FRAMEWORK_NAMEDOBJECTPAIR_H
#define ZEMB_FRAMEWORK_NAMEDOBJECTPAIR_H

#include <string>

// A named link slot: a class declares one by adding a pair with the slot's
// name; the graph factory stores the referenced object in it. The pair does
// not own the object.
class NamedObjectPair {
public:
    NamedObjectPair() = default;
    explicit NamedObjectPair(const std::string& name) : name_(name) {}

    std::string getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    void* getObject() const { return object_; }
    void setObject(void* object) { object_ = object; }

private:
    std::string name_;
    void* object_ = nullptr;
};

#endif
