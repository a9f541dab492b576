#ifndef ZEMB_PLAYERS_PLAYERUI_ABOUTBOX_H
#define ZEMB_PLAYERS_PLAYERUI_ABOUTBOX_H

#include "players/playerUI/AboutBoxBase.h"

// The small about box of a hidden key combination; it reports nothing.
class AboutBox : public AboutBoxBase {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                      Qt::WindowFlags flags = {});
};

#endif
