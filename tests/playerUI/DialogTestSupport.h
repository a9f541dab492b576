#ifndef ZEMB_TESTS_PLAYERUI_DIALOGTESTSUPPORT_H
#define ZEMB_TESTS_PLAYERUI_DIALOGTESTSUPPORT_H

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

#include "framework/EventSupport.h"
#include "framework/EventTestSupport.h"
#include "framework/Listener.h"
#include "support/ModalDialogRecorder.h"
#include "support/QtTestApplication.h"

// Keeps every event it hears, as (id, payload).
class EventLog : public Listener {
public:
    void propertyChange(Event event) override { events.emplace_back(event.getId(), event.getPayload()); }
    std::vector<std::pair<int32_t, std::string>> events;
};

// The toolkit, a recording logger, the modal recorder and an event source
// (synchronous, as the view's "uiSynchronousEventSupport") whose events land
// in `sent`.
class DialogTest : public ::testing::Test {
protected:
    DialogTest() {
        qtTestApplication();
        source.addListener(&sent);
    }

    using Sent = std::vector<std::pair<int32_t, std::string>>;

    SharedRecordingEnvironment environment;
    ModalDialogRecorder modal;
    EventLog sent;
    EventSupport source;
};

// What the user does: a left click on a button.
inline void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

#endif
