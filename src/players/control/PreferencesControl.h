#ifndef ZEMB_PLAYERS_CONTROL_PREFERENCESCONTROL_H
#define ZEMB_PLAYERS_CONTROL_PREFERENCESCONTROL_H

#include "framework/EventControl.h"

// Carries the preference messages between the view and the preferences
// model: the view's two requests go to the model ("modelEventSupport"), the
// model's whole preferences go to the view ("viewEventSupport"). Payloads
// pass unchanged; every other message is dropped.
class PreferencesControl : public EventControl {
public:
    PreferencesControl();
    void propertyChange(Event event) override;
};

#endif
