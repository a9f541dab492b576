#ifndef ZEMB_PLAYERS_PLAYERUI_FORMSUPPORT_H
#define ZEMB_PLAYERS_PLAYERUI_FORMSUPPORT_H

#include <QLabel>
#include <QString>

class QDialog;
class QWidget;

// What the hand-written forms share.

// Gives a form its toolkit name (the form's own class name when none is
// given) and its modality, as every form constructor takes them.
void nameForm(QDialog* form, const char* name, const char* defaultName, bool modal);

// A label with its object name and text; `bold` sets a bold font.
QLabel* makeLabel(QWidget* parent, const char* objectName, const QString& text, bool bold = false);

// The warning the form's placeholder slots write: "Class::slot(args): Not
// implemented yet!".
void warnNotImplemented(const char* signature);

#endif
