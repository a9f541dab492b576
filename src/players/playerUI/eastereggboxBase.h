#ifndef ZEMB_PLAYERS_PLAYERUI_EASTEREGGBOXBASE_H
#define ZEMB_PLAYERS_PLAYERUI_EASTEREGGBOXBASE_H

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

// The credits form: fifteen lines of credits and a button. The widget tree
// owns the widgets.
class eastereggboxBase : public QDialog {
    Q_OBJECT

public:
    static constexpr int lineCount = 15;

    explicit eastereggboxBase(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                              Qt::WindowFlags flags = {});

    // "TextLabel1" to "TextLabel15", top to bottom.
    std::array<QLabel*, lineCount> creditLabels;
    QPushButton* PushButton1;
};

#endif
