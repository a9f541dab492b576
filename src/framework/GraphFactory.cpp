/*
 * Turns XML into a tree of graph objects and writes such a tree back as XML. An ordinary load
 * parses the whole document, registers its named elements, builds the objects depth first, and
 * then resolves the references whose targets did not exist yet. A restricted factory takes "*" and
 * "#" values as plain text and can build straight from the parser's events. What belongs to one
 * build sits in state_, which BuildScope sets aside when an init starts another build; the
 * recursive mutex lets that call in on the same thread.
 */
#include "framework/GraphFactory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <xercesc/dom/DOM.hpp>

#include "framework/DomGnpReference.h"
#include "framework/EventSupport.h"
#include "framework/GraphFactoryWrapper.h"
#include "framework/GraphNodeFactory.h"
#include "framework/MVC.h"
#include "framework/NameValueElement.h"
#include "framework/ObjectNameMap.h"
#include "framework/ObjectPool.h"
#include "framework/StateContext.h"
#include "framework/XMLNode.h"
#include "framework/XmlText.h"
#include "framework/ZembException.h"

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

// Raised when the property visitor refuses a value: the load then ends with
// the loader's catch-all failure, as for any foreign exception.
struct PropertyNotSettable {};

// The element a node stands for, or null for text, comments and anything
// else that is not an element (a document stands for its first child).
DOMElement* elementOf(DOMNode* node) {
    // A leading document type is stepped over, but the node after it must be the element: a
    // document that opens with a comment gives null, so its load returns null as well.
    if (node == nullptr) return nullptr;
    const DOMNode::NodeType type = node->getNodeType();
    if (type == DOMNode::TEXT_NODE || type == DOMNode::COMMENT_NODE) return nullptr;
    if (type == DOMNode::DOCUMENT_NODE) {
        DOMNode* first = node->getFirstChild();
        if (first != nullptr && first->getNodeType() == DOMNode::DOCUMENT_TYPE_NODE) first = first->getNextSibling();
        return elementOf(first);
    }
    return type == DOMNode::ELEMENT_NODE ? static_cast<DOMElement*>(node) : nullptr;
}

bool startsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

}  // namespace

// --- construction ----------------------------------------------------------

GraphFactory::GraphFactory() : restricted_(false) {
    addFactory(&frameworkFactory_);
    frameworkFactory_.setGraphFactory(this);
}

// A restricted factory knows only the classes of the factories added to it: neither the framework
// factory nor the built-in classes are asked. Null entries are dropped.
GraphFactory::GraphFactory(const std::vector<GraphNodeFactory*>& factories) : restricted_(true) {
    for (GraphNodeFactory* factory : factories) addFactory(factory);
    // Neither the program nor its servers write a document type: one in a
    // document from outside is an attack on the parser, never data.
    xml_.setDocumentTypeRefused(true);
}

GraphFactory::~GraphFactory() { clear(); }

void GraphFactory::addFactory(GraphNodeFactory* factory) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Only the pointer is kept and nothing here deletes it, so the factory must live as long as it
    // can be asked. The first factory added that knows a class makes it.
    if (factory != nullptr) factories_.push_back(factory);
}

void GraphFactory::clearFactories() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    factories_.clear();
}

void GraphFactory::clear() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A reference asked for a tree while a build runs (from an `init`): the
    // running build's state is set aside by parseAndResolve, not dropped here.
    if (activeBuilds_ > 0) return;
    state_.pendingReferences.clear();
    state_.namedElements.clear();
}

// The tree belongs to the caller of the load, so the pointer is good only while that tree exists.
GraphNodePattern* GraphFactory::getRoot() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return state_.root;
}

DomDocumentPtr GraphFactory::getDocument() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return document_;
}

bool GraphFactory::isOnDemand() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return state_.onDemand;
}

std::size_t GraphFactory::getPendingReferenceCount() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return state_.pendingReferences.size();
}

// --- loading ---------------------------------------------------------------

