/*
 * Connects the credits form's button to a slot that closes the dialog; the base class builds the
 * widgets.
 */
#include "players/playerUI/eastereggbox.h"

#include <QPushButton>

eastereggbox::eastereggbox(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : eastereggboxBase(parent, name, modal, flags) {
    connect(PushButton1, &QPushButton::clicked, this, &eastereggbox::slotOkButton);
}

void eastereggbox::slotOkButton() { close(); }
