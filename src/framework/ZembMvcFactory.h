#ifndef ZEMB_FRAMEWORK_ZEMBMVCFACTORY_H
#define ZEMB_FRAMEWORK_ZEMBMVCFACTORY_H

#include "framework/GraphNodeFactory.h"

// Makes the framework's models by class name: "HttpCommuncationModel".
class ZembMvcFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override;
};

#endif
