/*
 * Checks the modal calls from both sides: with the player's own seam, which really blocks in a
 * modal loop, and with recorders put in its place. A blocking call leaves no room for code after
 * it, so the first three tests queue a zero-delay timer beforehand; it fires inside the loop,
 * looks at the open dialog and closes it. What it saw goes into locals of the test, which are
 * checked once the call has returned. The recorder test needs no timer, as its calls are answered
 * without a user.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "support/ModalDialogRecorder.h"
#include "support/QtTestApplication.h"
#include "players/skin/ModalDialogSeam.h"

namespace {

class ModalDialogSeamTest : public ::testing::Test {
protected:
    // Widgets need an application object, so it is set up here before a test body creates its
    // first one.
    ModalDialogSeamTest() { qtTestApplication(); }
};

// The player's own seam runs the toolkit's modal loop and answers the
// dialog's result once the loop has ended.
TEST_F(ModalDialogSeamTest, PlayersSeamRunsTheModalLoopAndAnswersTheResult) {
    // 5 is neither Accepted nor Rejected, so it shows that the code comes back as it is and not
    // reduced to a yes or no.
    for (int code : {int(QDialog::Accepted), int(QDialog::Rejected), 5}) {
        QDialog dialog;
        bool wasModalAndShown = false;
        QTimer::singleShot(0, &dialog, [&] {
            wasModalAndShown = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
            dialog.done(code);
        });
        EXPECT_EQ(runModal(dialog), code);
        EXPECT_TRUE(wasModalAndShown);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(ModalDialogSeamTest, PlayersSeamShowsTheMessageBoxAndAnswersTheButtonPressed) {
    QWidget parent;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is created inside execMessageBox, so the timer can only reach it as the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->button(QMessageBox::No)->click();
    });
    MessageBoxRequest request;
    request.icon = QMessageBox::Question;
    request.parent = &parent;
    request.title = "Zemb Player: Error.";
    request.text = "Something to answer.";
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    // The default is Yes while the timer clicks No, so an answer taken from the default would fail
    // the check.
    request.defaultButton = QMessageBox::Yes;
    EXPECT_EQ(ModalDialogSeam::current().execMessageBox(request), QMessageBox::No);
    EXPECT_EQ(title, "Zemb Player: Error.");
    EXPECT_EQ(text, "Something to answer.");
    EXPECT_EQ(icon, QMessageBox::Question);
}

// A key held down when the box comes up repeats into it: the box stays
// until a key goes down while it shows. Repeats come flagged, or (from
// an X server that sends them so) as a release and a press at one moment.
TEST_F(ModalDialogSeamTest, PlayersMessageBoxStaysThroughAKeyHeldFromBefore) {
    struct Case {
        Qt::Key key;
        bool flagged;
        const char* what;
    };
    const Case cases[] = {
        {Qt::Key_Return, true, "Return repeated with the flag"},
        {Qt::Key_Return, false, "Return repeated as a release and a press"},
        {Qt::Key_Escape, false, "Escape repeated as a release and a press"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto send = [](QWidget* to, QEvent::Type type, Qt::Key key, bool repeat, quint64 moment) {
            QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
            // The moment is what ties a release to its press: equal for an unflagged repeat,
            // different for a real new press.
            event.setTimestamp(moment);
            QApplication::sendEvent(to, &event);
        };
        bool stayedThroughRepeats = false;
        bool closedByAPress = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Five repeats, at 1000, 1040, 1080, 1120 and 1160.
            for (quint64 moment = 1000; moment < 1200; moment += 40) {
                if (!c.flagged) send(box, QEvent::KeyRelease, c.key, false, moment);
                send(box, QEvent::KeyPress, c.key, c.flagged, moment);
            }
            stayedThroughRepeats = box->isVisible();
            // Let go, and pressed again while the box shows.
            send(box, QEvent::KeyRelease, c.key, false, 1300);
            // Unflagged and 200 after the release, so this counts as a fresh press in each case.
            send(box, QEvent::KeyPress, c.key, false, 1500);
            closedByAPress = !box->isVisible();
            // If the press did not close the box, the click ends the loop, so the test fails below
            // instead of hanging.
            if (!closedByAPress) box->button(QMessageBox::Ok)->click();
        });
        MessageBoxRequest request;
        request.title = "Zemb Player Error";
        request.text = "Failed to open the movie.";
        ModalDialogSeam::current().execMessageBox(request);
        EXPECT_TRUE(stayedThroughRepeats);
        EXPECT_TRUE(closedByAPress);
    }
}

// A recorder takes every modal call while it lives and gives the seam back
// when it goes, also when recorders nest.
TEST_F(ModalDialogSeamTest, InstalledSeamTakesTheCallsUntilItIsRemoved) {
    ModalDialogSeam* players = &ModalDialogSeam::current();
    {
        ModalDialogRecorder outer;
        {
            ModalDialogRecorder inner;
            QDialog dialog;
            inner.onExec = [](QDialog& shown) { shown.accept(); };
            EXPECT_EQ(runModal(dialog), QDialog::Accepted);
            EXPECT_EQ(showWarning(&dialog, "Caption", "Text"), QMessageBox::Ok);
            // Fatal, because the checks below index the first entry.
            ASSERT_EQ(inner.dialogs.size(), 1u);
            ASSERT_EQ(inner.messageBoxes.size(), 1u);
            EXPECT_EQ(inner.messageBoxes[0].icon, QMessageBox::Warning);
            EXPECT_EQ(inner.messageBoxes[0].parent, &dialog);
            EXPECT_EQ(inner.messageBoxes[0].title, "Caption");
            EXPECT_EQ(inner.messageBoxes[0].text, "Text");
        }
        EXPECT_EQ(&ModalDialogSeam::current(), &outer);
        showCritical(nullptr, "Caption", "Text");
        // One entry only: the warning shown while the inner recorder lived did not reach the outer
        // one.
        EXPECT_EQ(outer.messageBoxes.size(), 1u);
    }
    EXPECT_EQ(&ModalDialogSeam::current(), players);
}

}  // namespace