GraphNodePattern* GraphFactory::loadFile(const std::string& fileName) {
    std::error_code error;
    // The error code overload does not throw: for a missing file the test is false and the open
    // below reports it. Some platforms let a stream open a directory.
    if (std::filesystem::is_directory(fileName, error)) throw ConfigurationException("Cant open " + fileName);
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw ConfigurationException("Cant open " + fileName);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ConfigurationException("Cant open " + fileName);
    return loadString(text.data(), text.size());
}

GraphNodePattern* GraphFactory::loadString(const char* buffer, std::size_t length) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    clear();
    try {
        if (restricted_ && streamingLoad_) {
            document_.reset();
            return buildWhileParsing(buffer, length);
        }
        // Held here as well: a load started from an `init` of this load may
        // replace document_ while this document is still being walked.
        DomDocumentPtr document = xml_.parseDom(buffer, length, elementLimit_);
        document_ = document;
        return parseAndResolve(DomNodeHandle(document, document.get()), nullptr, false);
    } catch (const XmlException& e) {
        throw ZembException(e.getMessage());
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ZembException("Unknown Exception caught by GraphFactory::loadString");
    }
}

// nested_ is taken before the count rises, so it tells whether another build was already running.
// The running build's state is moved aside and replaced by an empty one, so the new build cannot
// mix its root, references or orphans with the outer ones.
GraphFactory::BuildScope::BuildScope(GraphFactory& factory)
    : factory_(factory), nested_(factory.activeBuilds_ > 0), outer_(std::move(factory.state_)) {
    factory_.state_ = BuildState();
    ++factory_.activeBuilds_;
}

// Runs on success and on a throw, so the outer build gets its own state back either way. An
// outermost build has nothing to restore and leaves its state in place, which is why getRoot and
// isOnDemand still answer after a load.
GraphFactory::BuildScope::~BuildScope() {
    --factory_.activeBuilds_;
    if (nested_) factory_.state_ = std::move(outer_);
}

// The scope comes first because it resets state_, names and onDemand flag included. Names are
// registered before any object is built, so a "#" value may refer to an element further down. Only
// the subtree of the given node is registered, so an on-demand build finds no names outside it.
GraphNodePattern* GraphFactory::parseAndResolve(const DomNodeHandle& node, GraphNodePattern* parent, bool onDemand) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const BuildScope scope(*this);
    registerNamedElements(node);
    state_.onDemand = onDemand;
    return build(node, parent);
}

// The work stores its tree in result, which is passed by reference so that a later failure, such
// as a reference that cannot be resolved, still finds the tree to delete. On success the orphans
// go, as no deferred reference is left to name them.
template <typename Work>
GraphNodePattern* GraphFactory::buildOrDiscard(const char* caller, GraphNodePattern*& result, const Work& work) {
    auto discard = [&]() {
        state_.pendingReferences.clear();
        state_.orphans.clear();
        delete result;
        result = nullptr;
        state_.root = nullptr;
    };
    try {
        work();
        state_.orphans.clear();
        return result;
    } catch (const XmlException& e) {
        discard();
        throw ZembException(e.getMessage());
    } catch (const ZembException&) {
        discard();
        throw;
    } catch (...) {
        // A refused property value arrives here as PropertyNotSettable. The message then ends in
        // "parseAndResolve" for a DOM build and in "loadString" for a streaming one.
        discard();
        throw ZembException(std::string("Unknown Exception caught by GraphFactory::") + caller);
    }
}

GraphNodePattern* GraphFactory::build(const DomNodeHandle& node, GraphNodePattern* parent) {
    GraphNodePattern* result = nullptr;
    return buildOrDiscard("parseAndResolve", result, [&] {
        result = parseDom(node.getNode(), parent);
        resolvePendingReferences();
    });
}

void GraphFactory::registerNamedElements(const DomNodeHandle& node) {
    registerElements(node.getDocument(), node.getNode());
}

void GraphFactory::registerElements(const DomDocumentPtr& document, DOMNode* node) {
    DOMElement* element = elementOf(node);
    if (element == nullptr) return;
    // Parents are entered before their children and a later entry replaces an earlier one, so of
    // several elements with one name the last in document order is found. Elements with
    // instantiate="false" are entered too, which lets a "#" value reach them.
    state_.namedElements[XmlUtility::getAttributeValue(element, "name")] = DomNodeHandle(document, element);
    for (DOMNode* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        registerElements(document, child);
    }
}

