#ifndef ZEMB_FRAMEWORK_FRAMEWORKFACTORY_H
#define ZEMB_FRAMEWORK_FRAMEWORKFACTORY_H

#include "framework/GraphNodeFactory.h"

class GraphFactoryInterface;

// Makes the framework classes that a configuration may name and no other
// factory makes: "FieldParser" (given this factory's graph factory),
// "GraphNode", "Environment", "XMLSwitchNode" and "XMLSwitchPath". Every
// ordinary graph factory owns one and asks it first.
class FrameworkFactory : public GraphNodeFactory {
public:
    // Names compare exactly; any other name gives null.
    GraphNodePattern* create(const std::string& className) override;

    void setGraphFactory(GraphFactoryInterface* graphFactory) { graphFactory_ = graphFactory; }
    GraphFactoryInterface* getGraphFactory() const { return graphFactory_; }

private:
    GraphFactoryInterface* graphFactory_ = nullptr;  // not owned
};

#endif
