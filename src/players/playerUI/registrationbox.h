#ifndef ZEMB_PLAYERS_PLAYERUI_REGISTRATIONBOX_H
#define ZEMB_PLAYERS_PLAYERUI_REGISTRATIONBOX_H

#include <string>

#include "framework/GraphNode.h"
#include "players/playerUI/registrationboxBase.h"

class EventSupport;
class QCloseEvent;

// The newsletter sign-up dialog. It talks to no server: it answers the
// control side exactly once per showing, on its "eventSupport", with
// VIEW_TO_CONTROL_REGISTER and the form, or VIEW_TO_CONTROL_DO_NOT_REGISTER
// and "true" or "false" (whether to stop asking). Closing the window or
// Escape before an answer declines for now ("false"). Only an empty e-mail
// field is refused, with a warning box; the dialog then stays open.
//
// The form is a CallResults document of four Parameters, "fname", "lname",
// "email" and "join" ("yes" or "no"), the texts trimmed at both ends and kept
// in UTF-8. The user's data is never logged.
//
// The view shows it without waiting and keeps no reference; it closes
// without deleting itself (set Qt::WA_DeleteOnClose to have it deleted).
class registrationbox : public registrationboxBase, public GraphNode {
    Q_OBJECT

public:
    explicit registrationbox(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                             Qt::WindowFlags flags = {});
    ~registrationbox() override;

    // "eventSupport": the event source of the answer (null unlinks). Other
    // names are ignored.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // The sign-up form as sent with VIEW_TO_CONTROL_REGISTER.
    std::string buildForm() const;

public slots:
    void reject() override;

protected slots:
    void slotSignUpLaterButton();
    void slotSignUpButton();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Declines for now, once.
    void sendDoNotRegister();

private:
    // Sends the answer unless one was sent already.
    void answer(int32_t id, const std::string& payload);

    EventSupport* eventSupport_ = nullptr;
    bool answered_ = false;
};

#endif
