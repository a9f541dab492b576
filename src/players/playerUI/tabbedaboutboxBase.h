#ifndef ZEMB_PLAYERS_PLAYERUI_TABBEDABOUTBOXBASE_H
#define ZEMB_PLAYERS_PLAYERUI_TABBEDABOUTBOXBASE_H

#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

// The about form: a logo panel on the "General" tab, the keyboard shortcuts
// on the "Shortcuts" tab, and OK. The widget tree owns the widgets.
class tabbedaboutboxBase : public QDialog {
    Q_OBJECT

public:
    explicit tabbedaboutboxBase(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                Qt::WindowFlags flags = {});

    QPushButton* okButton;
    QTabWidget* TabWidget5;
    QWidget* generalTab;
    QFrame* aboutPanel;
    QWidget* shortcutTab;
    QGroupBox* GroupBox3;

    // The shortcut rows, top to bottom: the left column's six, then the
    // right column's six.
    QLabel* TextLabel3_13;
    QLabel* TextLabel4_2;
    QLabel* TextLabel3_2_2;
    QLabel* TextLabel4_2_2;
    QLabel* TextLabel3_3;
    QLabel* TextLabel4_3_2;
    QLabel* TextLabel3_4_2;
    QLabel* TextLabel4_4_2;
    QLabel* TextLabel3_5_2;
    QLabel* TextLabel4_5_2;
    QLabel* TextLabel3_6_2;
    QLabel* TextLabel4_6_2;
    QLabel* TextLabel3_7_3;
    QLabel* TextLabel4_7_3;
    QLabel* TextLabel3_8_2;
    QLabel* TextLabel4_8_3;
    QLabel* TextLabel3_9_3;
    QLabel* TextLabel4_9_3;
    QLabel* TextLabel3_11_2;
    QLabel* TextLabel4_11_2;
    QLabel* TextLabel3_12_2;
    QLabel* TextLabel4_12_3;
    QLabel* TextLabel3_10_2;
    QLabel* TextLabel4_10_2;

private:
    void buildShortcutTab();
};

#endif
