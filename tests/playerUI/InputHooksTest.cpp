#include <gtest/gtest.h>

#include <QKeyEvent>

#include <memory>
#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "players/playerUI/ViewCommandsInterface.h"
#include "players/skin/UIHandlerInterface.h"

namespace {

// The command side as the view hands it the user's input.
class CommandLog : public ViewCommandsInterface {
public:
    void mousePressEvent(UIWindow*, int32_t x, int32_t y, int32_t button) override {
        calls.push_back("press " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(button));
    }
    void mouseReleaseEvent(UIWindow*, int32_t, int32_t, int32_t) override { calls.push_back("release"); }
    void mouseMoveEvent(UIWindow*, int32_t, int32_t) override { calls.push_back("move"); }
    bool keyPressEvent(QKeyEvent* event) override {
        calls.push_back("key " + std::to_string(event->key()));
        return event->key() == Qt::Key_Space;
    }
    void menuCommand(int32_t id) override { calls.push_back("menu " + std::to_string(id)); }
    void showOpenDialog() override { calls.push_back("open dialog"); }
    std::vector<std::string> calls;
};

TEST_F(ViewTest, InputReachesTheCommandSideOnlyOutsideTransitions) {
    auto owned = std::make_unique<CommandLog>();
    CommandLog& log = *owned;
    view->setCommands(std::move(owned));
    view->propertyChange(Event(CONTROL_TO_VIEW_START_MAIN_WINDOW, preferencesXml()));
    ASSERT_EQ(view->loadSkin(), 1);
    ASSERT_EQ(view->startMainWindow(), 1);
    UIHandlerInterface* input = view->windowInput();
    ASSERT_EQ(mainWindow()->getHandler(), input);

    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // Before the control side has initialised, keys are swallowed unseen.
    EXPECT_TRUE(input->keyPressEvent(&letter));
    input->mousePressEvent(mainWindow(), 10, 20, 0);
    input->openRequestedFile("/movies/early.avi");
    EXPECT_TRUE(log.calls.empty());

    view->propertyChange(Event(CONTROL_TO_VIEW_INITIALIZATION_COMPLETE, ""));
    EXPECT_TRUE(input->keyPressEvent(&space));
    EXPECT_FALSE(input->keyPressEvent(&letter));
    input->mousePressEvent(mainWindow(), 10, 20, 1);
    input->mouseMoveEvent(mainWindow(), 11, 21);
    input->mouseReleaseEvent(mainWindow(), 11, 21, 1);
    view->menuCommand(7);
    view->play();  // no file yet
    EXPECT_EQ(log.calls, (std::vector<std::string>{"key 32", "key 65", "press 10 20 1", "move", "release", "menu 7",
                                                   "open dialog"}));

    view->propertyChange(Event(CONTROL_TO_VIEW_TRANSITION, ""));
    log.calls.clear();
    EXPECT_TRUE(input->keyPressEvent(&space));
    input->mouseReleaseEvent(mainWindow(), 1, 1, 0);
    EXPECT_TRUE(log.calls.empty());
    view->propertyChange(Event(CONTROL_TO_VIEW_END_TRANSITION, ""));

    // A dropped file opens with the view information first, then the file.
    playControl.take();
    input->openRequestedFile("/movies/dropped.avi");
    EXPECT_EQ(playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).size(), 1u);
    EXPECT_EQ(commandControl.payloads(VIEW_TO_CONTROL_OPEN_FILE), std::vector<std::string>{"/movies/dropped.avi"});
    EXPECT_EQ(preferencesControl.payloads(VIEW_TO_CONTROL_SET_USER_PREFERENCES).size(), 1u);
    EXPECT_EQ(view->getMovieDirectory(), "/movies");
    view->play();
    EXPECT_EQ(commandControl.payloads(VIEW_TO_CONTROL_PLAY), std::vector<std::string>{"/movies/dropped.avi"});
}

TEST_F(ViewTest, ARequestedFileOpensOnceInitialisationCompletesInTheStartUpMode) {
    view->setRequestedFile("/movies/first.avi");
    start(preferencesXml("", 1));
    ASSERT_TRUE(waitUntil([&] { return !commandControl.payloads(VIEW_TO_CONTROL_OPEN_FILE).empty(); }));
    EXPECT_EQ(view->getDisplayMode(), 1);
    EXPECT_EQ(view->getCurrentFile(), "/movies/first.avi");
}

}  // namespace
