#ifndef ZEMB_FRAMEWORK_WORKFLOW_H
#define ZEMB_FRAMEWORK_WORKFLOW_H

#include <cstddef>
#include <memory>

#include "framework/MVC.h"
#include "tools/http/XmlEventListener.h"

class GraphFactory;
class GraphNodeFactory;
class RestrictedGraphFactory;

// Routes a document that arrives as text (a network reply) to its own MVC
// children: each CallParameters item of the document names a child by its
// "targetName", and that child's `execute` runs, in document order. A target
// that no child bears stops the routing with the message
// "Workflow::processXmlEvent() There is no MVC object named : " + target on
// standard output.
//
// The text comes from outside, so it is read by a restricted loader that
// knows only the factory set with setFactory (the parameter classes): no
// other class is made and no reference is followed. The graph factory set
// with setGraphFactory is kept for the caller and not used for routed text.
class Workflow : public ActionControl, public XmlEventListener {
public:
    Workflow();
    ~Workflow() override;

    GraphFactory* getGraphFactory() const { return graphFactory_; }
    void setGraphFactory(GraphFactory* graphFactory) { graphFactory_ = graphFactory; }
    GraphNodeFactory* getFactory() const { return factory_; }
    void setFactory(GraphNodeFactory* factory) { factory_ = factory; }

    // A text that does not parse, or holds a class the factory does not
    // make, raises the graph factory's exception; nothing is run then.
    void processXmlEvent(const char* data, std::size_t length) override;
    // No reply, nothing to route.
    void processXmlFailure() override {}
    void execute() override {}

private:
    GraphFactory* graphFactory_ = nullptr;  // not owned
    GraphNodeFactory* factory_ = nullptr;   // not owned
    std::unique_ptr<RestrictedGraphFactory> loader_;
};

#endif
