/*
 * Turns the dialog's buttons, its closing and its rejection into one answer event. The ways out
 * all lead to answer(), which lets only the first call through. The button slots therefore answer
 * before they close, and the decline sent on closing then has no effect. answered_ is not set
 * back, so the limit holds for the life of the object.
 */
#include "players/playerUI/registrationbox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>

#include "framework/CallResults.h"
#include "framework/EventSupport.h"
#include "framework/GraphFactory.h"
#include "framework/ZembException.h"
#include "players/control/ModelSupport.h"
#include "players/control/PlayerEventId.h"
#include "players/playerUI/DialogSupport.h"
#include "players/skin/ModalDialogSeam.h"

namespace {

const char* const owner = "registrationbox";

// Strips white space at both ends only: " Ann Lee " gives "Ann Lee".
std::string trimmed(const QLineEdit* field) { return field->text().trimmed().toStdString(); }

}  // namespace

registrationbox::registrationbox(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : registrationboxBase(parent, name, modal, flags) {
    setClassType("registrationbox");
    connect(signUpButton, &QPushButton::clicked, this, &registrationbox::slotSignUpButton);
    connect(signUpLaterButton, &QPushButton::clicked, this, &registrationbox::slotSignUpLaterButton);
}

registrationbox::~registrationbox() = default;

void registrationbox::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "eventSupport") {
        eventSupport_ = linkedAs<EventSupport>(object, linkName, owner, getName(), "EventSupport");
    }
}

// Writing the element may throw a ZembException, which slotSignUpButton catches.
std::string registrationbox::buildForm() const {
    CallResults form;
    form.setName("signUpForm");
    form.setSuccess("true");
    form.addResult("fname", trimmed(firstNameTextField));
    form.addResult("lname", trimmed(lastNameTextField));
    form.addResult("email", trimmed(emailTextField));
    form.addResult("join", spamCheckBox->isChecked() ? "yes" : "no");
    GraphFactory writer;
    return writer.buildElement(&form);
}

void registrationbox::slotSignUpButton() {
    if (emailTextField->text().isEmpty()) {
        showWarning(this, playerErrorCaption, "The email field is required.");
        return;
    }
    // The form is built before anything is marked as answered, so after a failure the dialog can
    // still send either answer.
    std::string form;
    try {
        form = buildForm();
    } catch (const ZembException& e) {
        // The dialog stays open: the user may try again or sign up later.
        showCritical(this, playerErrorCaption, QString::fromStdString(e.getMessage()));
        return;
    }
    // This must come before close(), whose close event would otherwise send the decline first.
    answer(VIEW_TO_CONTROL_REGISTER, form);
    close();
}

void registrationbox::slotSignUpLaterButton() {
    answer(VIEW_TO_CONTROL_DO_NOT_REGISTER, doNotAskCheckBox->isChecked() ? "true" : "false");
    close();
}

// Runs for the window's close button and also for the close() calls in the slots above.
void registrationbox::closeEvent(QCloseEvent* event) {
    sendDoNotRegister();
    event->accept();
}

// Escape reaches a QDialog through reject(), so the decline is sent here too; a close event that
// follows adds nothing.
void registrationbox::reject() {
    sendDoNotRegister();
    registrationboxBase::reject();
}

void registrationbox::sendDoNotRegister() { answer(VIEW_TO_CONTROL_DO_NOT_REGISTER, "false"); }

void registrationbox::answer(int32_t id, const std::string& payload) {
    // Marked first: the close that follows an answer must not send again.
    if (answered_) return;
    answered_ = true;
    fireDialogEvent(this, eventSupport_, id, payload, owner);
}
