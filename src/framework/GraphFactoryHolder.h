#ifndef ZEMB_FRAMEWORK_GRAPHFACTORYHOLDER_H
#define ZEMB_FRAMEWORK_GRAPHFACTORYHOLDER_H

#include <memory>
#include <string>
#include <vector>

class GraphNodeFactory;
class GraphNodePattern;
class ParameterFactory;
class RestrictedGraphFactory;

// Reads the small parameter documents that come from outside the program (a
// server's reply, a form's fields, a preference text): a root, typically a
// CallResults, whose Parameter children carry "paramName" and "value".
//
// The text is loaded by a private restricted graph factory that knows only
// the factory passed to the call (a ParameterFactory when none is passed):
// no framework or built-in class is made and no "*" or "#" reference is
// followed. Failures (malformed text, the empty text included, or an element
// of a class the factory does not make) are the graph factory's exceptions;
// the holder can be used again afterwards.
//
//   GraphFactoryHolder holder;
//   ParameterFactory parameters;
//   std::string url = holder.findParameterValue(reply, &parameters, "updateURL");
class GraphFactoryHolder {
public:
    GraphFactoryHolder();
    ~GraphFactoryHolder();
    GraphFactoryHolder(const GraphFactoryHolder&) = delete;
    GraphFactoryHolder& operator=(const GraphFactoryHolder&) = delete;

    // The root of the document, owned by the caller, or null when the
    // document yields no object. The factory is not kept after the call.
    GraphNodePattern* load(const std::string& xml, GraphNodeFactory* factory);
    // The value of the first child of the root whose "paramName" equals the
    // name exactly, or the empty text.
    std::string findParameterValue(const std::string& xml, GraphNodeFactory* factory, const std::string& paramName);
    // The "paramName" texts of the root's children, in order.
    std::vector<std::string> getParameterNames(const std::string& xml, GraphNodeFactory* factory);

private:
    std::unique_ptr<GraphNodePattern> build(const std::string& xml, GraphNodeFactory* factory);

    std::unique_ptr<ParameterFactory> parameters_;
    std::unique_ptr<RestrictedGraphFactory> graphFactory_;
};

#endif
