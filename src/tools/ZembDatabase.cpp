#include "tools/ZembDatabase.h"

#include <memory>

#include "framework/NameValue.h"
#include "framework/ZembException.h"

const std::string ZembDatabase::classType = "ZembDatabase";

ZembDatabase::ZembDatabase() { setClassType(classType); }

void ZembDatabase::addGraphNode(GraphNodePattern* child) {
    if (child == nullptr) return;
    std::unique_ptr<GraphNodePattern> owned(child);
    // Only named values are settings; anything else a file may describe is
    // dropped here so the get and set operations never meet it.
    if (dynamic_cast<NameValue*>(child) == nullptr) return;
    if (indexOf(child->getName()) >= 0) return;
    // A value holds nothing but its name and value; whatever a file nested
    // inside it would otherwise be written back with it for ever.
    for (GraphNodePattern* nested : child->getGraphNodes()) {
        child->removeGraphNode(nested);
        delete nested;
    }
    GraphNode::addGraphNode(owned.release());
}

GraphNodePattern* ZembDatabase::getGraphNode(const std::string& name) {
    if (GraphNodePattern* child = GraphNode::getGraphNode(name)) return child;
    throw MvcNotFoundException("Failed to locate " + name);
}

int ZembDatabase::indexOf(const std::string& name) {
    const GraphNodeList children = getGraphNodes();
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i]->getName() == name) return static_cast<int>(i);
    }
    return -1;
}

bool ZembDatabase::remove(const std::string& name) {
    GraphNodePattern* child = GraphNode::getGraphNode(name);
    if (child == nullptr) return false;
    removeGraphNode(child);
    delete child;
    return true;
}

int ZembDatabase::count() { return static_cast<int>(getGraphNodes().size()); }

NameValue* ZembDatabase::findValue(const std::string& name) {
    return dynamic_cast<NameValue*>(GraphNode::getGraphNode(name));
}
