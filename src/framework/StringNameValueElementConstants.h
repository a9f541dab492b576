#ifndef ZEMB_FRAMEWORK_STRINGNAMEVALUEELEMENTCONSTANTS_H
#define ZEMB_FRAMEWORK_STRINGNAMEVALUEELEMENTCONSTANTS_H

#include "framework/GraphNode.h"

// A set of named texts given in a configuration as named-value children.
// Once built, `init` turns every child into a StringNameValueElement with the
// child's name and value text, so code finds the texts by name with
// getGraphNode. Children that are not named values are kept as they are.
class StringNameValueElementConstants : public GraphNode {
public:
    void init() override;
};

#endif
