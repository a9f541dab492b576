/*
 * Builds the new-version form in a fixed-size dialog: a centred heading, the explanation, the
 * check box and a row with the two buttons, from top to bottom. Nothing is connected here; a
 * derived class reaches the buttons and the check box through the public members.
 */
#include "players/playerUI/versionBase.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "players/playerUI/FormSupport.h"

namespace {

const int dialogWidth = 408;
const int dialogHeight = 177;

}  // namespace

versionBase::versionBase(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    nameForm(this, name, "versionBase", modal);
    setWindowTitle("A new version of the Zemb Player is available");
    setFixedSize(dialogWidth, dialogHeight);
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);

    TextLabel4 = makeLabel(this, "TextLabel4", "A new version of the Zemb Player is available.", true);
    TextLabel4->setAlignment(Qt::AlignCenter);
    TextLabel4->setWordWrap(true);
    layout->addWidget(TextLabel4);
    // The curly quotes lie outside ASCII, so the text is decoded explicitly as UTF-8.
    TextLabel1_2 = makeLabel(this, "TextLabel1_2",
                             QString::fromUtf8("There is a new version of the Zemb Player available. You can "
                                               "download the latest version by pressing the \u2018Download\u2019 "
                                               "button below. This will shut down the Zemb Player and launch a web "
                                               "browser to download the new version."));
    TextLabel1_2->setWordWrap(true);
    TextLabel1_2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The stretch factor 1 gives the spare height to this text, which keeps the check box and the
    // buttons at the bottom.
    layout->addWidget(TextLabel1_2, 1);

    notifyNewVersionCheckBox = new QCheckBox("Do not notify me about new versions in the future", this);
    notifyNewVersionCheckBox->setObjectName("notifyNewVersionCheckBox");
    layout->addWidget(notifyNewVersionCheckBox);

    auto* buttons = new QHBoxLayout();
    downloadButton = new QPushButton("Download", this);
    downloadButton->setObjectName("downloadButton");
    // Enter presses "Download" unless another button takes over as default.
    downloadButton->setDefault(true);
    doNotDownloadButton = new QPushButton("Do Not Download", this);
    doNotDownloadButton->setObjectName("doNotDownloadButton");
    // Push buttons in a QDialog are auto-default and become the default on getting the focus.
    // Switched off here, so Enter stays with "Download" even while this button has the focus;
    // Space presses it.
    doNotDownloadButton->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(downloadButton);
    buttons->addWidget(doNotDownloadButton);
    layout->addLayout(buttons);

    // Tab follows the order on screen: check box, "Download", "Do Not Download".
    setTabOrder(notifyNewVersionCheckBox, downloadButton);
    setTabOrder(downloadButton, doNotDownloadButton);
}
