/*
 * Builds the about dialog in code: four centred labels stacked above a row with the OK button.
 * Widgets are children of the dialog or of its button row, so Qt deletes them with it.
 */
#include "players/playerUI/AboutBoxBase.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "players/playerUI/FormSupport.h"

AboutBoxBase::AboutBoxBase(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    nameForm(this, name, "AboutBoxBase", modal);
    setWindowTitle("About \"Zemb Player\"");
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    // This and the next label get no text here.
    versionLabel = makeLabel(this, "versionLabel", QString());
    compileDateLabel = makeLabel(this, "compileDateLabel", QString());
    copyrightLabel = makeLabel(this, "copyrightLabel", "The Zemb Player is made by the Zemb Player project.");
    trademarkLabel = makeLabel(this, "trademarkLabel", "Zemb is the name of this player and of its video format.");
    for (QLabel* label : {versionLabel, compileDateLabel, copyrightLabel, trademarkLabel}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }

    Layout1 = new QWidget(this);
    Layout1->setObjectName("Layout1");
    Layout1Layout = new QHBoxLayout(Layout1);
    Layout1Layout->setObjectName("Layout1");
    // Without margins of its own, the row adds none to those of the outer layout.
    Layout1Layout->setContentsMargins(0, 0, 0, 0);
    Layout1Layout->setSpacing(6);
    buttonOk = new QPushButton("&OK", Layout1);
    buttonOk->setObjectName("buttonOk");
    // Enter presses this button, which closes the dialog as accepted.
    buttonOk->setDefault(true);
    Layout1Layout->addWidget(buttonOk);
    // The alignment keeps the row at its natural width in the middle instead of stretching it
    // across the dialog.
    layout->addWidget(Layout1, 0, Qt::AlignHCenter);

    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
}
