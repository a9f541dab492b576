/*
 * Makes framework objects from their class names. A new FieldParser receives the graph factory
 * held here, because it needs one to load its description; while none is set, its read throws
 * before any file is opened.
 */
#include "framework/FrameworkFactory.h"

#include "framework/Environment.h"
#include "framework/FieldParser.h"
#include "framework/XMLNode.h"
#include "framework/XMLSwitchNode.h"

GraphNodePattern* FrameworkFactory::create(const std::string& className) {
    if (className == "FieldParser") {
        auto* parser = new FieldParser();
        if (graphFactory_ != nullptr) parser->setGraphFactory(graphFactory_);
        return parser;
    }
    if (className == "GraphNode") return new GraphNode();
    if (className == "Environment") return new Environment();
    if (className == "XMLSwitchNode") return new XMLSwitchNode();
    if (className == "XMLSwitchPath") return new XMLSwitchPath();
    return nullptr;
}
