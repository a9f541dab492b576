#ifndef ZEMB_PLAYERS_CONTROL_INITIALIZATIONCONTROLSTATE_H
#define ZEMB_PLAYERS_CONTROL_INITIALIZATIONCONTROLSTATE_H

#include <cstdint>

#include "framework/MVCState.h"

// A state object that configurations may name; it carries the state id
// 2000001 and handles nothing. The start-up machine does not use it.
class InitializationControlState : public MVCState {
public:
    static constexpr int32_t stateId = 2000001;

    InitializationControlState() {
        setClassType("InitializationControlState");
        setStateId(stateId);
    }
};

#endif
