#ifndef ZEMB_TOOLS_ZEMBDATABASE_H
#define ZEMB_TOOLS_ZEMBDATABASE_H

#include <string>
#include <unordered_map>

#include "framework/GraphNode.h"

class NameValue;

// The root of the stored settings: its children are named values, at most one
// per name, in the order in which they were added (after a load, the order of
// the file). Names compare exactly, case included. The children are indexed
// by name, so that adding and finding a value does not walk the list and a
// file of many values loads in time linear in its length; a stored value's
// name does not change (nothing renames a value once it is stored).
class ZembDatabase : public GraphNode {
public:
    static const std::string classType;  // "ZembDatabase"

    ZembDatabase();

    // Takes ownership of the child in every case: a named value with a new
    // name is appended; a second value of a stored name, or an object that is
    // no named value, is deleted and the stored values stay as they were.
    // Objects nested inside a value are deleted. A value that is stored
    // already is left as it is.
    void addGraphNode(GraphNodePattern* child) override;
    // The first child of that name; throws MvcNotFoundException
    // "Failed to locate " + name when there is none.
    GraphNodePattern* getGraphNode(const std::string& name) override;
    // Hands the child back without deleting it, as the base class does.
    void removeGraphNode(GraphNodePattern* child) override;

    // Position of the first child of that name, -1 when there is none.
    int indexOf(const std::string& name);
    // Takes the first child of that name out of the list and deletes it;
    // false when there is none.
    bool remove(const std::string& name);
    int count();

    // The stored value of that name, or null; never throws.
    NameValue* findValue(const std::string& name);

private:
    GraphNodePattern* find(const std::string& name) const;

    std::unordered_map<std::string, GraphNodePattern*> byName_;
};

#endif
