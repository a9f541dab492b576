#include "framework/XMLSwitchNode.h"

#include <xercesc/dom/DOMElement.hpp>

#include "framework/Environment.h"
#include "framework/XmlUtility.h"
#include "framework/ZembException.h"

XMLSwitchNode::XMLSwitchNode() {
    setClassType("XMLSwitchNode");
    addNamedObject(new NamedObjectPair("matchThis"));
}

void XMLSwitchNode::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "matchThis") {
        matchThis_ = object;
        return;
    }
    GraphNode::addObjectPointer(linkName, object);
}

void XMLSwitchNode::init() {
    if (NamedObjectPair* pair = getNamedObject("matchThis")) {
        matchThis_ = static_cast<GraphNodePattern*>(pair->getObject());
    }
}

void XMLSwitchNode::processElement(xercesc::DOMElement* element) {
    if (matchThis_ == nullptr || element == nullptr) return;
    auto* environment = dynamic_cast<Environment*>(matchThis_);
    if (environment == nullptr) {
        throw ConfigurationException("XMLSwitchNode::processElement() matchThis : " + matchThis_->getName() +
                                     " of class " + matchThis_->getClassType() + " supplies no platform");
    }
    const std::string platform = environment->getPlatform();
    for (xercesc::DOMNode* child : XmlUtility::getChildElements(element)) {
        if (XmlUtility::getAttributeValue(child, "value") == platform) continue;
        // The removed branch stays in the document's memory until the document
        // goes: a "#" reference registered for an element inside it must not
        // be left pointing at a released node.
        element->removeChild(child);
    }
}
