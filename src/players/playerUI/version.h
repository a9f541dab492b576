#ifndef ZEMB_PLAYERS_PLAYERUI_VERSION_H
#define ZEMB_PLAYERS_PLAYERUI_VERSION_H

#include <memory>
#include <string>

#include "framework/GraphNode.h"
#include "players/playerUI/versionBase.h"

class EventSupport;
class QCloseEvent;

// The new-version dialog. It only shows its own texts: nothing of the
// payload is shown, opened or run. It answers the control side exactly once
// per showing, on its "eventSupport": VIEW_TO_CONTROL_UPGRADE ("Download") or
// VIEW_TO_CONTROL_DO_NOT_UPGRADE ("Do Not Download"), each with "true" when
// the user asks not to be told again, else "false"; closing the window or
// Escape before a choice sends VIEW_TO_CONTROL_VERIFY_REGISTRATION with an
// empty text, so the start-up goes on.
//
// The view shows it without waiting and keeps no reference; it closes
// without deleting itself (set Qt::WA_DeleteOnClose to have it deleted).
class version : public versionBase, public GraphNode {
    Q_OBJECT

public:
    explicit version(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                     Qt::WindowFlags flags = {});
    ~version() override;

    // "eventSupport": the event source of the answer; "playEventSupport":
    // kept, nothing is sent there. Null unlinks; other names are ignored.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // Reads the notice text that came with the news. It comes from a server,
    // so it is read by the restricted loader as a parameter document (named
    // values and nothing else, every value literal). An empty text, or one
    // that does not read, leaves no loaded object; the dialog works the same
    // either way. True when an object was loaded.
    bool setPayload(const std::string& text) noexcept;
    // The object read by setPayload, or null; owned by the dialog.
    GraphNodePattern* getLoadedObject() const { return loadedObject_.get(); }

public slots:
    void reject() override;

protected slots:
    void slotDownloadButton();
    void slotDoNotDownloadButton();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Goes on without a choice, once.
    void sendClosed();

private:
    void answer(int32_t id, const std::string& payload);
    std::string notifyPayload() const;

    EventSupport* eventSupport_ = nullptr;
    EventSupport* playEventSupport_ = nullptr;
    std::unique_ptr<GraphNodePattern> loadedObject_;
    bool answered_ = false;
};

#endif
