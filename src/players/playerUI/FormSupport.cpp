/*
 * Shared helpers for dialog forms: naming and modality, label building, and the warning for slots
 * without behaviour.
 */
#include "players/playerUI/FormSupport.h"

#include <QDialog>
#include <QFont>
#include <QtGlobal>

void nameForm(QDialog* form, const char* name, const char* defaultName, bool modal) {
    form->setObjectName(QString::fromLatin1(name != nullptr ? name : defaultName));
    form->setModal(modal);
}

QLabel* makeLabel(QWidget* parent, const char* objectName, const QString& text, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    if (bold) {
        // The change is made on a copy, so it shows only after setFont hands it back.
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

void warnNotImplemented(const char* signature) { qWarning("%s: Not implemented yet!", signature); }
