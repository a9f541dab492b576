/*
 * Loads one parameter document per call, then either hands its tree to the caller or copies texts
 * out of it. Every call goes through build, which first resets the class factories of the one
 * graph factory they share. The two readers look only at the root's direct children, and the tree
 * is deleted when they return or throw.
 */
#include "framework/GraphFactoryHolder.h"

#include "framework/Parameter.h"
#include "framework/ParameterFactory.h"
#include "framework/RestrictedGraphFactory.h"

GraphFactoryHolder::GraphFactoryHolder()
    : parameters_(std::make_unique<ParameterFactory>()), graphFactory_(std::make_unique<RestrictedGraphFactory>()) {}

GraphFactoryHolder::~GraphFactoryHolder() = default;

std::unique_ptr<GraphNodePattern> GraphFactoryHolder::build(const std::string& xml, GraphNodeFactory* factory) {
    // Only this call's factory: one passed to an earlier call may be gone.
    graphFactory_->clearFactories();
    graphFactory_->addFactory(factory != nullptr ? factory : parameters_.get());
    return std::unique_ptr<GraphNodePattern>(graphFactory_->loadString(xml.data(), xml.size()));
}

// release() passes the root to the caller, who must delete it.
GraphNodePattern* GraphFactoryHolder::load(const std::string& xml, GraphNodeFactory* factory) {
    return build(xml, factory).release();
}

std::string GraphFactoryHolder::findParameterValue(const std::string& xml, GraphNodeFactory* factory,
                                                   const std::string& paramName) {
    std::unique_ptr<GraphNodePattern> root = build(xml, factory);
    if (!root) return std::string();
    for (GraphNodePattern* child : root->getGraphNodes()) {
        // The presence test comes first, so a child without "paramName" never matches, even when
        // the name sought is empty.
        if (hasAttribute(child, "paramName") && readAttributeValue(child, "paramName") == paramName) {
            return readAttributeValue(child, "value");
        }
    }
    // An absent parameter and one whose value is empty give the same result.
    return std::string();
}

std::vector<std::string> GraphFactoryHolder::getParameterNames(const std::string& xml, GraphNodeFactory* factory) {
    std::vector<std::string> names;
    std::unique_ptr<GraphNodePattern> root = build(xml, factory);
    if (!root) return names;
    for (GraphNodePattern* child : root->getGraphNodes()) {
        if (hasAttribute(child, "paramName")) names.push_back(readAttributeValue(child, "paramName"));
    }
    return names;
}
