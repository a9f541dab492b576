#ifndef ZEMB_PLAYERS_PLAYERUI_VERSIONBASE_H
#define ZEMB_PLAYERS_PLAYERUI_VERSIONBASE_H

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// The new-version form: two texts, "Do not notify me about new versions in
// the future" and the buttons "Download" and "Do Not Download". The widget
// tree owns the widgets.
class versionBase : public QDialog {
    Q_OBJECT

public:
    explicit versionBase(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                         Qt::WindowFlags flags = {});

    QLabel* TextLabel4;
    QLabel* TextLabel1_2;
    QCheckBox* notifyNewVersionCheckBox;
    QPushButton* downloadButton;
    QPushButton* doNotDownloadButton;
};

#endif
