/*
 * A modal form that asks for a ratio and gives it back as a Point. The constructor builds the
 * widgets and connects them; getAspectRatio then resets the form, runs it and reads x_ and y_,
 * which okButton_clicked has stored before accepting. Input that fails the checks goes to refuse,
 * which leaves the dialog running. Each change of text, by the user or by clear, passes through
 * updateOkButton, so clearing the fields is also what disables OK.
 */
#include "players/playerUI/CustomAspectRatio.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <string>

#include "players/playerUI/FormSupport.h"
#include "players/skin/ModalDialogSeam.h"
#include "players/skin/Point.h"

namespace {

const int initialWidth = 322;
const int initialHeight = 125;
const int editWidth = 40;

const char* const notPositiveMessage =
    "You must enter positive integers for each value in the new\naspect ratio. Please try again.";
const char* const tooLargeMessage =
    "Each value in the new aspect ratio can be at most 10000.\nPlease try again.";

// The number the text begins with, read as strtol reads it: leading blanks
// and a sign are taken, reading stops at the first character that is no
// digit, and a text without digits is 0.
long leadingNumber(const QLineEdit* field) {
    const std::string text = field->text().toStdString();
    // A number too large for long comes back as the largest long, so it ends up in the upper limit
    // check of okButton_clicked.
    return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

CustomAspectRatio::CustomAspectRatio(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    nameForm(this, name, "CustomAspectRatio", modal);
    setWindowTitle("Choose custom aspect ratio");
    resize(initialWidth, initialHeight);
    // Must precede the connections, which use the button and field pointers set there.
    buildWidgets();
    connect(cancelButton, &QPushButton::clicked, this, &CustomAspectRatio::cancelButton_clicked);
    connect(okButton, &QPushButton::clicked, this, &CustomAspectRatio::okButton_clicked);
    connect(xEdit, &QLineEdit::textChanged, this, &CustomAspectRatio::xEdit_textChanged);
    connect(yEdit, &QLineEdit::textChanged, this, &CustomAspectRatio::yEdit_textChanged);
}

void CustomAspectRatio::buildWidgets() {
    auto* layout = new QVBoxLayout(this);
    Frame3 = new QFrame(this);
    Frame3->setObjectName("Frame3");
    Frame3->setFrameShape(QFrame::Box);
    Frame3->setFrameShadow(QFrame::Sunken);
    auto* frameLayout = new QVBoxLayout(Frame3);

    currentlabel = makeLabel(Frame3, "currentlabel", "The window currently has a 16:9 aspect ratio");
    frameLayout->addWidget(currentlabel);
    errorLabel = makeLabel(Frame3, "errorLabel", notPositiveMessage);
    // The colour is changed in a copy of the palette and set on this label alone, so the other
    // labels keep theirs.
    QPalette red = errorLabel->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    errorLabel->setPalette(red);
    frameLayout->addWidget(errorLabel);

    auto* row = new QHBoxLayout();
    TextLabel1 = makeLabel(Frame3, "TextLabel1", "New aspect ratio:", true);
    xEdit = new QLineEdit(Frame3);
    xEdit->setObjectName("xEdit");
    xEdit->setFixedWidth(editWidth);
    TextLabel2 = makeLabel(Frame3, "TextLabel2", ":", true);
    yEdit = new QLineEdit(Frame3);
    yEdit->setObjectName("yEdit");
    yEdit->setFixedWidth(editWidth);
    row->addWidget(TextLabel1);
    row->addWidget(xEdit);
    row->addWidget(TextLabel2);
    row->addWidget(yEdit);
    row->addStretch();
    frameLayout->addLayout(row);
    layout->addWidget(Frame3);

    auto* buttons = new QHBoxLayout();
    cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("cancelButton");
    // An auto-default button becomes the default when it gets the focus; switching that off keeps
    // the Enter key with OK.
    cancelButton->setAutoDefault(false);
    okButton = new QPushButton("OK", this);
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    // Both fields start empty, and clearing an empty field sends no textChanged, so the disabled
    // state has to be set here.
    okButton->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    layout->addLayout(buttons);
}

std::unique_ptr<Point> CustomAspectRatio::getAspectRatio(int32_t currentX, int32_t currentY) {
    currentlabel->setText(QString("The window currently has a %1:%2 aspect ratio.").arg(currentX).arg(currentY));
    // The form can be run more than once, so the error and the entries of an earlier run are
    // removed before it is shown.
    errorLabel->hide();
    xEdit->clear();
    yEdit->clear();
    if (runModal(*this) != QDialog::Accepted) return nullptr;
    return std::make_unique<Point>(x_, y_);
}

void CustomAspectRatio::cancelButton_clicked() { reject(); }

void CustomAspectRatio::okButton_toggled(bool on) { (void)on; }

// Checks both terms before storing either. "16" and "9" are stored and accepted; "16" and "0" are
// refused by the lower limit; 10000 passes and 10001 is refused by the upper one.
void CustomAspectRatio::okButton_clicked() {
    const long x = leadingNumber(xEdit);
    const long y = leadingNumber(yEdit);
    if (x < 1 || y < 1) {
        refuse(notPositiveMessage);
        return;
    }
    if (x > maximumTerm || y > maximumTerm) {
        refuse(tooLargeMessage);
        return;
    }
    // The limits checked above make the narrowing from long lossless. Both values must be stored
    // before accept, since getAspectRatio reads them once the dialog has ended.
    x_ = static_cast<int32_t>(x);
    y_ = static_cast<int32_t>(y);
    accept();
}

// Does not close the dialog: the user sees the message and starts again with two empty fields and
// OK disabled.
void CustomAspectRatio::refuse(const char* message) {
    errorLabel->setText(message);
    errorLabel->show();
    xEdit->clear();
    yEdit->clear();
}

void CustomAspectRatio::xEdit_textChanged(const QString& text) {
    (void)text;
    updateOkButton();
}

void CustomAspectRatio::yEdit_textChanged(const QString& text) {
    (void)text;
    updateOkButton();
}

// Looks only for the presence of text. "abc" enables OK too, and okButton_clicked then refuses it
// as 0.
void CustomAspectRatio::updateOkButton() { okButton->setEnabled(!xEdit->text().isEmpty() && !yEdit->text().isEmpty()); }
