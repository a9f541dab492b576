#ifndef ZEMB_FRAMEWORK_CLASSTABLE_H
#define ZEMB_FRAMEWORK_CLASSTABLE_H

#include <cstddef>
#include <string>

#include "framework/GraphNodePattern.h"

// The table a class factory makes its objects from: one row per class name
// it knows, in the order the factory lists them.
struct ClassRow {
    const char* name;
    // Null for a class that is not part of the player yet: the name is
    // reserved in its place and yields null like an unknown one.
    GraphNodePattern* (*maker)();
};

template <typename T>
GraphNodePattern* makeNode() {
    return new T();
}

// The object of the row named className, or null. Objects made from a
// configuration carry the name they were asked by.
template <std::size_t N>
GraphNodePattern* createFromTable(const ClassRow (&rows)[N], const std::string& className) {
    for (const ClassRow& row : rows) {
        if (className != row.name) continue;
        if (row.maker == nullptr) return nullptr;
        GraphNodePattern* object = row.maker();
        object->setClassType(className);
        return object;
    }
    return nullptr;
}

#endif
