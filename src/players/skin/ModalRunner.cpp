/*
 * Keeps one shared pointer that decides where exec sends a dialog; an installed runner must be
 * replaced before it is destroyed.
 */
#include "players/skin/ModalRunner.h"

#include <QDialog>

namespace {

ModalRunner* installed = nullptr;

}  // namespace

int ModalRunner::exec(QDialog& dialog) {
    if (installed != nullptr) return installed->run(dialog);
    return dialog.exec();
}

ModalRunner* ModalRunner::install(ModalRunner* runner) {
    ModalRunner* previous = installed;
    installed = runner;
    return previous;
}