DOMElement* GraphFactory::informationalNode(DOMNode* node) {
    DOMElement* element = elementOf(node);
    if (element != nullptr) return element;
    std::string name = "#document";
    if (node != nullptr && node->getNodeType() != DOMNode::DOCUMENT_NODE) name = XmlText::fromXml(node->getNodeName());
    throw XmlException(ExceptionType::okException, XmlException::nonInformationalNodeFound, name);
}

// Builds one element and its subtree: make the object, apply its attributes, attach the finished
// children, then init. Children are thus initialised before their parent, unless a deferred
// reference postpones their init. The parent argument only tells whether this is the top object.
GraphNodePattern* GraphFactory::parseDom(DOMNode* node, GraphNodePattern* parent) {
    // Text, comments and other non-elements are skipped without the cost of
    // raising the "okException" signal for each of them.
    DOMElement* element = elementOf(node);
    if (element == nullptr) return nullptr;

    // Skips the element with its whole subtree in an ordinary load. An on-demand build turns the
    // test off, because the element asked for may itself be marked this way.
    if (!restricted_ && !state_.onDemand && XmlUtility::getAttributeValue(element, "instantiate") == "false") {
        return nullptr;
    }
    const std::string elementName = XmlText::fromXml(element->getNodeName());
    const std::size_t colon = elementName.find(':');
    const std::string className = colon == std::string::npos ? elementName : elementName.substr(colon + 1);
    std::unique_ptr<GraphNodePattern> object(makeObject(elementName));
    if (parent == nullptr) state_.root = object.get();

    bool deferred = false;
    const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
    const XMLSize_t count = attributes != nullptr ? attributes->getLength() : 0;
    for (XMLSize_t i = 0; i < count; ++i) {
        const DOMNode* attribute = attributes->item(i);
        const std::string name = XmlText::fromXml(attribute->getNodeName());
        const std::string value = XmlText::fromXml(attribute->getNodeValue());
        if (!restricted_ && startsWith(value, "*")) {
            // The call stands before || so that it runs even when an earlier attribute was already
            // deferred. "*pool" looks for the object named "pool"; it is found at once only if it
            // already hangs in the tree, while a later sibling is found after the whole tree is
            // built.
            deferred = linkReference(object.get(), name, value.substr(1)) || deferred;
        } else if (!restricted_ && startsWith(value, "#")) {
            linkOnDemandReference(object.get(), name, value);
        } else {
            setPropertyValue(object.get(), name, value);
        }
    }

    // Documents from outside the program never see their DOM handed to an object.
    if (!restricted_ && startsWith(className, "XML")) {
        // init runs here, before processElement gets the element, and again once the children are
        // attached or the deferred references are linked, so an init of these classes must bear a
        // second call.
        object->init();
        if (auto* xmlNode = dynamic_cast<XMLNode*>(object.get())) xmlNode->processElement(element);
    }

    for (DOMNode* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        // A null result is a skipped child: text, a comment or an element not to be instantiated.
        // A child is complete with its own subtree before it is attached.
        if (GraphNodePattern* built = parseDom(child, object.get())) attachChild(object.get(), built);
    }

    // An object with an unresolved reference is initialised by resolvePendingReferences instead,
    // when its links are set.
    if (!deferred) object->init();
    return object.release();
}

GraphNodePattern* GraphFactory::makeObject(const std::string& elementName) {
    // A namespace prefix plays no part in choosing the class: for "a:Container" the colon is at 1
    // and the class name is "Container".
    const std::size_t colon = elementName.find(':');
    const std::string className = colon == std::string::npos ? elementName : elementName.substr(colon + 1);
    std::unique_ptr<GraphNodePattern> object;
    try {
        object.reset(getGraphNodePattern(className));
        object->setClassType(className);
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ZembException("GraphFactory::parseDom error : " + className + " is not derived from GraphNodePattern");
    }
    if (object->getAttributes().empty()) {
        throw ZembException("GraphFactory::parseDom node : " + className +
                            " was not properly instantiated, GraphNodePattern() was not called.");
    }
    return object.release();
}

