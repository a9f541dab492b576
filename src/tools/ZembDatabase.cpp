#include "tools/ZembDatabase.h"

#include <algorithm>
#include <memory>

#include "framework/NameValue.h"
#include "framework/ZembException.h"

const std::string ZembDatabase::classType = "ZembDatabase";

ZembDatabase::ZembDatabase() { setClassType(classType); }

void ZembDatabase::addGraphNode(GraphNodePattern* child) {
    if (child == nullptr) return;
    const std::string name = child->getName();
    // The very value stored under its name: nothing to add, nothing to delete.
    if (find(name) == child) return;
    std::unique_ptr<GraphNodePattern> owned(child);
    // Only named values are settings; anything else a file may describe is
    // dropped here so the get and set operations never meet it.
    if (dynamic_cast<NameValue*>(child) == nullptr) return;
    if (find(name) != nullptr) return;
    // A value holds nothing but its name and value; whatever a file nested
    // inside it would otherwise be written back with it for ever.
    for (GraphNodePattern* nested : child->getGraphNodes()) {
        child->removeGraphNode(nested);
        delete nested;
    }
    // A new name is no child yet, so the base class's search is not needed.
    byName_.emplace(name, child);
    appendGraphNode(owned.release());
}

GraphNodePattern* ZembDatabase::find(const std::string& name) const {
    const auto found = byName_.find(name);
    return found != byName_.end() ? found->second : nullptr;
}

GraphNodePattern* ZembDatabase::getGraphNode(const std::string& name) {
    if (GraphNodePattern* child = find(name)) return child;
    throw MvcNotFoundException("Failed to locate " + name);
}

void ZembDatabase::removeGraphNode(GraphNodePattern* child) {
    if (child == nullptr) return;
    const auto found = byName_.find(child->getName());
    if (found != byName_.end() && found->second == child) byName_.erase(found);
    GraphNode::removeGraphNode(child);
}

int ZembDatabase::indexOf(const std::string& name) {
    const GraphNodePattern* child = find(name);
    if (child == nullptr) return -1;
    const GraphNodeList& list = children();
    return static_cast<int>(std::find(list.begin(), list.end(), child) - list.begin());
}

bool ZembDatabase::remove(const std::string& name) {
    GraphNodePattern* child = find(name);
    if (child == nullptr) return false;
    removeGraphNode(child);
    delete child;
    return true;
}

int ZembDatabase::count() { return static_cast<int>(children().size()); }

NameValue* ZembDatabase::findValue(const std::string& name) {
    return dynamic_cast<NameValue*>(find(name));
}
