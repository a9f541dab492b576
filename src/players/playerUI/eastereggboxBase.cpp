/*
 * Builds the credits form in its constructor as one column: a centred label for each entry of a
 * fixed text table, then the OK button. The dialog becomes the parent of these widgets and deletes
 * them with itself.
 */
#include "players/playerUI/eastereggboxBase.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "players/playerUI/FormSupport.h"

namespace {

const int dialogWidth = 519;
const int dialogHeight = 285;

// The table and lineCount must change together: an extra line does not compile, while a missing
// one leaves a null pointer at the end.
const char* const credits[eastereggboxBase::lineCount] = {
    "The Zemb Player",
    "made by the Zemb Player project",
    "",
    "Object framework and services",
    "Player control and models",
    "Media pipeline and playback",
    "Video decoder core",
    "Skin engine",
    "Player view and dialogs",
    "MP4 container",
    "",
    "Thanks to everyone who tested the player,",
    "drew its skins and sent in their movies.",
    "",
    "Enjoy the show!",
};

}  // namespace

eastereggboxBase::eastereggboxBase(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    nameForm(this, name, "eastereggboxBase", modal);
    setWindowTitle("Zemb Player Credits");
    setFixedSize(dialogWidth, dialogHeight);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    for (int i = 0; i < lineCount; ++i) {
        // Names count from 1 while the index counts from 0, so credits[0] goes to "TextLabel1".
        const QByteArray objectName = "TextLabel" + QByteArray::number(i + 1);
        creditLabels[i] = makeLabel(this, objectName.constData(), credits[i], i == 0);
        creditLabels[i]->setAlignment(Qt::AlignCenter);
        layout->addWidget(creditLabels[i]);
    }
    PushButton1 = new QPushButton("OK", this);
    PushButton1->setObjectName("PushButton1");
    PushButton1->setDefault(true);
    layout->addWidget(PushButton1, 0, Qt::AlignHCenter);
}
