#ifndef ZEMB_PLAYERS_PLAYERUI_EASTEREGGBOX_H
#define ZEMB_PLAYERS_PLAYERUI_EASTEREGGBOX_H

#include "players/playerUI/eastereggboxBase.h"

// The credits box of a hidden key combination; its button closes it.
class eastereggbox : public eastereggboxBase {
    Q_OBJECT

public:
    explicit eastereggbox(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                          Qt::WindowFlags flags = {});

public slots:
    void slotOkButton();
};

#endif
