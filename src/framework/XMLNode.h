#ifndef ZEMB_FRAMEWORK_XMLNODE_H
#define ZEMB_FRAMEWORK_XMLNODE_H

#include <xercesc/util/XercesDefs.hpp>

#include "framework/GraphNode.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

// A graph object that sees the DOM element it was made from while the
// document is read: the graph factory calls `init` and then `processElement`
// on every object whose class type begins with "XML", before it builds the
// element's children, so the object may still change which children exist.
class XMLNode : public GraphNode {
public:
    void init() override {}
    virtual void processElement(xercesc::DOMElement* /*element*/) {}
};

// Groups the objects of one branch of an XMLSwitchNode; its "value"
// attribute in the document says which platform the branch is for.
class XMLSwitchPath : public XMLNode {};

#endif
