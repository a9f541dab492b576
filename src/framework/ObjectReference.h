#ifndef ZEMB_FRAMEWORK_OBJECTREFERENCE_H
#define ZEMB_FRAMEWORK_OBJECTREFERENCE_H

#include <string>

class GraphNodePattern;

// A "*" reference that the graph factory could not resolve at once: the
// object whose attribute holds it, the attribute's name (the link name) and
// the name of the object it refers to.
class ObjectReference {
public:
    ObjectReference() = default;
    ObjectReference(GraphNodePattern* object, const std::string& attributeName, const std::string& referencedName)
        : object_(object), attributeName_(attributeName), referencedName_(referencedName) {}

    void setObject(GraphNodePattern* object) { object_ = object; }
    GraphNodePattern* getObject() const { return object_; }
    void setAttributeName(const std::string& name) { attributeName_ = name; }
    const std::string& getAttributeName() const { return attributeName_; }
    void setReferencedName(const std::string& name) { referencedName_ = name; }
    const std::string& getReferencedName() const { return referencedName_; }

private:
    GraphNodePattern* object_ = nullptr;  // not owned
    std::string attributeName_;
    std::string referencedName_;
};

#endif
