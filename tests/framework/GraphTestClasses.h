#ifndef ZEMB_TESTS_GRAPHTESTCLASSES_H
#define ZEMB_TESTS_GRAPHTESTCLASSES_H

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include "framework/GnpReference.h"
#include "framework/GraphNode.h"
#include "framework/GraphNodeFactory.h"
#include "framework/GraphNodeVirtual.h"
#include "framework/NameValueElement.h"
#include "framework/TypedNameValueElements.h"
#include "framework/XMLNode.h"
#include "framework/ZembException.h"

// Classes that the graph factory tests build from their fixture documents.
namespace graphtest {

// Every `init` in the order it ran, as the object's name.
inline std::vector<std::string>& initLog() {
    static std::vector<std::string> log;
    return log;
}

// Objects of the test classes alive now: a failed load must leave none.
inline std::atomic<int>& liveObjects() {
    static std::atomic<int> count{0};
    return count;
}

struct Counted {
    Counted() { ++liveObjects(); }
    ~Counted() { --liveObjects(); }
};

// A configurable object with typed attributes, a named-object slot "slot",
// links whose names begin with "peer" and on-demand references whose names
// begin with "maker" (owned).
class Gadget : public GraphNode, private Counted {
public:
    Gadget() {
        addAttribute(&label);
        addAttribute(&size);
        addAttribute(&enabled);
        addAttribute(&ratio);
        addNamedObject(new NamedObjectPair("slot"));
    }

    void init() override {
        ++initCount;
        initLog().push_back(getName());
    }

    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override {
        if (linkName.rfind("peer", 0) == 0 || linkName == "slot") {
            links.emplace_back(linkName, object);
            return;
        }
        if (linkName.rfind("maker", 0) == 0) {
            auto* reference = dynamic_cast<GnpReference*>(object);
            if (reference == nullptr) throw ZembException("Gadget::addObjectPointer() " + linkName + " is no reference");
            makers[linkName].reset(reference);
            return;
        }
        GraphNode::addObjectPointer(linkName, object);
    }

    // The object linked under the name (the last one), or null.
    GraphNodePattern* link(const std::string& name) const {
        GraphNodePattern* found = nullptr;
        for (const auto& entry : links) {
            if (entry.first == name) found = entry.second;
        }
        return found;
    }
    GraphNodePattern* slot() { return static_cast<GraphNodePattern*>(getNamedObject("slot")->getObject()); }

    StringNameValueElement label{"label", "none"};
    IntNameValueElement size{"size", 0};
    BoolNameValueElement enabled{"enabled", false};
    FloatNameValueElement ratio{"ratio", 1.0f};
    std::vector<std::pair<std::string, GraphNodePattern*>> links;
    // By link name (the DOM hands attributes over in the order of their names).
    std::map<std::string, std::unique_ptr<GnpReference>> makers;
    int initCount = 0;
};

// A class that gives its objects a prefix and a namespace of its own.
class PrefixedGadget : public Gadget {
public:
    PrefixedGadget() {
        setPrefix("zb");
        setNameSpace("urn:zemb:gadget");
    }
};

// Asks its first reference for a tree while the document is still being read.
class EagerGadget : public Gadget {
public:
    void init() override {
        Gadget::init();
        if (!makers.empty() && !built) built.reset(makers.begin()->second->getGraphNodePattern());
    }
    std::unique_ptr<GraphNodePattern> built;
};

// Holds an element type that the property visitor cannot set.
class BitGadget : public GraphNode, private Counted {
public:
    BitGadget() { addAttribute(&bits); }
    BitArrayNameValueElement bits{"bits"};
};

// A node without attribute elements.
class Hollow : public GraphNodeVirtual, private Counted {};

// An XML-family object that fails while it looks at its element.
class XMLRefusingNode : public XMLNode, private Counted {
public:
    void processElement(xercesc::DOMElement*) override { throw XmlException("XMLRefusingNode::processElement() refused"); }
};

class TestFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override {
        asked.push_back(className);
        if (className == "Gadget") return new Gadget();
        if (className == "PrefixedGadget") return new PrefixedGadget();
        if (className == "EagerGadget") return new EagerGadget();
        if (className == "BitGadget") return new BitGadget();
        if (className == "Hollow") return new Hollow();
        if (className == "XMLRefusingNode") return new XMLRefusingNode();
        if (className == "Container") return new Gadget();
        if (className == "StringNameValueElement") return new StringNameValueElement();
        if (className == "IntNameValueElement") return new IntNameValueElement();
        if (className == "Broken") throw std::runtime_error("not a graph object");
        return nullptr;
    }
    std::vector<std::string> asked;
};

// Class types, names, attribute texts and children of a tree, as one text:
// two trees are equal when their descriptions are.
inline std::string describe(GraphNodePattern* node) {
    std::string text = node->getClassType() + "(";
    for (NameValueElement* attribute : node->getAttributes()) {
        text += attribute->getName() + "=" + attribute->getValue() + ";";
    }
    text += ")[";
    for (GraphNodePattern* child : node->getGraphNodes()) text += describe(child);
    return text + "]";
}

}  // namespace graphtest

#endif
