/*
 * Takes the base form and turns its size grip off again.
 */
#include "players/playerUI/AboutBox.h"

AboutBox::AboutBox(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : AboutBoxBase(parent, name, modal, flags) {
    setSizeGripEnabled(false);
}
