#ifndef ZEMB_FRAMEWORK_GRAPHNODE_H
#define ZEMB_FRAMEWORK_GRAPHNODE_H

#include "framework/GraphNodePattern.h"
#include "framework/NameValueElement.h"

// The base of every configurable object: a "name" element (the first
// attribute), a "nameSpace" element (not an attribute), owned children and
// owned named-object pairs. The attribute list does not own its entries.
class GraphNode : public GraphNodePattern {
public:
    GraphNode();
    ~GraphNode() override;
    GraphNode(const GraphNode&) = delete;
    GraphNode& operator=(const GraphNode&) = delete;

    GraphNodeList getGraphNodes() override { return children_; }
    AttributeList& getAttributes() override { return attributes_; }
    NamedObjectList* getNamedObjects() override { return &namedObjects_; }
    std::string getName() override { return nameElement_.getValue(); }
    void setName(const std::string& name) override { nameElement_.setValue(name); }
    std::string getNameSpace() override { return nameSpaceElement_.getValue(); }
    void setNameSpace(const std::string& nameSpace) override { nameSpaceElement_.setValue(nameSpace); }
    std::string getPrefix() override { return prefix_; }
    void setPrefix(const std::string& prefix) override { prefix_ = prefix; }
    std::string getClassType() override { return classType_; }
    void setClassType(const std::string& classType) override { classType_ = classType; }
    void addGraphNode(GraphNodePattern* child) override;
    // Unknown link: throws ConfigurationException "addObjectPointerError".
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    GraphNodePattern* getGraphNode(const std::string& name) override;
    void init() override {}
    GraphNodePattern* findGraphNode(const std::string& name) override;
    void removeGraphNode(GraphNodePattern* child) override;
    void addNamedObject(NamedObjectPair* pair) override;
    NamedObjectPair* getNamedObject(const std::string& name) override;

protected:
    // Appends a property element that the subclass owns.
    void addAttribute(NameValueElement* element) { attributes_.push_back(element); }
    // The child list itself, without the copy getGraphNodes makes.
    const GraphNodeList& children() const { return children_; }
    // Appends a child the subclass knows is not in the list yet, without
    // the search addGraphNode makes (which costs the length of the list).
    void appendGraphNode(GraphNodePattern* child) { children_.push_back(child); }

private:
    std::string classType_;
    std::string prefix_;
    NameValueElement nameElement_;
    NameValueElement nameSpaceElement_;
    AttributeList attributes_;
    GraphNodeList children_;
    NamedObjectList namedObjects_;
};

#endif
