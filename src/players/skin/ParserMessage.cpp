/*
 * Builds a fixed-size dialog that lists parser errors above an OK button. The constructor places
 * each widget by hand, without a layout; setErrors then fills the list, and the button's click
 * ends the dialog. The child widgets belong to their Qt parents, which is why the destructor has
 * nothing to delete.
 */
#include "players/skin/ParserMessage.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

ParserMessage::ParserMessage(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags),
      groupBox_(new QGroupBox(this)),
      textLabel_(new QLabel(groupBox_)),
      errorsEdit_(new QListWidget(groupBox_)),
      okButton_(new QPushButton(this)) {
    setObjectName(name != nullptr ? QString::fromUtf8(name) : QStringLiteral("ParserMessage"));
    setModal(modal);
    setWindowTitle(QStringLiteral("Skin File Error:"));
    setFixedSize(550, 304);

    groupBox_->setObjectName(QStringLiteral("GroupBox1"));
    groupBox_->setGeometry(10, 10, 530, 250);
    groupBox_->setTitle(QStringLiteral(" Warning: "));

    textLabel_->setObjectName(QStringLiteral("TextLabel1"));
    // Coordinates are relative to the group box. The label ends at y = 10 + 50 = 60, just where
    // the list starts, so a taller label would overlap it.
    textLabel_->setGeometry(81, 10, 440, 50);
    textLabel_->setText(QStringLiteral("The skin file parser has encountered the following errors. Please fix them "
                                       "before continuing. Click OK to close the player."));
    textLabel_->setWordWrap(true);
    textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    errorsEdit_->setObjectName(QStringLiteral("errorsEdit"));
    errorsEdit_->setGeometry(10, 60, 510, 170);

    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setGeometry(450, 270, 90, 30);
    okButton_->setText(QStringLiteral("OK"));
    okButton_->setDefault(true);

    connect(okButton_, &QPushButton::clicked, this, &ParserMessage::okButton_clicked);
}

ParserMessage::~ParserMessage() = default;

void ParserMessage::setErrors(const std::vector<std::string>& errors) {
    // Clearing first makes a second call replace the earlier errors instead of adding to them.
    errorsEdit_->clear();
    for (const std::string& error : errors) errorsEdit_->addItem(QString::fromStdString(error));
}

void ParserMessage::okButton_clicked() {
    // Ends the dialog with QDialog::Accepted; Escape gives QDialog::Rejected instead.
    accept();
}
