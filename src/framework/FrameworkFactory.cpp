#include "framework/FrameworkFactory.h"

#include "framework/Environment.h"
#include "framework/XMLNode.h"
#include "framework/XMLSwitchNode.h"

// "FieldParser" joins this list together with the field parser itself; a
// configuration naming it fails as an unknown class until then.
GraphNodePattern* FrameworkFactory::create(const std::string& className) {
    if (className == "GraphNode") return new GraphNode();
    if (className == "Environment") return new Environment();
    if (className == "XMLSwitchNode") return new XMLSwitchNode();
    if (className == "XMLSwitchPath") return new XMLSwitchPath();
    return nullptr;
}
