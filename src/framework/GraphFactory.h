#ifndef ZEMB_FRAMEWORK_GRAPHFACTORY_H
#define ZEMB_FRAMEWORK_GRAPHFACTORY_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "framework/DomFactory.h"
#include "framework/DomNodeHandle.h"
#include "framework/FrameworkFactory.h"
#include "framework/GraphFactoryInterface.h"
#include "framework/ObjectReference.h"
#include "framework/PropertyNameValueElementVisitor.h"
#include "framework/XmlNameValueElementVisitor.h"
#include "framework/XmlUtility.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
class DOMNode;
XERCES_CPP_NAMESPACE_END

class GraphNodeFactory;

// Turns an XML document into a tree of configured, wired objects, and writes
// an object tree back as XML.
//
// Each element makes one object of the class named by the element name after
// its first colon (the prefix is ignored), through the registered factories
// (its own framework factory first, then the others in registration order),
// then the built-in classes. Attributes set the attribute element of the same
// name; a value beginning with "*" links the object named after it (at once
// when that object is already attached to the tree, else after the whole
// document is built); a value beginning with "#" hands over a DomGnpReference
// that builds the named element afresh on each request; instantiate="false"
// leaves an element out of a load. Child elements become owned children.
// `init` runs once an object's attributes, links and children are in place;
// objects that waited for a "*" reference are initialised at the end, in
// ascending order of their names.
//
// The factory never deletes what a successful load returns, nor the factories
// registered with it. A failed load deletes the objects it had built. Loads,
// on-demand builds and writes on one factory are serialised by a lock; an
// on-demand build started from an `init` during a load keeps the load's own
// state intact.
class GraphFactory : public DomFactory, public GraphFactoryInterface {
public:
    GraphFactory();
    ~GraphFactory() override;
    GraphFactory(const GraphFactory&) = delete;
    GraphFactory& operator=(const GraphFactory&) = delete;

    // DomFactory
    GraphNodePattern* parseAndResolve(const DomNodeHandle& node, GraphNodePattern* parent, bool onDemand) override;
    void clear() override;

    // GraphFactoryInterface
    GraphNodePattern* loadFile(const std::string& fileName) override;
    void addFactory(GraphNodeFactory* factory) override;
    using GraphFactoryInterface::loadString;
    GraphNodePattern* loadString(const char* buffer, std::size_t length) override;
    std::string buildElement(GraphNodePattern* object) override;

    // The element of the object and its subtree, made in the given document.
    xercesc::DOMElement* buildElement(xercesc::DOMDocument* document, GraphNodePattern* object);
    // Sets one DOM attribute per attribute element of the object.
    void writeAttributes(xercesc::DOMElement* element, GraphNodePattern* object);

    // Forgets every registered factory, the framework factory included.
    void clearFactories();
    // The most elements a text given to loadString may hold (0: no cap); a
    // text with more is refused while it is parsed.
    void setElementLimit(std::size_t limit) { elementLimit_ = limit; }
    // Texts given to loadString are UTF-8 with start tags within these
    // limits (XmlUtility::setStartTagLimits).
    void setStartTagLimits(const XmlUtility::StartTagLimits& limits) { xml_.setStartTagLimits(limits); }
    // For a restricted factory only: loadString builds the objects while it
    // parses the text, instead of parsing it into a tree first and walking
    // that, so that a long document never costs the memory of its tree. The
    // objects and failures are those of a load through the tree, except that
    // the first fault met while reading is the one reported (a tree load
    // reports a malformed text before an unknown class that comes earlier in
    // it), a text found faulty late has had objects made (and deleted) for
    // its first part, a failure from outside the family is reported as caught
    // by loadString rather than parseAndResolve, and getDocument() then
    // gives no document.
    void setStreamingLoad(bool streaming) { streamingLoad_ = streaming; }

