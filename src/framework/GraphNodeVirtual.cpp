/*
 * Owns the named-object pairs: null is not stored, lookup returns the first pair of a name, and
 * the destructor deletes them all.
 */
#include "framework/GraphNodeVirtual.h"

GraphNodeVirtual::~GraphNodeVirtual() {
    for (NamedObjectPair* pair : namedObjects_) delete pair;
}

void GraphNodeVirtual::addNamedObject(NamedObjectPair* pair) {
    if (pair != nullptr) namedObjects_.push_back(pair);
}

NamedObjectPair* GraphNodeVirtual::getNamedObject(const std::string& name) {
    for (NamedObjectPair* pair : namedObjects_) {
        if (pair->getName() == name) return pair;
    }
    return nullptr;
}