// The restricted load of parseDom, driven by the parser: an object is made
// and given its attributes at its start tag, and at its end tag it is
// initialised and handed to its parent, the order in which parseDom does
// the same. Only the objects on the way down to the element being read
// exist apart from the tree built so far.
class GraphFactory::StreamingBuilder : public XmlElementHandler {
public:
    explicit StreamingBuilder(GraphFactory& factory) : factory_(factory) {}

    // The top object, owned by the caller from here on; null when the
    // document's first node is no element.
    GraphNodePattern* release() { return result_.release(); }

    void documentStartsWithNonElement() override { skipped_ = true; }

    void startElement(const std::string& name, const Attributes& attributes) override {
        if (skipped_) return;
        std::unique_ptr<GraphNodePattern> object(factory_.makeObject(name));
        if (open_.empty()) factory_.state_.root = object.get();
        // Values go in as plain text, a leading "*" or "#" included. The object joins the stack
        // only afterwards, so a refused value deletes it here.
        for (const auto& [attribute, value] : attributes) factory_.setPropertyValue(object.get(), attribute, value);
        open_.push_back(std::move(object));
    }

    // For a top element A holding B: the end of B pops B, initialises it and hands it to A, now at
    // the back; the end of A empties the stack and makes A the result.
    void endElement() override {
        if (skipped_ || open_.empty()) return;
        std::unique_ptr<GraphNodePattern> object = std::move(open_.back());
        open_.pop_back();
        object->init();
        if (open_.empty()) {
            result_ = std::move(object);
        } else {
            factory_.attachChild(open_.back().get(), object.release());
        }
    }

private:
    GraphFactory& factory_;
    std::vector<std::unique_ptr<GraphNodePattern>> open_;
    std::unique_ptr<GraphNodePattern> result_;
    bool skipped_ = false;
};

GraphNodePattern* GraphFactory::buildWhileParsing(const char* buffer, std::size_t length) {
    // A restricted load links nothing, so there are no references to
    // resolve.
    const BuildScope scope(*this);
    GraphNodePattern* result = nullptr;
    return buildOrDiscard("loadString", result, [&] {
        // Objects the builder still holds go with it when the parse fails.
        StreamingBuilder builder(*this);
        xml_.parseElements(buffer, length, builder, elementLimit_);
        result = builder.release();
    });
}

void GraphFactory::attachChild(GraphNodePattern* parent, GraphNodePattern* child) {
    parent->addGraphNode(child);
    // A GraphNode is taken to keep its children, so its list is not fetched and searched for every
    // child added.
    if (dynamic_cast<GraphNode*>(parent) != nullptr) return;
    // Attribute elements and virtual nodes ignore children: keep the child
    // until the build ends (deferred references may still name it), then
    // delete it instead of losing it.
    const GraphNodeList taken = parent->getGraphNodes();
    if (std::find(taken.begin(), taken.end(), child) == taken.end()) {
        state_.orphans.emplace_back(child);
    }
}

// Tells whether the link was put off; parseDom then holds back the object's init. A target that is
// found goes first to a named pair of that name, then to addObjectPointer, and if that refuses
// with addObjectPointerError the target's value is copied into the object instead.
bool GraphFactory::linkReference(GraphNodePattern* object, const std::string& linkName,
                                 const std::string& referencedName) {
    GraphNodePattern* target = state_.root != nullptr ? state_.root->findGraphNode(referencedName) : nullptr;
    if (target == nullptr) {
        state_.pendingReferences.push_back(std::make_unique<ObjectReference>(object, linkName, referencedName));
        return true;
    }
    try {
        if (!linkNamedObject(object, target, linkName)) object->addObjectPointer(linkName, target);
    } catch (const ConfigurationException& e) {
        if (e.getId() != ConfigurationException::addObjectPointerError) throw;
        updateGraphNodePatternValue(object, target);
    }
    return false;
}

