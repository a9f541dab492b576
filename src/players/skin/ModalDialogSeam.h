#ifndef ZEMB_PLAYERS_SKIN_MODALDIALOGSEAM_H
#define ZEMB_PLAYERS_SKIN_MODALDIALOGSEAM_H

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

// What a message box shows and offers.
struct MessageBoxRequest {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Every modal dialog and message box of the player runs through the seam in
// use. The player's own seam runs the toolkit's modal loop (QDialog::exec);
// a test installs a recorder instead, which drives the real dialog without
// blocking and answers for the user.
//
// GUI thread only, like the dialogs themselves.
class ModalDialogSeam {
public:
    virtual ~ModalDialogSeam() = default;

    // Runs the dialog modally; answers the result it ended with
    // (QDialog::Accepted, QDialog::Rejected or the code given to done()).
    virtual int execDialog(QDialog& dialog) = 0;
    // Shows a message box and waits for it; answers the button chosen
    // (QMessageBox::NoButton when the box was closed without one).
    virtual QMessageBox::StandardButton execMessageBox(const MessageBoxRequest& request) = 0;

    // The seam in use: the player's own unless one was installed.
    static ModalDialogSeam& current();
    // Makes the seam the one in use (null restores the player's own) and
    // answers the one it replaces, so the caller can put it back. The caller
    // keeps ownership.
    static ModalDialogSeam* install(ModalDialogSeam* seam);
};

// Shorthands over the seam in use.
int runModal(QDialog& dialog);
QMessageBox::StandardButton showWarning(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton showCritical(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton showInformation(QWidget* parent, const QString& title, const QString& text);

#endif
