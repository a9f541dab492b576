/*
 * Builds the widgets of the about form and arranges them in a fixed-size dialog. The constructor
 * makes the tab widget, fills "General" with a bare panel for the logo, and has buildShortcutTab
 * fill the second page from the table of shortcuts. The OK button sits below the tabs. Nothing is
 * connected here: a derived class reaches the widgets through the public members and adds the
 * behaviour.
 */
#include "players/playerUI/tabbedaboutboxBase.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "players/playerUI/FormSupport.h"

namespace {

const int dialogWidth = 435;
const int dialogHeight = 265;
// The negative origin puts the panel's left and top edges outside the tab page, which clips its
// children: of the 420 by 190 panel, 3 columns on the left and 5 rows at the top stay hidden.
const QRect aboutPanelGeometry(-3, -5, 420, 190);

// One shortcut: the label with the action and the label with its key. The pointers to members say
// which public field of the form receives each label, so a single loop can fill them all.
struct ShortcutRow {
    QLabel* tabbedaboutboxBase::*action;
    const char* actionName;
    const char* actionText;
    QLabel* tabbedaboutboxBase::*key;
    const char* keyName;
    const char* keyText;
};

// The order of the entries is the order on screen, down the left column and then down the right.
// The texts are display only; changing one here does not change what a key does.
const ShortcutRow shortcutRows[] = {
    {&tabbedaboutboxBase::TextLabel3_13, "TextLabel3_13", "Play/Pause", &tabbedaboutboxBase::TextLabel4_2,
     "TextLabel4_2", "SPACE"},
    {&tabbedaboutboxBase::TextLabel3_2_2, "TextLabel3_2_2", "Rewind", &tabbedaboutboxBase::TextLabel4_2_2,
     "TextLabel4_2_2", "Ctrl-Left"},
    {&tabbedaboutboxBase::TextLabel3_3, "TextLabel3_3", "Fast Forward", &tabbedaboutboxBase::TextLabel4_3_2,
     "TextLabel4_3_2", "Ctrl-Right"},
    {&tabbedaboutboxBase::TextLabel3_4_2, "TextLabel3_4_2", "Stop", &tabbedaboutboxBase::TextLabel4_4_2,
     "TextLabel4_4_2", "Ctrl-SPACE"},
    {&tabbedaboutboxBase::TextLabel3_5_2, "TextLabel3_5_2", "Open a File", &tabbedaboutboxBase::TextLabel4_5_2,
     "TextLabel4_5_2", "Ctrl-O"},
    {&tabbedaboutboxBase::TextLabel3_6_2, "TextLabel3_6_2", "Playback Properties",
     &tabbedaboutboxBase::TextLabel4_6_2, "TextLabel4_6_2", "Ctrl-P"},
    {&tabbedaboutboxBase::TextLabel3_7_3, "TextLabel3_7_3", "Normal/Compact", &tabbedaboutboxBase::TextLabel4_7_3,
     "TextLabel4_7_3", "Alt-C"},
    {&tabbedaboutboxBase::TextLabel3_8_2, "TextLabel3_8_2", "Fullscreen Mode", &tabbedaboutboxBase::TextLabel4_8_3,
     "TextLabel4_8_3", "Alt-ENTER"},
    {&tabbedaboutboxBase::TextLabel3_9_3, "TextLabel3_9_3", "Normal Size", &tabbedaboutboxBase::TextLabel4_9_3,
     "TextLabel4_9_3", "Alt-1"},
    {&tabbedaboutboxBase::TextLabel3_11_2, "TextLabel3_11_2", "Half Size", &tabbedaboutboxBase::TextLabel4_11_2,
     "TextLabel4_11_2", "Alt-2"},
    {&tabbedaboutboxBase::TextLabel3_12_2, "TextLabel3_12_2", "Double Size", &tabbedaboutboxBase::TextLabel4_12_3,
     "TextLabel4_12_3", "Alt-3"},
    {&tabbedaboutboxBase::TextLabel3_10_2, "TextLabel3_10_2", "Exit", &tabbedaboutboxBase::TextLabel4_10_2,
     "TextLabel4_10_2", "Alt-F4"},
};

// Twelve entries make two columns of six. A thirteenth entry would start a third pair of grid
// columns, at column 4.
const int rowsPerColumn = 6;

}  // namespace

tabbedaboutboxBase::tabbedaboutboxBase(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    nameForm(this, name, "tabbedaboutboxBase", modal);
    setWindowTitle("About the Zemb Player");
    setFixedSize(dialogWidth, dialogHeight);
    setBaseSize(dialogWidth, dialogHeight);
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);

    TabWidget5 = new QTabWidget(this);
    TabWidget5->setObjectName("TabWidget5");
    generalTab = new QWidget(TabWidget5);
    generalTab->setObjectName("generalTab");
    aboutPanel = new QFrame(generalTab);
    aboutPanel->setObjectName("aboutPanel");
    aboutPanel->setFrameShape(QFrame::StyledPanel);
    aboutPanel->setFrameShadow(QFrame::Raised);
    // generalTab has no layout, so the panel stays exactly where it is put here.
    aboutPanel->setGeometry(aboutPanelGeometry);
    TabWidget5->addTab(generalTab, "General");
    // Needs TabWidget5 to exist. It runs after "General" was added, which keeps that page first
    // and so the one shown at the start.
    buildShortcutTab();
    layout->addWidget(TabWidget5);

    okButton = new QPushButton("OK", this);
    okButton->setObjectName("okButton");
    auto* buttons = new QHBoxLayout();
    // The stretch takes the spare width and pushes OK to the right.
    buttons->addStretch();
    buttons->addWidget(okButton);
    layout->addLayout(buttons);

    setTabOrder(TabWidget5, okButton);
    setTabOrder(okButton, aboutPanel);
}

void tabbedaboutboxBase::buildShortcutTab() {
    shortcutTab = new QWidget(TabWidget5);
    shortcutTab->setObjectName("shortcutTab");
    auto* page = new QVBoxLayout(shortcutTab);
    GroupBox3 = new QGroupBox("Keyboard Shortcuts", shortcutTab);
    GroupBox3->setObjectName("GroupBox3");
    auto* grid = new QGridLayout(GroupBox3);
    int index = 0;
    for (const ShortcutRow& row : shortcutRows) {
        // Each shortcut takes two neighbouring grid columns, action then key. Entry 7, "Fullscreen
        // Mode", gets row 7 % 6 = 1 and column (7 / 6) * 2 = 2, with its key in column 3.
        const int gridRow = index % rowsPerColumn;
        const int gridColumn = (index / rowsPerColumn) * 2;
        // Stores the new label in the form's own field that the entry points to; until this loop
        // has run, the label fields hold no valid pointer.
        this->*row.action = makeLabel(GroupBox3, row.actionName, row.actionText);
        this->*row.key = makeLabel(GroupBox3, row.keyName, row.keyText);
        grid->addWidget(this->*row.action, gridRow, gridColumn);
        grid->addWidget(this->*row.key, gridRow, gridColumn + 1);
        ++index;
    }
    page->addWidget(GroupBox3);
    TabWidget5->addTab(shortcutTab, "Shortcuts");
}