void GraphFactory::linkOnDemandReference(GraphNodePattern* object, const std::string& linkName,
                                         const std::string& value) {
    auto found = state_.namedElements.find(value.substr(1));
    if (found == state_.namedElements.end()) {
        throw MvcNotFoundException("GraphFactory::parseDom() Element reference : ( " + linkName + "=" + value +
                                   " ) not defined. node : " + object->getClassType());
    }
    // The handle carries the document along with the element, so the reference can build from it
    // after this load. If addObjectPointer throws, the unique_ptr still owns the reference and
    // deletes it.
    auto reference = std::make_unique<DomGnpReference>();
    reference->setFactory(this);
    reference->setElement(found->second);
    object->addObjectPointer(linkName, reference.get());
    // The receiving object owns the reference from here on.
    reference.release();
}

// Works in two passes: every link is set first, and only then are the objects initialised, so an
// init finds all deferred links in place. An object with two deferred references is initialised
// once.
void GraphFactory::resolvePendingReferences() {
    const std::size_t count = state_.pendingReferences.size();
    ObjectNameMap toInitialise;
    for (std::size_t i = 0; i < count; ++i) {
        const ObjectReference& reference = *state_.pendingReferences[i];
        GraphNodePattern* object = reference.getObject();
        GraphNodePattern* target =
            state_.root != nullptr ? state_.root->findGraphNode(reference.getReferencedName()) : nullptr;
        if (target == nullptr) {
            const std::string message = "Object reference : ( " + reference.getAttributeName() + "=" +
                                        reference.getReferencedName() + " ) not defined. node : " +
                                        object->getClassType();
            state_.pendingReferences.clear();
            throw MvcNotFoundException(message);
        }
        object->addObjectPointer(reference.getAttributeName(), target);
        // An object of a name already noted is not noted again.
        const std::string name = object->getName();
        if (toInitialise.get(name) == nullptr) toInitialise.put(name, object);
    }
    state_.pendingReferences.clear();
    for (void* object : toInitialise.values()) static_cast<GraphNodePattern*>(object)->init();
}

GraphNodePattern* GraphFactory::getGraphNodePattern(const std::string& className) {
    for (GraphNodeFactory* factory : factories_) {
        if (GraphNodePattern* object = factory->create(className)) return object;
    }
    if (!restricted_) {
        if (GraphNodePattern* object = makeBuiltIn(className)) return object;
    }
    throw MvcNotFoundException(ExceptionType::errorStop, MvcNotFoundException::ClassNotInstantiatedByFactories,
                               "GraphFactory::getGraphNodePattern() Unhandled Object Type : " + className);
}

// "CallThread" is no graph object (it takes no class type, attributes or
// children), so an element of that class fails as an unknown class.
GraphNodePattern* GraphFactory::makeBuiltIn(const std::string& className) {
    if (className == "Container") return new Container();
    if (className == "EventSupport") return new EventSupport();
    if (className == "GraphFactoryWrapper") {
        auto* wrapper = new GraphFactoryWrapper();
        wrapper->setGraphFactory(this);
        return wrapper;
    }
    if (className == "ObjectPool") return new ObjectPool();
    if (className == "StateContext") return new StateContext();
    return nullptr;
}

// Offers the name and value to the object's attributes in turn. The visitor reports a match by
// throwing visitorSucceeded, which also ends the loop; if no attribute answers, the method returns
// quietly and the property is ignored.
void GraphFactory::setPropertyValue(GraphNodePattern* object, const std::string& name, const std::string& value) {
    propertyVisitor_.setPropertyName(name);
    propertyVisitor_.setPropertyValue(value);
    const AttributeList attributes = object->getAttributes();
    try {
        for (NameValueElement* element : attributes) {
            if (element != nullptr) element->accept(propertyVisitor_);
        }
    } catch (const VisitorConfigurationException& e) {
        if (e.getId() == VisitorConfigurationException::visitorSucceeded) return;
        throw PropertyNotSettable();
    }
}

