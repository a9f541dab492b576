#ifndef ZEMB_FRAMEWORK_CALLPARAMETERS_H
#define ZEMB_FRAMEWORK_CALLPARAMETERS_H

#include <string>

#include "framework/GraphNode.h"
#include "framework/NameValueElement.h"

// A parameter set addressed to a named target: "skip", "targetName" and
// Parameter children named after the set ("pParam000", "pParam001", ...).
class CallParameters : public GraphNode {
public:
    CallParameters();

    // Appends a new Parameter named this set's name + "Param00" + the number
    // of children before the call.
    virtual void addParameter(const std::string& paramName, const std::string& value);
    void setSkip(const std::string& skip) { skip_.setValue(skip); }
    std::string getSkip() { return skip_.getValue(); }
    void setTargetName(const std::string& targetName) { targetName_.setValue(targetName); }
    std::string getTargetName() { return targetName_.getValue(); }
    // The value of the first Parameter child with that paramName (exact
    // match), or the empty text.
    std::string findParameterValue(const std::string& paramName);

private:
    StringNameValueElement skip_;
    StringNameValueElement targetName_;
};

#endif
