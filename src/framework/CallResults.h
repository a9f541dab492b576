#ifndef ZEMB_FRAMEWORK_CALLRESULTS_H
#define ZEMB_FRAMEWORK_CALLRESULTS_H

#include <string>

#include "framework/GraphNode.h"
#include "framework/NameValueElement.h"

// A result set: a "success" text and Parameter children, named after the set
// ("formCParam000", "formCParam001", ...).
class CallResults : public GraphNode {
public:
    CallResults();

    // Appends a new Parameter named this set's name + "CParam00" + the
    // number of children before the call.
    virtual void addResult(const std::string& paramName, const std::string& value);
    void setSuccess(const std::string& success) { success_.setValue(success); }
    std::string getSuccess() { return success_.getValue(); }

private:
    StringNameValueElement success_;
};

#endif
