#ifndef ZEMB_PLAYERS_PLAYERUI_DIALOGSUPPORT_H
#define ZEMB_PLAYERS_PLAYERUI_DIALOGSUPPORT_H

#include <Qt>

#include <cstdint>
#include <string>

class EventSupport;
class QWidget;

// The window of every dialog the view opens: a title, a system menu and a
// normal border, without minimise or maximise buttons.
constexpr Qt::WindowFlags playerDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The caption of the player's error boxes.
extern const char* const playerErrorCaption;

// Sends a dialog's answer to the control side. Called from the dialog's
// slots and event handlers, so nothing may escape into the toolkit: a dialog
// that has no event source drops the answer (logged), and a listener that
// throws is logged by id and reported to the user in an error box over the
// dialog. The payload is never logged: it may be the user's personal data.
void fireDialogEvent(QWidget* dialog, EventSupport* source, int32_t id, const std::string& payload,
                     const char* owner) noexcept;

#endif
