#include <gtest/gtest.h>

#include <QKeyEvent>

#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "players/playerUI/PopupMenu.h"
#include "players/skin/UIHandlerInterface.h"

namespace {

// The skin windows' input reaches the command mapper, and through it the
// control side, only while the view takes input.
TEST_F(ViewTest, InputReachesTheCommandsOnlyOutsideTransitions) {
    view->propertyChange(Event(CONTROL_TO_VIEW_START_MAIN_WINDOW, preferencesXml()));
    ASSERT_EQ(view->loadSkin(), 1);
    ASSERT_EQ(view->startMainWindow(), 1);
    UIHandlerInterface* input = view->windowInput();
    ASSERT_EQ(mainWindow()->getHandler(), input);

    QKeyEvent stopKey(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier);
    // Before the control side has initialised, keys are swallowed unseen
    // and dropped files wait: the last one dropped opens once it has, once.
    EXPECT_TRUE(input->keyPressEvent(&stopKey));
    input->openRequestedFile("/movies/early.avi");
    input->openRequestedFile("/movies/later.avi");
    EXPECT_TRUE(commandControl.take().empty());

    view->propertyChange(Event(CONTROL_TO_VIEW_INITIALIZATION_COMPLETE, ""));
    EXPECT_TRUE(waitUntil([&] { return !commandControl.payloads(VIEW_TO_CONTROL_OPEN_FILE).empty(); }));
    EXPECT_EQ(commandControl.payloads(VIEW_TO_CONTROL_OPEN_FILE), std::vector<std::string>{"/movies/later.avi"});
    view->propertyChange(Event(CONTROL_TO_VIEW_INITIALIZATION_COMPLETE, ""));
    QCoreApplication::processEvents();
    EXPECT_EQ(commandControl.payloads(VIEW_TO_CONTROL_OPEN_FILE).size(), 1u);
    commandControl.take();
    preferencesControl.take();
    EXPECT_TRUE(input->keyPressEvent(&stopKey));
    EXPECT_FALSE(input->keyPressEvent(&letter));
    EXPECT_EQ(commandControl.payloads(VIEW_TO_CONTROL_STOP).size(), 1u);

    // During a transition keys and drops do nothing, and nothing is kept.
    view->propertyChange(Event(CONTROL_TO_VIEW_TRANSITION, ""));
    commandControl.take();
    EXPECT_TRUE(input->keyPressEvent(&stopKey));
    input->openRequestedFile("/movies/meanwhile.avi");
    EXPECT_TRUE(commandControl.take().empty());
    view->propertyChange(Event(CONTROL_TO_VIEW_END_TRANSITION, ""));
    QCoreApplication::processEvents();
    EXPECT_TRUE(commandControl.take().empty());

    // A dropped file opens with the view information first, then the file.
    playControl.take();
    input->openRequestedFile("/movies/dropped.avi");
    EXPECT_EQ(playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).size(), 1u);
    EXPECT_EQ(commandControl.payloads(VIEW_TO_CONTROL_OPEN_FILE), std::vector<std::string>{"/movies/dropped.avi"});
    EXPECT_EQ(preferencesControl.payloads(VIEW_TO_CONTROL_SET_USER_PREFERENCES).size(), 1u);
    EXPECT_EQ(view->getMovieDirectory(), "/movies");
    // The pop-up menu's play item plays the file.
    view->menuCommand(21);
    EXPECT_EQ(commandControl.payloads(VIEW_TO_CONTROL_PLAY), std::vector<std::string>{"/movies/dropped.avi"});
    // The menu follows the view's play state.
    view->propertyChange(Event(CONTROL_TO_VIEW_STATE_CHANGE, "playing"));
    QAction* playItem = PopupMenu::findItem(view->getPopupMenu()->getFullScreenMenu(), PopupMenu::PLAY_ITEM);
    ASSERT_NE(playItem, nullptr);
    EXPECT_EQ(playItem->text(), "Pause");
}

TEST_F(ViewTest, ARequestedFileOpensOnceInitialisationCompletesInTheStartUpMode) {
    view->setRequestedFile("/movies/first.avi");
    start(preferencesXml("", 1));
    ASSERT_TRUE(waitUntil([&] { return !commandControl.payloads(VIEW_TO_CONTROL_OPEN_FILE).empty(); }));
    EXPECT_EQ(view->getDisplayMode(), 1);
    EXPECT_EQ(view->getCurrentFile(), "/movies/first.avi");
}

}  // namespace
