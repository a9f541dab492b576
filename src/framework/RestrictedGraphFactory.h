#ifndef ZEMB_FRAMEWORK_RESTRICTEDGRAPHFACTORY_H
#define ZEMB_FRAMEWORK_RESTRICTEDGRAPHFACTORY_H

#include <vector>

#include "framework/GraphFactory.h"

// The graph factory for documents from outside the program: server replies,
// batch files, preference and form texts. Such a document can only describe
// data, never change the program:
// - objects are made only by the factories given here (or added later with
//   addFactory); there is no framework factory ("Environment", "GraphNode",
//   the XML switch classes) and no built-in class ("EventSupport",
//   "Container", "GraphFactoryWrapper", ...). Any other element name fails
//   the load with MvcNotFoundException "ClassNotInstantiatedByFactories" and
//   nothing built survives;
// - every attribute value is taken literally: a value beginning with "*" or
//   "#" is set as text, no object is linked and no reference is made;
// - "instantiate" is an ordinary attribute: every element is built;
// - no object is handed its DOM element.
// Class types, names, attribute values, children and `init` work as in
// GraphFactory, and so does writing a tree back with buildElement.
//
//   ParameterFactory parameters;
//   RestrictedGraphFactory loader({&parameters});
//   std::unique_ptr<GraphNodePattern> reply(loader.loadString(text));
class RestrictedGraphFactory : public GraphFactory {
public:
    // The factories are asked in this order; the caller keeps ownership.
    explicit RestrictedGraphFactory(const std::vector<GraphNodeFactory*>& factories = {})
        : GraphFactory(factories) {}
};

#endif
