#ifndef ZEMB_TOOLS_RUNNER_H
#define ZEMB_TOOLS_RUNNER_H

#include "framework/ZembException.h"

// The body of a thread that a CallThread runs: `execute` receives the
// argument given to `CallThread::start`.
class Runner {
public:
    virtual ~Runner() = default;
    virtual void execute(void* argument) = 0;
    // Throws the given exception (as a copy of its ZembException part).
    [[noreturn]] virtual void throwException(const ZembException& exception) { throw exception; }
};

#endif
