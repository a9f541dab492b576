/*
 * Lets attribute elements stand in the object graph as leaves: calls that add, find or remove
 * children are accepted and have no effect. What an element does hold is its sub-elements, which
 * are handed out as its attributes. Derived classes supply accept, through which a visitor reaches
 * the concrete type, and compare.
 */
#ifndef ZEMB_FRAMEWORK_ELEMENT_H
#define ZEMB_FRAMEWORK_ELEMENT_H

#include "framework/GraphNodePattern.h"

class NameValueElementVisitor;

// The base of the attribute elements: a name, a class type and owned
// sub-elements; the object-tree operations do nothing.
class Element : public GraphNodePattern {
public:
    Element() = default;
    ~Element() override;
    // A copy would hold the same sub-element pointers, and both destructors would delete them.
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    GraphNodeList getGraphNodes() override { return GraphNodeList(); }
    // This is the owned list itself, not a copy: a pointer put into it is deleted with the
    // element, and one taken out no longer is.
    AttributeList& getAttributes() override { return subElements_; }
    NamedObjectList* getNamedObjects() override { return nullptr; }
    std::string getName() override { return name_; }
    void setName(const std::string& name) override { name_ = name; }
    std::string getNameSpace() override { return std::string(); }
    void setNameSpace(const std::string&) override {}
    std::string getPrefix() override { return std::string(); }
    void setPrefix(const std::string&) override {}
    std::string getClassType() override { return classType_; }
    void setClassType(const std::string& classType) override { classType_ = classType; }
    void addGraphNode(GraphNodePattern*) override {}
    void addObjectPointer(const std::string&, GraphNodePattern*) override {}
    GraphNodePattern* getGraphNode(const std::string&) override { return nullptr; }
    void init() override {}
    GraphNodePattern* findGraphNode(const std::string&) override { return nullptr; }
    void removeGraphNode(GraphNodePattern*) override {}
    // The pair is deleted because the element has nowhere to keep it; the caller must not use it
    // afterwards.
    void addNamedObject(NamedObjectPair* pair) override { delete pair; }
    NamedObjectPair* getNamedObject(const std::string&) override { return nullptr; }

    virtual void accept(NameValueElementVisitor& visitor) = 0;
    virtual bool compare(NameValueElement& other, const std::string& op) = 0;

protected:
    // Takes ownership of the sub-element.
    void addSubElement(NameValueElement* element) { subElements_.push_back(element); }

private:
    std::string name_;
    std::string classType_;
    AttributeList subElements_;
};

#endif
