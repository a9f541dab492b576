/*
 * Turns an XML document into a run of MVC objects: each top-level item names a child of this
 * workflow, and the children are executed in document order until a name cannot be resolved.
 */
#include "framework/Workflow.h"

#include <iostream>
#include <memory>

#include "framework/Parameter.h"
#include "framework/RestrictedGraphFactory.h"

Workflow::Workflow() = default;

Workflow::~Workflow() = default;

void Workflow::processXmlEvent(const char* data, std::size_t length) {
    if (!loader_) loader_ = std::make_unique<RestrictedGraphFactory>();
    // The loader is reused between events, so its list is rebuilt to hold just the factory
    // currently set.
    loader_->clearFactories();
    loader_->addFactory(factory_);
    if (data == nullptr) length = 0;
    // The parsed tree is owned here and is freed on every way out, including the early returns.
    std::unique_ptr<GraphNodePattern> root(loader_->loadString(data != nullptr ? data : "", length));
    if (!root) return;
    for (GraphNodePattern* item : root->getGraphNodes()) {
        const std::string target = readAttributeValue(item, "targetName");
        MVC* mvc = nullptr;
        for (GraphNodePattern* child : getGraphNodes()) {
            if (child->getName() == target) {
                mvc = dynamic_cast<MVC*>(child);
                // The first child with the name decides; if it is not an MVC, later children of
                // the same name are not tried.
                break;
            }
        }
        if (mvc == nullptr) {
            std::cout << "Workflow::processXmlEvent() There is no MVC object named : " << target << std::endl;
            // Items before this one have already been executed; the remaining ones are skipped.
            return;
        }
        mvc->execute();
    }
}
