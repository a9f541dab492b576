#ifndef ZEMB_TESTS_SUPPORT_MODALDIALOGRECORDER_H
#define ZEMB_TESTS_SUPPORT_MODALDIALOGRECORDER_H

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

#include "players/skin/ModalDialogSeam.h"

// Stands in for the player's modal seam while it lives. A dialog run
// modally is shown, handed to `onExec` (the user: clicks and keys on the real
// widgets through QTest) and then answers the result the dialog ended with;
// a dialog still open after `onExec` is hidden and answers its result so far
// (Rejected unless something set another). Message boxes are recorded and
// answered with `messageBoxAnswer`; no modal loop ever runs.
class ModalDialogRecorder : public ModalDialogSeam {
public:
    struct MessageBox {
        QMessageBox::Icon icon;
        QWidget* parent;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    ModalDialogRecorder() : previous_(ModalDialogSeam::install(this)) {}
    ~ModalDialogRecorder() override { ModalDialogSeam::install(previous_); }
    ModalDialogRecorder(const ModalDialogRecorder&) = delete;
    ModalDialogRecorder& operator=(const ModalDialogRecorder&) = delete;

    int execDialog(QDialog& dialog) override {
        dialogs.push_back(&dialog);
        dialog.setResult(QDialog::Rejected);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        if (onExec) onExec(dialog);
        const int result = dialog.result();
        if (dialog.isVisible()) dialog.hide();
        return result;
    }

    QMessageBox::StandardButton execMessageBox(const MessageBoxRequest& request) override {
        messageBoxes.push_back({request.icon, request.parent, request.title, request.text, request.buttons});
        if (onMessageBox) onMessageBox(messageBoxes.back());
        return messageBoxAnswer;
    }

    std::function<void(QDialog&)> onExec;
    std::function<void(const MessageBox&)> onMessageBox;
    QMessageBox::StandardButton messageBoxAnswer = QMessageBox::Ok;
    std::vector<QDialog*> dialogs;
    std::vector<MessageBox> messageBoxes;

private:
    ModalDialogSeam* previous_;
};

#endif
