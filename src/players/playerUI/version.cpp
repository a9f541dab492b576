/*
 * Turns the user's reaction to the new-version dialog into one event for the control side. Both
 * buttons, Escape and closing the window end in answer(), which lets only the first of them
 * through by way of answered_. Apart from that, setPayload tries to read the notice text into
 * loadedObject_, and the outcome has no influence on the answer.
 */
#include "players/playerUI/version.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>

#include <exception>

#include "framework/EventSupport.h"
#include "framework/ParameterFactory.h"
#include "framework/ProcessLog.h"
#include "framework/RestrictedGraphFactory.h"
#include "framework/ZembException.h"
#include "players/control/ModelSupport.h"
#include "players/control/PlayerEventId.h"
#include "players/playerUI/DialogSupport.h"

namespace {

const char* const owner = "version";

}  // namespace

version::version(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : versionBase(parent, name, modal, flags) {
    setClassType("version");
    connect(downloadButton, &QPushButton::clicked, this, &version::slotDownloadButton);
    connect(doNotDownloadButton, &QPushButton::clicked, this, &version::slotDoNotDownloadButton);
}

version::~version() = default;

void version::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "eventSupport") {
        eventSupport_ = linkedAs<EventSupport>(object, linkName, owner, getName(), "EventSupport");
    } else if (linkName == "playEventSupport") {
        playEventSupport_ = linkedAs<EventSupport>(object, linkName, owner, getName(), "EventSupport");
    }
}

bool version::setPayload(const std::string& text) noexcept {
    // Dropped before anything can fail, so an empty or unreadable text leaves null and not the
    // object of an earlier call.
    loadedObject_.reset();
    if (text.empty()) return false;
    try {
        ParameterFactory parameters;
        RestrictedGraphFactory loader({&parameters});
        loadedObject_.reset(loader.loadString(text));
    } catch (const ZembException& e) {
        writeProcessLog(std::string(owner) + " could not read the notice of " + std::to_string(text.size()) +
                        " bytes (" + e.getId() + ")");
    } catch (const std::exception& e) {
        writeProcessLog(std::string(owner) + " could not read the notice of " + std::to_string(text.size()) +
                        " bytes (" + e.what() + ")");
    } catch (...) {
        // The function is noexcept, so an exception of any other type would end the process if it
        // were not caught here.
        writeProcessLog(std::string(owner) + " could not read the notice of " + std::to_string(text.size()) +
                        " bytes");
    }
    return loadedObject_ != nullptr;
}

std::string version::notifyPayload() const { return notifyNewVersionCheckBox->isChecked() ? "true" : "false"; }

void version::slotDownloadButton() {
    // The answer has to come before close(): closing runs closeEvent, whose sendClosed would
    // otherwise be the first to answer, and the user's choice would be dropped.
    answer(VIEW_TO_CONTROL_UPGRADE, notifyPayload());
    close();
}

void version::slotDoNotDownloadButton() {
    answer(VIEW_TO_CONTROL_DO_NOT_UPGRADE, notifyPayload());
    close();
}

void version::closeEvent(QCloseEvent* event) {
    sendClosed();
    event->accept();
}

// Escape makes a QDialog call reject() directly, so the answer is sent here without relying on a
// close event. If one follows, answered_ stops the second send.
void version::reject() {
    sendClosed();
    versionBase::reject();
}

void version::sendClosed() { answer(VIEW_TO_CONTROL_VERIFY_REGISTRATION, std::string()); }

void version::answer(int32_t id, const std::string& payload) {
    // Marked first: the close that follows an answer must not send again.
    if (answered_) return;
    answered_ = true;
    fireDialogEvent(this, eventSupport_, id, payload, owner);
}
