#include "players/skin/ModalDialogSeam.h"

#include <QDialog>

namespace {

// The player's own seam: the toolkit's modal loops.
class ToolkitModalDialogSeam : public ModalDialogSeam {
public:
    int execDialog(QDialog& dialog) override { return dialog.exec(); }

    QMessageBox::StandardButton execMessageBox(const MessageBoxRequest& request) override {
        QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
        if (request.defaultButton != QMessageBox::NoButton) box.setDefaultButton(request.defaultButton);
        box.exec();
        return box.standardButton(box.clickedButton());
    }
};

ToolkitModalDialogSeam toolkitSeam;
// Only the GUI thread reads or replaces it.
ModalDialogSeam* installedSeam = nullptr;

QMessageBox::StandardButton showBox(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                    const QString& text) {
    MessageBoxRequest request;
    request.icon = icon;
    request.parent = parent;
    request.title = title;
    request.text = text;
    return ModalDialogSeam::current().execMessageBox(request);
}

}  // namespace

ModalDialogSeam& ModalDialogSeam::current() {
    return installedSeam != nullptr ? *installedSeam : static_cast<ModalDialogSeam&>(toolkitSeam);
}

ModalDialogSeam* ModalDialogSeam::install(ModalDialogSeam* seam) {
    ModalDialogSeam* previous = installedSeam;
    installedSeam = seam;
    return previous;
}

int runModal(QDialog& dialog) { return ModalDialogSeam::current().execDialog(dialog); }

QMessageBox::StandardButton showWarning(QWidget* parent, const QString& title, const QString& text) {
    return showBox(QMessageBox::Warning, parent, title, text);
}

QMessageBox::StandardButton showCritical(QWidget* parent, const QString& title, const QString& text) {
    return showBox(QMessageBox::Critical, parent, title, text);
}

QMessageBox::StandardButton showInformation(QWidget* parent, const QString& title, const QString& text) {
    return showBox(QMessageBox::Information, parent, title, text);
}
