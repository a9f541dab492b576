#ifndef ZEMB_FRAMEWORK_GRAPHNODEPATTERN_H
#define ZEMB_FRAMEWORK_GRAPHNODEPATTERN_H

#include <string>
#include <vector>

#include "framework/NamedObjectPair.h"

class NameValueElement;
class GraphNodePattern;

using GraphNodeList = std::vector<GraphNodePattern*>;
using AttributeList = std::vector<NameValueElement*>;
using NamedObjectList = std::vector<NamedObjectPair*>;

// The interface of every configurable object and of every attribute element.
// The graph factory names objects, sets attributes, adds children, hands over
// links and runs `init` through it.
class GraphNodePattern {
public:
    virtual ~GraphNodePattern() = default;

    // A copy of the child list.
    virtual GraphNodeList getGraphNodes() = 0;
    // The object's own attribute list; callers may read and append.
    virtual AttributeList& getAttributes() = 0;
    // The object's own named-object list, or null for elements.
    virtual NamedObjectList* getNamedObjects() = 0;
    virtual std::string getName() = 0;
    virtual void setName(const std::string& name) = 0;
    virtual std::string getNameSpace() = 0;
    virtual void setNameSpace(const std::string& nameSpace) = 0;
    virtual std::string getPrefix() = 0;
    virtual void setPrefix(const std::string& prefix) = 0;
    virtual std::string getClassType() = 0;
    virtual void setClassType(const std::string& classType) = 0;
    // Takes ownership of the child.
    virtual void addGraphNode(GraphNodePattern* child) = 0;
    // Receives a link by name; never takes ownership.
    virtual void addObjectPointer(const std::string& linkName, GraphNodePattern* object) = 0;
    // The first direct child of that name, or null.
    virtual GraphNodePattern* getGraphNode(const std::string& name) = 0;
    virtual void init() = 0;
    // Depth-first, pre-order search of the descendants (not this object).
    virtual GraphNodePattern* findGraphNode(const std::string& name) = 0;
    // Hands the child back to the caller without deleting it.
    virtual void removeGraphNode(GraphNodePattern* child) = 0;
    // Takes ownership of the pair.
    virtual void addNamedObject(NamedObjectPair* pair) = 0;
    virtual NamedObjectPair* getNamedObject(const std::string& name) = 0;
};

// The depth-first search shared by every implementation.
GraphNodePattern* findInDescendants(GraphNodePattern* root, const std::string& name);

#endif
