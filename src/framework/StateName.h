#ifndef ZEMB_FRAMEWORK_STATENAME_H
#define ZEMB_FRAMEWORK_STATENAME_H

#include <string>

// Answers the name of a state machine's current state.
class StateName {
public:
    virtual ~StateName() = default;
    virtual std::string getStateName() = 0;
};

#endif
