#ifndef ZEMB_PLAYERS_PLAYERUI_ABOUTBOXBASE_H
#define ZEMB_PLAYERS_PLAYERUI_ABOUTBOXBASE_H

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// The small about form: a version line, a compile-date line, two notice
// lines and OK. The widget tree owns the widgets.
class AboutBoxBase : public QDialog {
    Q_OBJECT

public:
    explicit AboutBoxBase(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                          Qt::WindowFlags flags = {});

    QLabel* versionLabel;
    QLabel* compileDateLabel;
    QLabel* copyrightLabel;
    QLabel* trademarkLabel;
    QWidget* Layout1;
    QHBoxLayout* Layout1Layout;
    QPushButton* buttonOk;
};

#endif
