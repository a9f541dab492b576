/*
 * Constructs the view's custom events, casting the plain type number to Qt's event type; the short
 * form leaves the payload at its defaults.
 */
#include "players/playerUI/ZembDialogCustomEvent.h"

ZembDialogCustomEvent::ZembDialogCustomEvent(int type) : QEvent(static_cast<QEvent::Type>(type)) {}

ZembDialogCustomEvent::ZembDialogCustomEvent(QWidget* parent, const std::string& text, const std::string& caption,
                                             intptr_t value, int type)
    : QEvent(static_cast<QEvent::Type>(type)), parent_(parent), text_(text), caption_(caption), value_(value) {}
