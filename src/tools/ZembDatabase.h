#ifndef ZEMB_TOOLS_ZEMBDATABASE_H
#define ZEMB_TOOLS_ZEMBDATABASE_H

#include <string>

#include "framework/GraphNode.h"

class NameValue;

// The root of the stored settings: its children are named values, at most one
// per name, in the order in which they were added (after a load, the order of
// the file). Names compare exactly, case included.
class ZembDatabase : public GraphNode {
public:
    static const std::string classType;  // "ZembDatabase"

    ZembDatabase();

    // Takes ownership of the child in every case: a named value with a new
    // name is appended; a second value of a stored name, or an object that is
    // no named value, is deleted and the stored values stay as they were.
    // Objects nested inside a value are deleted.
    void addGraphNode(GraphNodePattern* child) override;
    // The first child of that name; throws MvcNotFoundException
    // "Failed to locate " + name when there is none.
    GraphNodePattern* getGraphNode(const std::string& name) override;

    // Position of the first child of that name, -1 when there is none.
    int indexOf(const std::string& name);
    // Takes the first child of that name out of the list and deletes it;
    // false when there is none.
    bool remove(const std::string& name);
    int count();

    // The stored value of that name, or null; never throws.
    NameValue* findValue(const std::string& name);
};

#endif
