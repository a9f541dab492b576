#ifndef ZEMB_FRAMEWORK_BUILDER_H
#define ZEMB_FRAMEWORK_BUILDER_H

#include <string>

#include "framework/GraphFactory.h"

class EventSupport;
class GraphNodePattern;

// The base of the application's builders: holds the graph factory that turns
// the configuration text into the whole object graph, owns the graph's root
// and knows the event source toward the control. Subclasses register their
// class factories with getGraphFactory() before build().
class Builder {
public:
    // Registers the logging context's clean-up with the process's exit
    // handlers (once more for every builder; a later run finds nothing to do).
    explicit Builder(const std::string& configuration);
    // Deletes the graph (parents delete their children), then the factory.
    virtual ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // Loads the configuration and keeps the root. Raises ZembException
    // "Unable to parse xml." when the document yields no object (the root is
    // then null); failures of the load pass unchanged and leave the root as
    // it was. A second build deletes the graph of the first.
    void build();

    GraphNodePattern* getRoot() const { return root_; }
    EventSupport* getEventSupport() const { return eventSupport_; }
    void setEventSupport(EventSupport* eventSupport) { eventSupport_ = eventSupport; }
    GraphFactory& getGraphFactory() { return graphFactory_; }
    const std::string& getConfiguration() const { return configuration_; }

protected:
    // Deletes the graph now (its objects stop and join their threads), so a
    // subclass can take it down while the factories and tables that its
    // objects may still use exist.
    void deleteGraph();

private:
    GraphFactory graphFactory_;
    EventSupport* eventSupport_ = nullptr;  // not owned
    GraphNodePattern* root_ = nullptr;      // owned
    std::string configuration_;
};

#endif
