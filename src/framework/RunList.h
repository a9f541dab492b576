#ifndef ZEMB_FRAMEWORK_RUNLIST_H
#define ZEMB_FRAMEWORK_RUNLIST_H

#include <string>

#include "framework/GraphNode.h"

class CallParameters;

// A list of parameter sets (CallParameters children).
class RunList : public GraphNode {
public:
    RunList();

    // Appends a new set with the three texts and returns it; the list owns it.
    CallParameters* addCallParameters(const std::string& name, const std::string& targetName,
                                      const std::string& skip);
};

#endif
