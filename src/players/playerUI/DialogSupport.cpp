/*
 * Passes a dialog's answer to its event source and turns whatever a listener throws into a log
 * line and an error box.
 */
#include "players/playerUI/DialogSupport.h"

#include <QString>

#include <exception>

#include "framework/Event.h"
#include "framework/EventSupport.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/skin/ModalDialogSeam.h"

const char* const playerErrorCaption = "Zemb Player: Error.";

namespace {

// Logs first, so the failure is on record even if the box cannot be shown. The catch is needed
// because an exception leaving a noexcept function ends the program.
void reportFailure(QWidget* dialog, const std::string& logLine, const std::string& message) noexcept {
    writeProcessLog(logLine);
    try {
        showCritical(dialog, playerErrorCaption, QString::fromStdString(message));
    } catch (...) {
        writeProcessLog("could not show the error box of a dialog");
    }
}

}  // namespace

void fireDialogEvent(QWidget* dialog, EventSupport* source, int32_t id, const std::string& payload,
                     const char* owner) noexcept {
    const std::string what = std::string(owner) + " event " + std::to_string(id);
    if (source == nullptr) {
        writeProcessLog(what + " dropped: no eventSupport linked");
        return;
    }
    try {
        source->fireEvent(Event(id, payload));
    } catch (const ZembException& e) {
        // Handled ahead of std::exception so that type and id reach the log; the user sees only
        // the message.
        reportFailure(dialog, what + " failed: " + e.getType() + " " + e.getId(), e.getMessage());
    } catch (const std::exception& e) {
        reportFailure(dialog, what + " failed: " + e.what(), e.what());
    } catch (...) {
        reportFailure(dialog, what + " failed", "An unknown error occurred.");
    }
}
