#ifndef ZEMB_PLAYERS_PLAYERUI_CUSTOMASPECTRATIO_H
#define ZEMB_PLAYERS_PLAYERUI_CUSTOMASPECTRATIO_H

#include <QDialog>

#include <cstdint>
#include <memory>

class Point;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;

// The dialog of the menu item "Custom aspect...": the user types a ratio
// x:y of two whole numbers from 1 to `maximumTerm`. Anything else shows the
// red error text, empties both fields and keeps the dialog open. OK is
// enabled only while both fields hold something.
class CustomAspectRatio : public QDialog {
    Q_OBJECT

public:
    // Larger terms would overflow the picture height computed from them.
    static constexpr int32_t maximumTerm = 10000;

    explicit CustomAspectRatio(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                               Qt::WindowFlags flags = {});

    // Shows the ratio in use, runs the dialog modally and answers the ratio
    // accepted (x, y), or null when the user cancelled or closed it.
    std::unique_ptr<Point> getAspectRatio(int32_t currentX, int32_t currentY);

    QFrame* Frame3;
    QLabel* currentlabel;
    QLabel* errorLabel;
    QLabel* TextLabel1;
    QLineEdit* xEdit;
    QLabel* TextLabel2;
    QLineEdit* yEdit;
    QPushButton* cancelButton;
    QPushButton* okButton;

public slots:
    void cancelButton_clicked();
    void okButton_toggled(bool on);
    void okButton_clicked();
    void xEdit_textChanged(const QString& text);
    void yEdit_textChanged(const QString& text);

private:
    void buildWidgets();
    void refuse(const char* message);
    void updateOkButton();

    int32_t x_ = 0;
    int32_t y_ = 0;
};

#endif
