#ifndef ZEMB_FRAMEWORK_STRATEGY_H
#define ZEMB_FRAMEWORK_STRATEGY_H

// The bases of a replaceable algorithm and of the object that holds one.
class Strategy {
public:
    virtual ~Strategy() = default;
};

class StrategyContext {
public:
    virtual ~StrategyContext() = default;
};

#endif
