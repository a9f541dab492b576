#ifndef ZEMB_PLAYERS_PLAYERUI_REGISTRATIONBOXBASE_H
#define ZEMB_PLAYERS_PLAYERUI_REGISTRATIONBOXBASE_H

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The newsletter sign-up form: names, e-mail address, the partner offers box,
// "Don't ask me again" and the two buttons. The widget tree owns the widgets.
class registrationboxBase : public QDialog {
    Q_OBJECT

public:
    static constexpr int nameMaxLength = 100;
    static constexpr int emailMaxLength = 255;

    explicit registrationboxBase(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                 Qt::WindowFlags flags = {});

    QLabel* TextLabel2;
    QLabel* TextLabel3;
    QLabel* TextLabel4;
    QLineEdit* firstNameTextField;
    QLabel* TextLabel5;
    QLineEdit* lastNameTextField;
    QLabel* TextLabel6;
    QLineEdit* emailTextField;
    QCheckBox* spamCheckBox;
    QLabel* TextLabel7;
    QCheckBox* doNotAskCheckBox;
    QPushButton* signUpButton;
    QPushButton* signUpLaterButton;

public slots:
    // Connected to nothing: the box is read when the user answers.
    virtual void doNotAskCheckBox_clicked();

private:
    QLineEdit* makeField(const char* objectName, int maxLength);
};

#endif
