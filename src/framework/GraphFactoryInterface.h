#ifndef ZEMB_FRAMEWORK_GRAPHFACTORYINTERFACE_H
#define ZEMB_FRAMEWORK_GRAPHFACTORYINTERFACE_H

#include <cstddef>
#include <string>

class GraphNodeFactory;
class GraphNodePattern;

// The side of the graph factory that the rest of the program holds: build an
// object tree from an XML file or text, register class factories, and write
// an object tree back as XML text.
class GraphFactoryInterface {
public:
    virtual ~GraphFactoryInterface() = default;

    // The whole file through loadString; an unreadable file raises
    // ConfigurationException "Cant open " + file name.
    virtual GraphNodePattern* loadFile(const std::string& fileName) = 0;
    // Appends a class factory; factories are asked in registration order.
    // The caller keeps ownership and must keep it alive while loads run.
    virtual void addFactory(GraphNodeFactory* factory) = 0;
    // The top object of the document, owned by the caller, or null when the
    // document yields no object. Failures are ZembExceptions.
    virtual GraphNodePattern* loadString(const char* buffer, std::size_t length) = 0;
    // The object and its owned subtree as XML text (no declaration).
    virtual std::string buildElement(GraphNodePattern* object) = 0;

    GraphNodePattern* loadString(const std::string& text) { return loadString(text.data(), text.size()); }
};

#endif
