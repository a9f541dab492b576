#ifndef ZEMB_FRAMEWORK_MVC_H
#define ZEMB_FRAMEWORK_MVC_H

#include <string>

#include "framework/GraphNode.h"

// A graph object that can be run and given named parameters.
class MVC : public GraphNode {
public:
    virtual void execute() = 0;
    virtual void setParameter(const std::string& name, const std::string& value) {
        (void)name;
        (void)value;
    }
};

// An MVC whose run does nothing; the base of workflows.
class ActionControl : public MVC {
public:
    void execute() override {}
};

// A plain holder ("Container") whose owned children are the objects
// configured inside it.
class Container : public ActionControl {};

#endif