bool GraphFactory::linkNamedObject(GraphNodePattern* object, GraphNodePattern* target, const std::string& linkName) {
    NamedObjectList* pairs = object->getNamedObjects();
    if (pairs == nullptr) return false;
    for (NamedObjectPair* pair : *pairs) {
        if (pair != nullptr && pair->getName() == linkName) {
            pair->setObject(target);
            return true;
        }
    }
    return false;
}

// Copies a value instead of linking a pointer. The attribute is matched by the source's name, not
// by that of the link: with size="*width" and an attribute element named "width" as target, the
// object's own attribute "width" receives the value. It is copied once and does not follow later
// changes.
void GraphFactory::updateGraphNodePatternValue(GraphNodePattern* object, GraphNodePattern* source) {
    const std::string name = source->getName();
    for (NameValueElement* element : object->getAttributes()) {
        if (element == nullptr || element->getName() != name) continue;
        auto* sourceElement = dynamic_cast<NameValueElement*>(source);
        if (sourceElement == nullptr) {
            // Only an attribute element has a value to copy.
            throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addAttributeError,
                                         "GraphFactory::updateGraphNodePatternValue() object : " + name +
                                             " has no value to copy to node: " + object->getClassType() + "." +
                                             object->getName());
        }
        element->setValue(sourceElement->getValue());
        return;
    }
    throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addAttributeError,
                                 "GraphFactory::updateGraphNodePatternValue() unable to find attribute: " + name +
                                     " in node: " + object->getClassType() + "." + object->getName());
}

// --- writing ---------------------------------------------------------------

namespace {

void setPrefix(DOMElement* element, const std::string& prefix) {
    // An element is made without a prefix; setting an empty one again would
    // only be refused for elements without a namespace.
    if (prefix.empty()) return;
    try {
        element->setPrefix(XmlText::toXml(prefix).c_str());
    } catch (const xercesc::DOMException& e) {
        throw XmlException("GraphFactory::buildElement() Error calling domNode.setPrefix : " + prefix + " " +
                           XmlText::fromXml(e.getMessage()));
    }
}

}  // namespace

// The top object becomes the document element, made along with the document. The overload below
// builds the children in the same document, as a DOM node can only be appended within the document
// that made it.
std::string GraphFactory::buildElement(GraphNodePattern* object) {
    if (object == nullptr) return std::string();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    DomDocumentPtr document = XmlUtility::createDocument(object->getNameSpace(), object->getClassType());
    DOMElement* element = document->getDocumentElement();
    // Attributes are written in full before the children, because each child points the shared
    // xmlVisitor_ at its own element.
    writeAttributes(element, object);
    setPrefix(element, object->getPrefix());
    for (GraphNodePattern* child : object->getGraphNodes()) element->appendChild(buildElement(document.get(), child));
    std::unique_ptr<RawXml> raw = xml_.writeNode(document.get());
    if (!raw) return std::string();
    return std::string(raw->getData(), static_cast<std::size_t>(raw->getSize()));
}

// Calls itself for each child and returns the element unattached; the caller appends it. The
// element belongs to the document, so nothing has to be freed here when a child throws.
DOMElement* GraphFactory::buildElement(xercesc::DOMDocument* document, GraphNodePattern* object) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    DOMElement* element = nullptr;
    try {
        element = document->createElementNS(XmlText::toXml(object->getNameSpace()).c_str(),
                                             XmlText::toXml(object->getClassType()).c_str());
    } catch (const xercesc::DOMException& e) {
        throw XmlException("GraphFactory::buildElement() Error creating element : " + object->getClassType() + " " +
                           XmlText::fromXml(e.getMessage()));
    }
    writeAttributes(element, object);
    setPrefix(element, object->getPrefix());
    for (GraphNodePattern* child : object->getGraphNodes()) element->appendChild(buildElement(document, child));
    return element;
}

void GraphFactory::writeAttributes(DOMElement* element, GraphNodePattern* object) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The visitor is a member used by every write of this factory, so it is given its element
    // under the lock and before an attribute is visited.
    xmlVisitor_.setElement(element);
    const AttributeList attributes = object->getAttributes();
    for (NameValueElement* attribute : attributes) {
        if (attribute != nullptr) attribute->accept(xmlVisitor_);
    }
}
