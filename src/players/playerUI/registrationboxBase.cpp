/*
 * Builds the sign-up form in its constructor: heading, explanation, a grid of three text fields,
 * the partner check box and a row of buttons, stacked in one vertical layout. It gives the widgets
 * no behaviour; the derived dialog connects the buttons and reads the fields. Widgets are created
 * before the tab order is set, since that needs them to exist.
 */
#include "players/playerUI/registrationboxBase.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "players/playerUI/FormSupport.h"

namespace {

const int dialogWidth = 429;
const int dialogHeight = 265;

}  // namespace

registrationboxBase::registrationboxBase(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    nameForm(this, name, "registrationboxBase", modal);
    setWindowTitle("Sign up for the Zemb News");
    setFixedSize(dialogWidth, dialogHeight);
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);

    TextLabel2 = makeLabel(this, "TextLabel2", "Sign up for the Zemb newsletter", true);
    TextLabel2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(TextLabel2);
    // The text holds an escaped trademark sign outside ASCII, hence the explicit UTF-8 conversion.
    TextLabel3 = makeLabel(this, "TextLabel3",
                           QString::fromUtf8("Signing up for the Zemb newsletter means you will always be up to date "
                                             "on the latest news in the Zemb universe, and you will receive "
                                             "notifications about all new Zemb\u2122 video and Zemb Player "
                                             "releases."));
    TextLabel3->setWordWrap(true);
    layout->addWidget(TextLabel3);

    // Column 0 holds the captions and column 1 the fields, one row for each pair.
    auto* fields = new QGridLayout();
    TextLabel4 = makeLabel(this, "TextLabel4", "First Name:");
    firstNameTextField = makeField("firstNameTextField", nameMaxLength);
    TextLabel5 = makeLabel(this, "TextLabel5", "Last Name:");
    lastNameTextField = makeField("lastNameTextField", nameMaxLength);
    TextLabel6 = makeLabel(this, "TextLabel6", "Email address:");
    emailTextField = makeField("emailTextField", emailMaxLength);
    fields->addWidget(TextLabel4, 0, 0);
    fields->addWidget(firstNameTextField, 0, 1);
    fields->addWidget(TextLabel5, 1, 0);
    fields->addWidget(lastNameTextField, 1, 1);
    fields->addWidget(TextLabel6, 2, 0);
    fields->addWidget(emailTextField, 2, 1);
    layout->addLayout(fields);

    auto* partners = new QHBoxLayout();
    // The check box has no text of its own because QCheckBox does not wrap its text; the label
    // beside it does.
    spamCheckBox = new QCheckBox(this);
    spamCheckBox->setObjectName("spamCheckBox");
    TextLabel7 = makeLabel(this, "TextLabel7",
                           "I would also like to receive offers and information from selected Zemb partners.");
    TextLabel7->setWordWrap(true);
    // Aligned to the top, the box stays level with the first line when the label wraps.
    partners->addWidget(spamCheckBox, 0, Qt::AlignTop);
    partners->addWidget(TextLabel7, 1);
    layout->addLayout(partners);

    auto* buttons = new QHBoxLayout();
    // The derived dialog reads this box only when "Sign Up Later" is pressed.
    doNotAskCheckBox = new QCheckBox("Don't ask me again", this);
    doNotAskCheckBox->setObjectName("doNotAskCheckBox");
    signUpButton = new QPushButton("Sign Up", this);
    signUpButton->setObjectName("signUpButton");
    signUpButton->setDefault(true);
    signUpLaterButton = new QPushButton("Sign Up Later", this);
    signUpLaterButton->setObjectName("signUpLaterButton");
    // Without this the button would become the default whenever it had the focus; "Sign Up" stays
    // the one that Enter presses.
    signUpLaterButton->setAutoDefault(false);
    buttons->addWidget(doNotAskCheckBox);
    buttons->addStretch();
    buttons->addWidget(signUpButton);
    buttons->addWidget(signUpLaterButton);
    layout->addLayout(buttons);

    // Each call places its second widget right after its first, so the calls form a chain in which
    // every pair starts where the last one ended.
    setTabOrder(firstNameTextField, lastNameTextField);
    setTabOrder(lastNameTextField, emailTextField);
    setTabOrder(emailTextField, spamCheckBox);
    setTabOrder(spamCheckBox, doNotAskCheckBox);
    setTabOrder(doNotAskCheckBox, signUpButton);
    setTabOrder(signUpButton, signUpLaterButton);
}

// The dialog is the field's parent and owns it. The length limit is enforced by the field itself,
// which cuts off longer input, so the derived dialog does not check lengths again.
QLineEdit* registrationboxBase::makeField(const char* objectName, int maxLength) {
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(objectName));
    field->setMaxLength(maxLength);
    return field;
}

void registrationboxBase::doNotAskCheckBox_clicked() {}
