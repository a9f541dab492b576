#include "players/skin/ModalDialogSeam.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

#include <map>
#include <set>

namespace {

// A key held down when a box comes up repeats into the box, which takes
// the focus: a held Return or Escape would close it at once, before the
// user has read it. The box takes a key only once it has seen that key go
// down itself; a repeat is known by its flag or, where the X server sends
// repeats as a release and a press at the same moment, by that moment.
class HeldKeyGuard : public QObject {
public:
    explicit HeldKeyGuard(QWidget& box) : box_(box) { qApp->installEventFilter(this); }
    ~HeldKeyGuard() override { qApp->removeEventFilter(this); }
    HeldKeyGuard(const HeldKeyGuard&) = delete;
    HeldKeyGuard& operator=(const HeldKeyGuard&) = delete;

    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (widget == nullptr || (widget != &box_ && !box_.isAncestorOf(widget))) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (pressedHere_.count(key->key()) != 0) return false;
        if (type == QEvent::KeyRelease) {
            releasedAt_[key->key()] = key->timestamp();
            return true;
        }
        const auto released = releasedAt_.find(key->key());
        const bool repeat =
            key->isAutoRepeat() || (released != releasedAt_.end() && released->second == key->timestamp());
        if (repeat) return true;
        pressedHere_.insert(key->key());
        return false;
    }

private:
    QWidget& box_;
    std::set<int> pressedHere_;
    std::map<int, quint64> releasedAt_;
};

// The player's own seam: the toolkit's modal loops.
class ToolkitModalDialogSeam : public ModalDialogSeam {
public:
    int execDialog(QDialog& dialog) override { return dialog.exec(); }

    QMessageBox::StandardButton execMessageBox(const MessageBoxRequest& request) override {
        QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
        if (request.defaultButton != QMessageBox::NoButton) box.setDefaultButton(request.defaultButton);
        HeldKeyGuard guard(box);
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
