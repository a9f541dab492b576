/*
 * Drives the new-version dialog with clicks, keys and close calls and compares the events it
 * fires. A dialog gives one answer: upgrade or do not upgrade with the state of the check box, or
 * the registration event with an empty payload when it is closed without a choice. Whatever is
 * clicked or closed after that must add nothing. The other tests pass notices to setPayload() and
 * check what is loaded, that the visible texts stay the same and that the dialog still answers.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "framework/CallResults.h"
#include "framework/GraphFactory.h"
#include "framework/Parameter.h"
#include "players/control/PlayerEventId.h"
#include "players/playerUI/version.h"

namespace {

class VersionDialogTest : public DialogTest {
protected:
    VersionDialogTest() {
        dialog.addObjectPointer("eventSupport", &source);
        dialog.addObjectPointer("playEventSupport", &playSource);
        // This second source has a log of its own, so a test can show that an answer went out on
        // "eventSupport" and not here as well.
        playSource.addListener(&played);
    }

    // Everything the dialog shows in words.
    static std::vector<QString> shownTexts(QDialog& shown) {
        // The order is title, labels, then buttons, so two results are equal only if the same
        // widgets hold the same texts in the same order.
        std::vector<QString> texts{shown.windowTitle()};
        for (QLabel* label : shown.findChildren<QLabel*>()) texts.push_back(label->text());
        for (QAbstractButton* button : shown.findChildren<QAbstractButton*>()) texts.push_back(button->text());
        return texts;
    }

    EventSupport playSource;
    EventLog played;
    version dialog;
};

TEST_F(VersionDialogTest, DownloadSendsTheChoiceOnceAndCloses) {
    dialog.show();
    // One click ticks the box, which makes the payload "true"; the next test leaves it alone and
    // expects "false".
    click(dialog.notifyNewVersionCheckBox);
    click(dialog.downloadButton);
    EXPECT_FALSE(dialog.isVisible());
    // The dialog has answered and is hidden; close() and reject() are two more ways out that must
    // not send a second event.
    dialog.close();
    dialog.reject();
    EXPECT_EQ(sent.events, (Sent{{VIEW_TO_CONTROL_UPGRADE, "true"}}));
    EXPECT_TRUE(played.events.empty());
}

TEST_F(VersionDialogTest, DoNotDownloadSendsTheChoiceOnceAndCloses) {
    dialog.show();
    click(dialog.doNotDownloadButton);
    EXPECT_FALSE(dialog.isVisible());
    click(dialog.doNotDownloadButton);
    dialog.close();
    EXPECT_EQ(sent.events, (Sent{{VIEW_TO_CONTROL_DO_NOT_UPGRADE, "false"}}));
    EXPECT_TRUE(played.events.empty());
}

// Closing the window or Escape goes on without a choice, whatever the box
// shows, and only once.
TEST_F(VersionDialogTest, ClosingBeforeAChoiceGoesOnOnce) {
    for (bool escape : {false, true}) {
        for (bool checked : {false, true}) {
            SCOPED_TRACE(std::string(escape ? "escape" : "close") + (checked ? " checked" : " unchecked"));
            // Log, source and dialog are new in each of the four rounds, so the comparison below
            // sees the events of one dialog only.
            EventLog log;
            EventSupport events;
            events.addListener(&log);
            version shown;
            shown.addObjectPointer("eventSupport", &events);
            shown.show();
            if (checked) click(shown.notifyNewVersionCheckBox);
            if (escape) {
                QTest::keyClick(&shown, Qt::Key_Escape);
            } else {
                shown.close();
            }
            EXPECT_FALSE(shown.isVisible());
            shown.close();
            // Closing has used up the one answer, so even a click on the download button must not
            // send an upgrade event now.
            click(shown.downloadButton);
            EXPECT_EQ(log.events, (Sent{{VIEW_TO_CONTROL_VERIFY_REGISTRATION, ""}}));
        }
    }
}

TEST_F(VersionDialogTest, LinksOtherThanTheEventSourcesAreIgnored) {
    EventSupport other;
    // "viewListener" is not a name the dialog takes an event source under: the call must neither
    // throw nor attach a listener, and the answer still goes out once through the source set by
    // the fixture.
    EXPECT_NO_THROW(dialog.addObjectPointer("viewListener", &other));
    dialog.show();
    click(dialog.doNotDownloadButton);
    EXPECT_EQ(sent.events.size(), 1u);
    EXPECT_TRUE(other.getListeners().empty());
}

// A notice that reads is kept as a parameter document; the dialog shows
// only its own texts whatever the notice holds.
TEST_F(VersionDialogTest, ReadableNoticeIsLoadedButNotShown) {
    CallResults notice;
    notice.setName("notice");
    notice.setSuccess("true");
    notice.addResult("minVersion", "9.9.9");
    notice.addResult("updateURL", "*viewListener");
    GraphFactory writer;
    // Taken before the notice is loaded, as the baseline for the comparison at the end.
    const std::vector<QString> plain = shownTexts(dialog);

    EXPECT_TRUE(dialog.setPayload(writer.buildElement(&notice)));
    auto* loaded = dynamic_cast<CallResults*>(dialog.getLoadedObject());
    ASSERT_NE(loaded, nullptr);
    // The two results become two nodes in the order they were added, so index 1 is "updateURL".
    ASSERT_EQ(loaded->getGraphNodes().size(), 2u);
    // A "*" value is a text, not a link.
    EXPECT_EQ(dynamic_cast<Parameter*>(loaded->getGraphNodes()[1])->getValue(), "*viewListener");
    EXPECT_EQ(shownTexts(dialog), plain);
}

// Empty, broken and hostile notices leave nothing loaded; the dialog
// opens, shows only its own texts and answers as always.
TEST_F(VersionDialogTest, EmptyMalformedAndHostileNoticesAreSkipped) {
    const std::vector<QString> plain = shownTexts(dialog);
    // Each level repeats the one below ten times: lol1 holds 10 copies of "lol", lol2 holds 100,
    // and lol7 would hold 10 million, or 30 million characters, if it were expanded.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">]>"
        "<pg:CallResults name=\"n\" success=\"&lol7;\"/>";
    // The string of control bytes is given its length of 3, since otherwise it would end at its
    // leading null byte and repeat the empty case. Several later entries are well-formed XML but
    // have another root element, or a child that is not a parameter; one such child is enough to
    // refuse the whole notice, even beside a good parameter.
    const std::string payloads[] = {
        "",
        "<pg:CallResults name=\"n\"",
        "not xml at all",
        std::string("\0\1\2", 3),
        laughs,
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
        "<pg:CallResults name=\"n\" success=\"&secret;\"/>",
        "<ctl:UserPreferences name=\"prefs\"/>",
        "<pg:CallResults name=\"n\"><fw:EventSupport name=\"e\"/></pg:CallResults>",
        "<fw:Environment name=\"env\" applicationName=\"/tmp/owned\"/>",
        "<pg:CallResults name=\"n\"><pg:Parameter paramName=\"a\" value=\"b\"/><x:HttpCommuncationModel "
        "name=\"h\"/></pg:CallResults>",
    };
    for (const std::string& payload : payloads) {
        SCOPED_TRACE(payload.substr(0, 60));
        version shown;
        EXPECT_FALSE(shown.setPayload(payload));
        EXPECT_EQ(shown.getLoadedObject(), nullptr);
        EXPECT_EQ(shownTexts(shown), plain);
    }
    // The dialog still answers after a notice it skipped.
    EXPECT_FALSE(dialog.setPayload(payloads[1]));
    dialog.show();
    click(dialog.downloadButton);
    EXPECT_EQ(sent.events, (Sent{{VIEW_TO_CONTROL_UPGRADE, "false"}}));
}

// The view keeps no reference: a dialog set to delete itself on closing
// goes away after its one answer, whichever way it was closed.
TEST_F(VersionDialogTest, SelfDeletingDialogAnswersOnceAndGoes) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        sent.events.clear();
        // QPointer turns null when the dialog is destroyed, so the test can see the deletion
        // without touching a dead object.
        QPointer<version> shown = new version(nullptr, nullptr, true);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->addObjectPointer("eventSupport", &source);
        shown->setPayload("<pg:CallResults name=\"n\"/>");
        shown->show();
        if (way == 0) click(shown->downloadButton);
        if (way == 1) QTest::keyClick(shown, Qt::Key_Escape);
        if (way == 2) shown->close();
        // WA_DeleteOnClose deletes through a posted event, which would otherwise wait for an event
        // loop that this test does not run. Sending it here makes the deletion happen before the
        // check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull());
        // Only the number is compared, because the event differs by way: an upgrade for the click,
        // the registration event for Escape and close().
        EXPECT_EQ(sent.events.size(), 1u);
    }
}

// A later notice replaces the earlier one, also by nothing.
TEST_F(VersionDialogTest, NoticeIsReplacedByTheNextOne) {
    CallResults notice;
    notice.setName("notice");
    GraphFactory writer;
    ASSERT_TRUE(dialog.setPayload(writer.buildElement(&notice)));
    // The false result means that nothing was loaded, yet the call still drops the notice loaded
    // before it.
    EXPECT_FALSE(dialog.setPayload(""));
    EXPECT_EQ(dialog.getLoadedObject(), nullptr);
}

}  // namespace
