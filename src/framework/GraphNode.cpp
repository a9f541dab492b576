/*
 * Keeps a configurable object's children and named-object pairs as pointer lists searched from the
 * front, so the earliest entry of a name wins. The node deletes both kinds of entry when it dies,
 * but not its attribute entries, since its own name element is a member. findGraphNode and
 * findInDescendants call each other to descend the tree.
 */
#include "framework/GraphNode.h"

#include <algorithm>

#include "framework/ZembException.h"

// With children A (holding C) and B, the names are tested in the order A, C, B.
GraphNodePattern* findInDescendants(GraphNodePattern* root, const std::string& name) {
    for (GraphNodePattern* child : root->getGraphNodes()) {
        if (child->getName() == name) return child;
        if (GraphNodePattern* found = child->findGraphNode(name)) return found;
    }
    return nullptr;
}

GraphNode::GraphNode() : nameElement_("name", "NAME NOT SET"), nameSpaceElement_("nameSpace", "NAMESPACE NOT SET") {
    attributes_.push_back(&nameElement_);
}

// A child deleted elsewhere must first be taken out with removeGraphNode, or it would be deleted
// again here.
GraphNode::~GraphNode() {
    for (GraphNodePattern* child : children_) delete child;
    for (NamedObjectPair* pair : namedObjects_) delete pair;
}

void GraphNode::addGraphNode(GraphNodePattern* child) {
    if (child == nullptr) return;
    // Adding the same pointer twice would make the destructor delete it twice. Pointers are
    // compared, not names, so children may share a name.
    if (std::find(children_.begin(), children_.end(), child) != children_.end()) return;
    children_.push_back(child);
}

void GraphNode::addObjectPointer(const std::string& linkName, GraphNodePattern*) {
    ConfigurationException e(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                             "Node : " + getClassType() + ".addObjectPointer() Unhandled object : " + linkName);
    throw e;
}

GraphNodePattern* GraphNode::getGraphNode(const std::string& name) {
    for (GraphNodePattern* child : children_) {
        if (child->getName() == name) return child;
    }
    return nullptr;
}

GraphNodePattern* GraphNode::findGraphNode(const std::string& name) { return findInDescendants(this, name); }

// A pointer that is not in the list is ignored.
void GraphNode::removeGraphNode(GraphNodePattern* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) children_.erase(it);
}

void GraphNode::addNamedObject(NamedObjectPair* pair) {
    if (pair != nullptr) namedObjects_.push_back(pair);
}

NamedObjectPair* GraphNode::getNamedObject(const std::string& name) {
    for (NamedObjectPair* pair : namedObjects_) {
        if (pair->getName() == name) return pair;
    }
    return nullptr;
}
