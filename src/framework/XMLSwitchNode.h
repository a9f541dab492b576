#ifndef ZEMB_FRAMEWORK_XMLSWITCHNODE_H
#define ZEMB_FRAMEWORK_XMLSWITCHNODE_H

#include "framework/XMLNode.h"

// Keeps, of its element's child elements, only those whose "value" attribute
// equals the platform text of the object linked as "matchThis" (an
// Environment), so one configuration can describe several platforms. The
// linked object must already be built when the switch is read: a "*"
// reference to an earlier, completed branch. An environment's name always
// reads empty, so the link is written matchThis="*": the first nameless
// object attached so far.
class XMLSwitchNode : public XMLNode {
public:
    XMLSwitchNode();

    // "matchThis" stores the object; other names fail as in GraphNode.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    // Takes the object of the "matchThis" slot (null when it was not filled).
    void init() override;
    // Removes every child element whose "value" differs from the platform
    // text. Without a matchThis the element is left as it is. A matchThis
    // that is no Environment raises ConfigurationException.
    void processElement(xercesc::DOMElement* element) override;

    GraphNodePattern* getMatchThis() const { return matchThis_; }

private:
    GraphNodePattern* matchThis_ = nullptr;  // not owned
};

#endif
