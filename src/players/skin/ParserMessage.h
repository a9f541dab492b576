#ifndef ZEMB_PLAYERS_SKIN_PARSERMESSAGE_H
#define ZEMB_PLAYERS_SKIN_PARSERMESSAGE_H

#include <QDialog>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

// The skin error dialog: every error text of a skin that failed to load or
// to validate, one per line, under a warning, with an OK button. Its users
// make it, hand it the texts, run it with runModal (ModalDialogSeam.h) and
// delete it.
class ParserMessage : public QDialog {
    Q_OBJECT

public:
    explicit ParserMessage(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                           Qt::WindowFlags flags = Qt::WindowFlags());
    ~ParserMessage() override;

    // Replaces the lines of the list by the texts, in their order.
    void setErrors(const std::vector<std::string>& errors);

public slots:
    virtual void okButton_clicked();

private:
    QGroupBox* groupBox_;
    QLabel* textLabel_;
    QListWidget* errorsEdit_;
    QPushButton* okButton_;
};

#endif
