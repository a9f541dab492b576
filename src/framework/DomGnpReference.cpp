/*
 * Builds a fresh tree from the remembered element on each request.
 */
#include "framework/DomGnpReference.h"

#include "framework/DomFactory.h"

GraphNodePattern* DomGnpReference::getGraphNodePattern() {
    if (factory_ == nullptr || !element_) return nullptr;
    // Cleared first, so names left from an earlier build cannot be matched in this one.
    factory_->clear();
    return factory_->parseAndResolve(element_, nullptr, true);
}
