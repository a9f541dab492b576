/*
 * Sends events to the view and checks what follows from them: captions, bar values, recorded
 * message boxes, dialogs, and the payloads the view passes on to the recording controls. The
 * parameterized tests run once with the sender on the test's own thread and once on a separate
 * thread. A return from the sender does not prove that the view has acted, so results are awaited
 * with waitUntil before they are compared. Where an event should have no effect, a later one with
 * a visible effect often serves as a marker: once it shows, the earlier event has had its turn.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ViewTestSupport.h"
#include "players/playerUI/OptionsDialog.h"
#include "players/playerUI/registrationbox.h"
#include "players/playerUI/version.h"
#include "players/skin/SkinActionCode.h"

namespace {

enum class From { GUI_THREAD, OTHER_THREAD };

// Each control-to-view event is sent once from the GUI thread and once from
// a thread of its own, as the playback and HTTP threads send them.
class ControlEventsTest : public ViewTest, public ::testing::WithParamInterface<From> {
protected:
    // Returns only after propertyChange has returned, on either thread, so successive calls reach
    // the view in the order the test writes them.
    void send(int32_t id, const std::string& payload) {
        if (GetParam() == From::GUI_THREAD) {
            view->propertyChange(Event(id, payload));
        } else {
            // The lambda refers to id and payload of this call, so the join has to come before
            // send returns. It also keeps two senders from overlapping.
            std::thread sender([&] { view->propertyChange(Event(id, payload)); });
            sender.join();
        }
    }

    Label* mainLabel(const std::string& name) { return findLabel(mainWindow(), name); }

    // Finds a dialog by its dynamic type, as these forms are opened by the view and no pointer to
    // them is handed out. Hidden ones are passed over, so a closed form that still exists does not
    // count. Returns null while none is shown, which lets waitUntil poll it.
    template <class Dialog>
    static Dialog* shownDialog() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = dynamic_cast<Dialog*>(widget); dialog != nullptr && dialog->isVisible()) return dialog;
        }
        return nullptr;
    }
};

TEST_P(ControlEventsTest, LabelsProgressAndPlayStateFollowTheControlSide) {
    start();
    // The label shows only the last part of a path, and a bare name shows unchanged.
    send(CONTROL_TO_VIEW_MEDIANAME, "/home/user/movies/clip.avi");
    ASSERT_TRUE(waitUntil([&] { return mainLabel("FILENAME")->getCaption() == "clip.avi"; }));
    send(CONTROL_TO_VIEW_MEDIANAME, "other.avi");
    ASSERT_TRUE(waitUntil([&] { return mainLabel("FILENAME")->getCaption() == "other.avi"; }));

    // The total comes before the position, because the progress checked below is a share of it.
    send(CONTROL_TO_VIEW_TOTAL_TIME, "600");
    ASSERT_TRUE(waitUntil([&] { return mainLabel("TOTALTIME")->getCaption() == "00:10:00"; }));
    // Fractions of a second are dropped, not rounded: 83.6 counts as 83 seconds, which is 1 minute
    // 23.
    send(CONTROL_TO_VIEW_CURRENT_TIME, "83.6");
    ASSERT_TRUE(waitUntil([&] { return mainLabel("TIME")->getCaption() == "00:01:23"; }));
    // Every bound window follows: MAIN, COMPACT and FULLSCREEN have a bar.
    forEachSkinWindow(view->getSkin(), [](UIWindow* window) {
        if (ScrollBar* bar = findBar(window, SkinActionCode::PROGRESS)) {
            // Whole percent by integer division: 8300 / 600 gives 13.
            EXPECT_EQ(bar->getValue(), 83 * 100 / 600);
        }
        if (Label* time = findLabel(window, "TIME")) {
            EXPECT_EQ(time->getCaption(), "00:01:23");
        }
    });

    Button* playPause = findButton(mainWindow(), "PLAY_PAUSE");
    send(CONTROL_TO_VIEW_STATE_CHANGE, "playing");
    // The play state is 2 for playing, 1 for paused and 0 for stopped. The button has only two
    // pictures to choose from here: state 1 while playing, state 0 otherwise.
    ASSERT_TRUE(waitUntil([&] { return view->getPlayState() == 2; }));
    EXPECT_EQ(playPause->getCurrentState(), 1u);
    EXPECT_EQ(view->getSkin()->getPlayState(), 2);
    send(CONTROL_TO_VIEW_STATE_CHANGE, "paused");
    ASSERT_TRUE(waitUntil([&] { return view->getPlayState() == 1; }));
    EXPECT_EQ(playPause->getCurrentState(), 0u);
    // Playing again puts the button back to 1, so that the next event has a change to show.
    send(CONTROL_TO_VIEW_STATE_CHANGE, "playing");
    ASSERT_TRUE(waitUntil([&] { return playPause->getCurrentState() == 1u; }));
    // A state word the view does not know resets the button but leaves the play state at 2, as the
    // check after the wait shows.
    send(CONTROL_TO_VIEW_STATE_CHANGE, "rewinding");
    ASSERT_TRUE(waitUntil([&] { return playPause->getCurrentState() == 0u; }));
    EXPECT_EQ(view->getPlayState(), 2);
    send(CONTROL_TO_VIEW_STATE_CHANGE, "stopped");
    ASSERT_TRUE(waitUntil([&] { return view->getPlayState() == 0; }));
    EXPECT_EQ(findBar(mainWindow(), SkinActionCode::PROGRESS)->getValue(), 0);
    EXPECT_EQ(view->getSkin()->getPlayState(), 0);
    // A stop rewinds the movie: the time shows where play starts again.
    EXPECT_EQ(mainLabel("TIME")->getCaption(), "00:00:00");

    // The next movie opened starts at its beginning, whatever the position
    // of the one before.
    send(CONTROL_TO_VIEW_CURRENT_TIME, "5");
    ASSERT_TRUE(waitUntil([&] { return mainLabel("TIME")->getCaption() == "00:00:05"; }));
    // A new total time drops the old position. Had the 5 seconds been kept, the bar would stand at
    // 500 / 7 = 71 instead of 0.
    send(CONTROL_TO_VIEW_TOTAL_TIME, "7");
    ASSERT_TRUE(waitUntil([&] { return mainLabel("TOTALTIME")->getCaption() == "00:00:07"; }));
    EXPECT_EQ(mainLabel("TIME")->getCaption(), "00:00:00");
    EXPECT_EQ(findBar(mainWindow(), SkinActionCode::PROGRESS)->getValue(), 0);
}

TEST_P(ControlEventsTest, MessagesReachTheUserThroughTheModalSeam) {
    start();
    // Sets the current file directly on this thread, since the text of the first case below has to
    // name it.
    view->propertyChange(Event(VIEW_TO_CONTROL_OPEN_FILE, "/tmp/a.avi"));
    ASSERT_TRUE(waitUntil([&] { return view->getCurrentFile() == "/tmp/a.avi"; }));
    // The expected box for one event. The text is compared only as far as textStart reaches, and
    // an empty opened means that no file is opened for the case.
    struct Case {
        int32_t id;
        std::string payload;
        QMessageBox::Icon icon;
        std::string title;
        std::string textStart;
        std::string opened = "";  // the file opened just before
    };
    // The order counts: the first case relies on /tmp/a.avi opened above, while the next two open
    // a file of their own. In the exception payloads the third word decides icon and title, and a
    // caret in the fourth stands for a space, so "Low^disk" shows as "Low disk".
    const std::vector<Case> cases = {
        // Every refusal of a file comes with one title and a warning icon,
        // every note with another title and an information icon (a note
        // came as "Zemb Player Error", and refusals under two titles).
        {CONTROL_TO_VIEW_OPEN_FAILED, "", QMessageBox::Warning, "This file cannot be opened",
         "Failed to open /tmp/a.avi"},
        // The control's reason, a sentence of its own.
        {CONTROL_TO_VIEW_OPEN_FAILED, "the file is cut short", QMessageBox::Warning, "This file cannot be opened",
         "Failed to open /tmp/b.mp4\nThe file is cut short.", "/tmp/b.mp4"},
        {CONTROL_TO_VIEW_OPEN_FAILED, "it is cut short (is it?)", QMessageBox::Warning, "This file cannot be opened",
         "Failed to open /tmp/c.mp4\nIt is cut short (is it?).", "/tmp/c.mp4"},
        {CONTROL_TO_VIEW_USER_MESSAGE, "Disk full", QMessageBox::Information, "Zemb Player: Note.", "Disk full"},
        // The control sends the path; the box says what the file is.
        {CONTROL_TO_VIEW_INVALID_FILE_TYPE, "/nonexistent/d.avi", QMessageBox::Warning,
         "This file cannot be opened",
         "Failed to open /nonexistent/d.avi\nIt does not exist.\nThe player plays AVI and MP4 movies."},
        {CONTROL_TO_VIEW_THANK_YOU, "", QMessageBox::Information, "Thanks for signing up!",
         "Your information has been sent to "},
        {CONTROL_TO_VIEW_EXCEPTION, "X id errorWarning Low^disk ", QMessageBox::Warning, "Zemb Player: Error.",
         "Low disk"},
        {CONTROL_TO_VIEW_EXCEPTION, "X id badUserInput Bad^value ", QMessageBox::Warning, "Zemb Player: Bad Input.",
         "Bad value"},
        {CONTROL_TO_VIEW_EXCEPTION, "X id errorStop Broken ", QMessageBox::Critical, "Zemb Player: Error.", "Broken"},
    };
    for (const Case& c : cases) {
        if (!c.opened.empty()) {
            view->propertyChange(Event(VIEW_TO_CONTROL_OPEN_FILE, c.opened));
            // The new name must have arrived before the failure is sent, or the box would name the
            // file before it.
            ASSERT_TRUE(waitUntil([&] { return view->getCurrentFile() == c.opened; }));
        }
        // Counted before sending, so the wait asks for exactly one box more and back() is the box
        // of this case.
        const size_t before = modal.messageBoxes.size();
        send(c.id, c.payload);
        ASSERT_TRUE(waitUntil([&] { return modal.messageBoxes.size() == before + 1; })) << c.id;
        const auto& box = modal.messageBoxes.back();
        EXPECT_EQ(box.icon, c.icon) << c.id;
        EXPECT_EQ(box.title.toStdString(), c.title);
        EXPECT_EQ(box.text.toStdString().substr(0, c.textStart.size()), c.textStart);
    }
    // The files whose opening failed are forgotten: /tmp/c.mp4 was the last one opened, yet no
    // current file is left.
    EXPECT_EQ(view->getCurrentFile(), "");
    // Exceptions of other types, and texts that are none, show nothing.
    send(CONTROL_TO_VIEW_EXCEPTION, "X id okException Fine ");
    send(CONTROL_TO_VIEW_EXCEPTION, "");
    // The marker. Its box is the only one added after the table, so the total of cases plus one
    // proves that the two exceptions before it showed nothing.
    send(CONTROL_TO_VIEW_USER_MESSAGE, "last");
    ASSERT_TRUE(waitUntil([&] { return modal.messageBoxes.back().text == "last"; }));
    EXPECT_EQ(modal.messageBoxes.size(), cases.size() + 1);
}

TEST_P(ControlEventsTest, FormsAndTheOptionsDialogOpenOnTheGuiThread) {
    start();
    send(CONTROL_TO_VIEW_REGISTRATION, "");
    ASSERT_TRUE(waitUntil([] { return shownDialog<registrationbox>() != nullptr; }));
    // Fetched once while the form is visible, because shownDialog no longer finds it after close.
    registrationbox* form = shownDialog<registrationbox>();
    EXPECT_TRUE(form->isModal());
    EXPECT_EQ(form->parentWidget(), mainWindow());
    form->close();

    send(CONTROL_TO_VIEW_NEW_PLAYER_DIALOG, "");
    ASSERT_TRUE(waitUntil([] { return shownDialog<version>() != nullptr; }));
    shownDialog<version>()->close();

    // Plays the user while the options dialog runs, so it has to be set before the event that
    // opens the dialog.
    modal.onExec = [](QDialog& dialog) {
        auto* options = dynamic_cast<OptionsDialog*>(&dialog);
        // A failed ASSERT here leaves only the lambda, not the test; it keeps the lines below from
        // using a null pointer.
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->getQuality(), 3);
        options->setStartUpMode(1);
    };
    // Discards what start-up recorded, so that the preferences found below come from this dialog.
    preferencesControl.take();
    send(CONTROL_TO_VIEW_PREFERENCES_INITIALIZED, preferencesXml());
    ASSERT_TRUE(waitUntil([&] { return !preferencesControl.payloads(VIEW_TO_CONTROL_SET_USER_PREFERENCES).empty(); }));
    ASSERT_EQ(modal.dialogs.size(), 1u);
    EXPECT_EQ(view->getStartUpMode(), 1);
    const std::string changes = preferencesControl.payloads(VIEW_TO_CONTROL_SET_USER_PREFERENCES).front();
    // The answer names the playback quality too, although only the start-up mode was changed in
    // the dialog.
    EXPECT_NE(changes.find("StartUpMode"), std::string::npos);
    EXPECT_NE(changes.find("PlaybackQuality"), std::string::npos);
}

TEST_P(ControlEventsTest, TransitionsStopInputAndEndTransitionRestoresIt) {
    start();
    send(CONTROL_TO_VIEW_TRANSITION, "");
    // Sent twice on purpose: transitions do not nest, and one end event undoes both. Qt keeps
    // override cursors on a stack, so a cursor pushed twice would still be there after a single
    // restore.
    send(CONTROL_TO_VIEW_TRANSITION, "");
    ASSERT_TRUE(waitUntil([&] { return !view->isReady(); }));
    EXPECT_FALSE(mainWindow()->isForwardingEvents());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    send(CONTROL_TO_VIEW_END_TRANSITION, "");
    ASSERT_TRUE(waitUntil([&] { return view->isReady(); }));
    EXPECT_TRUE(mainWindow()->isForwardingEvents());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(ControlEventsTest, FilesExitAndViewToControlEventsGoThrough) {
    start();
    commandControl.take();
    // The view hands the path on to the control side unchanged and remembers its folder as the
    // movie directory.
    send(CONTROL_TO_VIEW_OPEN_FILE, "/home/user/movies/b.avi");
    ASSERT_TRUE(waitUntil([&] { return !commandControl.payloads(VIEW_TO_CONTROL_OPEN_FILE).empty(); }));
    EXPECT_EQ(commandControl.payloads(VIEW_TO_CONTROL_OPEN_FILE).front(), "/home/user/movies/b.avi");
    EXPECT_EQ(view->getMovieDirectory(), "/home/user/movies");

    // An event already addressed to the control side passes through the view to the command
    // control.
    send(VIEW_TO_CONTROL_PLAY, "/home/user/movies/b.avi");
    ASSERT_TRUE(waitUntil([&] { return !commandControl.payloads(VIEW_TO_CONTROL_PLAY).empty(); }));

    send(CONTROL_TO_VIEW_EXIT, "");
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
}

TEST_P(ControlEventsTest, ViewInformationResizesTheVideoAreaAndIsSentBack) {
    start();
    // A copy of the view's own information, so the fields not set here keep the values in use.
    ViewInfo info = view->getViewInfo();
    info.setVideoWidth(640);
    info.setVideoHeight(480);
    info.setDisplayWidth(640);
    info.setDisplayHeight(480);
    info.setWindowId(0);  // the view keeps its own window
    playControl.take();
    send(CONTROL_TO_VIEW_VIEW_INFO, info.toText());
    ASSERT_TRUE(waitUntil([&] { return !playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).empty(); }));
    ViewInfo sent;
    sent.fromText(playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).back());
    EXPECT_EQ(sent.getDisplayWidth(), 640);
    EXPECT_EQ(sent.getDisplayHeight(), 480);
    // The id travels as a 32-bit number, hence the cast of the window's id. The 0 sent above must
    // not come back.
    EXPECT_EQ(sent.getWindowId(), static_cast<int32_t>(mainWindow()->getVideoWindowId()));
    EXPECT_NE(sent.getWindowId(), 0);
    std::unique_ptr<Point> size = mainWindow()->getVideoSize();
    EXPECT_EQ(size->getX(), 640);
    EXPECT_EQ(size->getY(), 480);
    // The same size again changes nothing and sends nothing back.
    playControl.take();
    send(CONTROL_TO_VIEW_VIEW_INFO, info.toText());
    // The marker: when the label shows it, the repeated size before it has been handled, and an
    // empty record means that nothing was sent.
    send(CONTROL_TO_VIEW_MEDIANAME, "marker");
    ASSERT_TRUE(waitUntil([&] { return findLabel(mainWindow(), "FILENAME")->getCaption() == "marker"; }));
    EXPECT_TRUE(playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).empty());
    // A size beyond the screen gives the largest of its shape that the
    // screen holds; the answer says so.
    info.setDisplayWidth(20000);
    info.setDisplayHeight(20000);
    send(CONTROL_TO_VIEW_VIEW_INFO, info.toText());
    ASSERT_TRUE(waitUntil([&] { return !playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).empty(); }));
    sent.fromText(playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).back());
    // A square was asked for, so a square must come back, even though the screen's sides differ.
    EXPECT_EQ(sent.getDisplayWidth(), sent.getDisplayHeight());
    // Strictly smaller than the work area's height, because the window needs room for more than
    // the video.
    EXPECT_LT(sent.getDisplayWidth(), QGuiApplication::primaryScreen()->availableGeometry().height());
    EXPECT_EQ(mainWindow()->getVideoSize()->getX(), sent.getDisplayWidth());
}

// Payloads that are empty, no numbers, negative, huge or not a number.
TEST_P(ControlEventsTest, BadPayloadsChangeNothingOrAreClamped) {
    start();
    send(CONTROL_TO_VIEW_TOTAL_TIME, "600");
    send(CONTROL_TO_VIEW_CURRENT_TIME, "30");
    ASSERT_TRUE(waitUntil([&] { return findLabel(mainWindow(), "TIME")->getCaption() == "00:00:30"; }));
    // None of these counts as a number; "12abc" is not read as 12. The 10-minute total checked
    // after the table shows that the 600 survived them.
    for (const char* bad : {"", "abc", "12abc"}) {
        send(CONTROL_TO_VIEW_CURRENT_TIME, bad);
        send(CONTROL_TO_VIEW_TOTAL_TIME, bad);
    }
    struct Case {
        const char* payload;
        const char* text;
        int32_t progress;
    };
    // Negative and nan positions count as 0. A huge one stops at 2147483647 seconds, the largest
    // 32-bit value, which is 596523 hours, 14 minutes and 7 seconds, with the bar held at 100. For
    // 599.99 the bar shows 59900 / 600 = 99, so it is not full before the end.
    for (const Case& c : {Case{"-5", "00:00:00", 0}, Case{"nan", "00:00:00", 0}, Case{"1e300", "596523:14:07", 100},
                          Case{"599.99", "00:09:59", 99}}) {
        send(CONTROL_TO_VIEW_CURRENT_TIME, c.payload);
        ASSERT_TRUE(waitUntil([&] { return findLabel(mainWindow(), "TIME")->getCaption() == c.text; })) << c.payload;
        EXPECT_EQ(findBar(mainWindow(), SkinActionCode::PROGRESS)->getValue(), c.progress) << c.payload;
    }
    EXPECT_EQ(findLabel(mainWindow(), "TOTALTIME")->getCaption(), "00:10:00");
    // View information that is not one, or sizes no window can take.
    const std::unique_ptr<Point> before = mainWindow()->getVideoSize();
    ViewInfo huge = view->getViewInfo();
    huge.setDisplayWidth(2000000000);
    huge.setDisplayHeight(-7);
    // Empty text, too few numbers, no numbers, and well-formed text with impossible sizes. The
    // video area must keep the size taken above through each of them.
    for (const std::string& bad : {std::string(), std::string("1 2 3"), std::string("x y z"), huge.toText()}) {
        send(CONTROL_TO_VIEW_VIEW_INFO, bad);
    }
    send(CONTROL_TO_VIEW_STATE_CHANGE, "");
    send(12345, "stray id");
    send(CONTROL_TO_VIEW_MEDIANAME, "");
    ASSERT_TRUE(waitUntil([&] { return findLabel(mainWindow(), "FILENAME")->getCaption().empty(); }));
    const std::unique_ptr<Point> after = mainWindow()->getVideoSize();
    EXPECT_EQ(after->getX(), before->getX());
    EXPECT_EQ(after->getY(), before->getY());
    EXPECT_TRUE(view->isReady());
}

INSTANTIATE_TEST_SUITE_P(Threads, ControlEventsTest, ::testing::Values(From::GUI_THREAD, From::OTHER_THREAD),
                         [](const ::testing::TestParamInfo<From>& info) {
                             // Becomes the end of the test's name in place of an index. The test
                             // library wants these names unique and made of letters, digits and
                             // underscores.
                             return info.param == From::GUI_THREAD ? std::string("GuiThread")
                                                                   : std::string("OtherThread");
                         });

// What the labels say shows on the screen: the window's picture changes
// where the time label stands, and only after the label changed.
TEST_F(ViewTest, TimeAndNameShowInTheWindowPicture) {
    start();
    Label* time = findLabel(mainWindow(), "TIME");
    // The label's place within the window, used to cut the same piece out of each picture, so
    // changes elsewhere do not count.
    const QRect where(time->getX(), time->getY(), time->getDx(), time->getDy());
    const QImage before = grab(mainWindow()).copy(where);
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
    std::thread sender([&] { view->propertyChange(Event(CONTROL_TO_VIEW_CURRENT_TIME, "3725")); });
    sender.join();
    ASSERT_TRUE(waitUntil([&] { return time->getCaption() == "01:02:05"; }));
    const QImage after = grab(mainWindow()).copy(where);
    EXPECT_NE(before, after);
    // The same caption again draws the same pixels.
    view->propertyChange(Event(CONTROL_TO_VIEW_CURRENT_TIME, "3725.5"));
    // The position of 3725.5 gives the caption already shown, so there is no change to wait for;
    // pending events are run instead before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(grab(mainWindow()).copy(where), after);
}

}  // namespace