    // True for the factory of documents from outside the program
    // (RestrictedGraphFactory).
    bool isRestricted() const { return restricted_; }
    // The top object of the last load or build (null after a failure).
    GraphNodePattern* getRoot();
    // The document of the last loadString.
    DomDocumentPtr getDocument();
    bool isOnDemand();
    // The number of "*" references still waiting (0 after every build).
    std::size_t getPendingReferenceCount();

protected:
    // A factory that knows only the given factories and takes attribute
    // values literally; see RestrictedGraphFactory.
    explicit GraphFactory(const std::vector<GraphNodeFactory*>& factories);

    // The pre-pass that makes "#" references possible: every element under
    // the node, by its "name" attribute; the last of a name wins.
    void registerNamedElements(const DomNodeHandle& node);
    // The element that a node stands for. Text, comments and other nodes that
    // are not elements raise XmlException of type "okException", id
    // "nonInformationalNodeFound" with the node name; a document stands for
    // its first child (after a document type).
    static xercesc::DOMElement* informationalNode(xercesc::DOMNode* node);
    // One element and its subtree; null for a skipped node.
    GraphNodePattern* parseDom(xercesc::DOMNode* node, GraphNodePattern* parent);
    // A new object of the class: factories first, then the built-in classes;
    // else MvcNotFoundException "ClassNotInstantiatedByFactories".
    GraphNodePattern* getGraphNodePattern(const std::string& className);
    void setPropertyValue(GraphNodePattern* object, const std::string& name, const std::string& value);
    // Fills the object's named-object slot of the link name with the target
    // (stored as a GraphNodePattern pointer); false when it has no such slot.
    static bool linkNamedObject(GraphNodePattern* object, GraphNodePattern* target, const std::string& linkName);
    // Copies the value of an attribute element built as an object of its own
    // into the object's attribute element of the same name.
    static void updateGraphNodePatternValue(GraphNodePattern* object, GraphNodePattern* source);

private:
    // Everything one build works on; a nested build works on its own.
    struct BuildState {
        std::vector<std::unique_ptr<ObjectReference>> pendingReferences;
        std::map<std::string, DomNodeHandle> namedElements;
        bool onDemand = false;
        GraphNodePattern* root = nullptr;
        // Children that their parent did not take (elements and virtual
        // nodes keep no children); deleted when the build ends.
        std::vector<std::unique_ptr<GraphNodePattern>> orphans;
    };

    class StreamingBuilder;

    // Every build starts from an empty state; a nested build gives the outer
    // one its state back when it ends.
    class BuildScope {
    public:
        explicit BuildScope(GraphFactory& factory);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        GraphFactory& factory_;
        const bool nested_;
        BuildState outer_;
    };

    GraphNodePattern* build(const DomNodeHandle& node, GraphNodePattern* parent);
    GraphNodePattern* buildWhileParsing(const char* buffer, std::size_t length);
    // Runs the work, which sets result to the top object it built. When the
    // work fails, what it built is deleted and the failure is reported as
    // the loader reports it: an XML failure by its message, a foreign one as
    // caught by the caller named.
    template <typename Work>
    GraphNodePattern* buildOrDiscard(const char* caller, GraphNodePattern*& result, const Work& work);
    // A new object for the element name (the class after its first colon),
    // its class type set.
    GraphNodePattern* makeObject(const std::string& elementName);
    void registerElements(const DomDocumentPtr& document, xercesc::DOMNode* node);
    // Immediate or deferred "*" link; true when deferred.
    bool linkReference(GraphNodePattern* object, const std::string& linkName, const std::string& referencedName);
    void linkOnDemandReference(GraphNodePattern* object, const std::string& linkName, const std::string& value);
    void resolvePendingReferences();
    void attachChild(GraphNodePattern* parent, GraphNodePattern* child);
    GraphNodePattern* makeBuiltIn(const std::string& className);

    XmlUtility xml_;
    XmlNameValueElementVisitor xmlVisitor_;
    PropertyNameValueElementVisitor propertyVisitor_;
    DomDocumentPtr document_;
    std::size_t elementLimit_ = 0;
    bool streamingLoad_ = false;
    BuildState state_;
    std::vector<GraphNodeFactory*> factories_;  // not owned
    FrameworkFactory frameworkFactory_;
    const bool restricted_;
    int activeBuilds_ = 0;
    std::recursive_mutex mutex_;
};

#endif
