#ifndef ZEMB_FRAMEWORK_GRAPHFACTORYWRAPPER_H
#define ZEMB_FRAMEWORK_GRAPHFACTORYWRAPPER_H

#include "framework/GraphNode.h"

class GraphFactoryInterface;

// Carries the graph factory that made it ("GraphFactoryWrapper" in a
// configuration), so that a configured object can receive the factory through
// an ordinary "*" link and load or write XML at run time.
class GraphFactoryWrapper : public GraphNode {
public:
    void setGraphFactory(GraphFactoryInterface* graphFactory) { graphFactory_ = graphFactory; }
    GraphFactoryInterface* getGraphFactory() const { return graphFactory_; }

private:
    GraphFactoryInterface* graphFactory_ = nullptr;  // not owned
};

#endif
