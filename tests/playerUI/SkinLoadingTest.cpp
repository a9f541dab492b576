#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <QListWidget>

#include "ViewTestSupport.h"
#include "players/skin/SkinBudget.h"
#include "players/skin/SkinProperties.h"
#include "support/FifoGuard.h"

namespace {

namespace fs = std::filesystem;

// A skin folder of the test's own: a copy of the Default skin, and further
// skins as a test needs them.
class SkinLoadingTest : public ViewTest {
protected:
    SkinLoadingTest() : skins(fs::temp_directory_path() / ("view-skins-" + std::to_string(::getpid()))) {
        fs::remove_all(skins);
        fs::create_directories(skins);
        fs::copy_file(defaultSkinFolder() + "/Default.vsk", skins / "Default.vsk");
        setenv("ZEMB_SKIN_DIR", skins.c_str(), 1);
    }
    ~SkinLoadingTest() override { fs::remove_all(skins); }

    // A folder whose description breaks off.
    void addBrokenSkin(const std::string& name) {
        fs::create_directories(skins / name);
        std::ofstream(skins / name / "skin.zeml") << "<skin>\n<properties>\n<name>\nBroken\n";
    }

    fs::path skins;
};

TEST_F(SkinLoadingTest, AStoredSkinThatIsGoneOrBrokenFallsBackToTheDefault) {
    addBrokenSkin("Broken");
    for (const std::string& stored : {std::string("Gone.vsk"), std::string("Broken")}) {
        SCOPED_TRACE(stored);
        view = std::make_unique<UIHandler>();
        view->addObjectPointer("options", &options);
        view->addObjectPointer("playEventSupport", &play);
        options.setSkinFileName("Default.vsk");
        view->propertyChange(Event(CONTROL_TO_VIEW_START_MAIN_WINDOW, preferencesXml(stored)));
        EXPECT_EQ(options.getSkinFileName(), stored);
        ASSERT_EQ(view->loadSkin(), 1);
        EXPECT_EQ(view->getSkinName(), "Default.vsk");
        EXPECT_TRUE(modal.messageBoxes.empty());
    }
    // Only the broken skin's errors were shown, in the skin error list.
    EXPECT_EQ(modal.dialogs.size(), 1u);
}

// A stored skin made to hold the player (thousands of windows, a FIFO in
// place of a picture or of the description) is refused at once with its
// reason in the skin error list, and the player comes up with the Default.
TEST_F(SkinLoadingTest, AHostileStoredSkinIsRefusedAndTheDefaultComesUp) {
    std::vector<std::string> shown;
    modal.onExec = [&](QDialog& dialog) {
        const QListWidget* list = dialog.findChild<QListWidget*>("errorsEdit");
        for (int i = 0; list != nullptr && i < list->count(); ++i) shown.push_back(list->item(i)->text().toStdString());
    };
    std::string windows = "<skin>\n";
    for (int i = 0; i < 50000; ++i) windows += "<window>\n</window>\n";
    windows += "</skin>\n";
    struct Case {
        const char* name;
        std::string description;  // none: the description is the FIFO
        const char* fifo;
        std::string message;
    };
    const Case cases[] = {
        {"Windows", windows, nullptr, SkinBudget::tooManyWindows()},
        {"PipedPicture", "<skin>\n<bitmap>\n<name>a</name>\n<file>a.bmp</file>\n</bitmap>\n</skin>\n", "a.bmp",
         "a.bmp: not a regular file"},
        {"PipedDescription", "", "skin.zeml", "skin.zeml: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(skins / c.name);
        if (!c.description.empty()) std::ofstream(skins / c.name / "skin.zeml") << c.description;
        std::unique_ptr<test_support::FifoGuard> fifo;
        if (c.fifo != nullptr) {
            fifo = std::make_unique<test_support::FifoGuard>((skins / c.name / c.fifo).string());
            ASSERT_TRUE(fifo->made());
        }
        shown.clear();
        view = std::make_unique<UIHandler>();
        view->addObjectPointer("options", &options);
        view->addObjectPointer("playEventSupport", &play);
        view->propertyChange(Event(CONTROL_TO_VIEW_START_MAIN_WINDOW, preferencesXml(c.name)));
        ASSERT_EQ(view->loadSkin(), 1);
        EXPECT_EQ(view->getSkinName(), "Default.vsk");
        ASSERT_FALSE(shown.empty());
        EXPECT_NE(shown.back().find(c.message), std::string::npos) << shown.back();
    }
}

TEST_F(SkinLoadingTest, WithoutAnySkinTheUserIsToldAndNothingStarts) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"missing folder", [&] { setenv("ZEMB_SKIN_DIR", (skins / "nowhere").c_str(), 1); }},
        {"empty folder", [&] { fs::remove(skins / "Default.vsk"); }},
        {"broken default", [&] {
             std::ofstream(skins / "Default.vsk", std::ios::trunc) << "PK\x03\x04 broken";
         }},
        {"default that is a broken folder", [&] {
             fs::remove(skins / "Default.vsk");
             addBrokenSkin("Default.vsk");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        view = std::make_unique<UIHandler>();
        view->addObjectPointer("options", &options);
        view->addObjectPointer("uiSynchronousEventSupport", &uiSynchronous);
        modal.messageBoxes.clear();
        view->propertyChange(Event(CONTROL_TO_VIEW_START_MAIN_WINDOW, preferencesXml()));
        EXPECT_EQ(view->loadSkin(), 0);
        // The entry point tells the user; one box is enough.
        EXPECT_TRUE(modal.messageBoxes.empty());
        EXPECT_EQ(view->startMainWindow(), 0);
        EXPECT_TRUE(uiControl.payloads(VIEW_TO_CONTROL_MAIN_WINDOW_STARTED).empty());
        setenv("ZEMB_SKIN_DIR", skins.c_str(), 1);
    }
}

TEST_F(SkinLoadingTest, EachSkinLivesInItsOwnPrivateFolderUntilItIsReplaced) {
    fs::copy_file(skins / "Default.vsk", skins / "Copy.vsk");
    start();
    const std::string first = view->getSkinFolder();
    EXPECT_NE(first, "/tmp/Default");
    EXPECT_TRUE(fs::exists(first + "/skin.zeml"));
    EXPECT_EQ(options.getSkinFileName(), first);
    EXPECT_EQ(view->getViewInfo().getWindowId(), static_cast<int32_t>(mainWindow()->getVideoWindowId()));
    EXPECT_EQ(view->getViewInfo().getColorKey(), -1);

    preferencesControl.take();
    // Repaints of the old skin's widgets are still waiting when it goes.
    view->propertyChange(Event(CONTROL_TO_VIEW_TOTAL_TIME, "60"));
    view->propertyChange(Event(CONTROL_TO_VIEW_CURRENT_TIME, "30"));
    view->propertyChange(Event(CONTROL_TO_VIEW_USER_MESSAGE, "over the old skin"));
    ASSERT_TRUE(view->applySkin("Copy.vsk"));
    ASSERT_TRUE(waitUntil([&] { return modal.messageBoxes.size() == 1; }));
    EXPECT_EQ(modal.messageBoxes[0].parent, mainWindow());
    EXPECT_EQ(view->getSkinName(), "Copy.vsk");
    const std::string second = view->getSkinFolder();
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_TRUE(waitUntil([&] { return mainWindow()->isVisible(); }));
    const auto changes = preferencesControl.payloads(VIEW_TO_CONTROL_SET_USER_PREFERENCES);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NE(changes[0].find("Copy.vsk"), std::string::npos);
    EXPECT_EQ(uiControl.payloads(VIEW_TO_CONTROL_SET_USER_PREFERENCES), changes);

    view.reset();
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(SkinLoadingTest, ASkinThatFailsLeavesTheOldOneWorking) {
    addBrokenSkin("Broken");
    start();
    Skin* before = view->getSkin();
    const std::string folder = options.getSkinFileName();
    preferencesControl.take();
    for (const char* name : {"Broken", "Gone.vsk", "Gone"}) {
        EXPECT_FALSE(view->applySkin(name)) << name;
        EXPECT_EQ(view->getSkin(), before);
        EXPECT_EQ(options.getSkinFileName(), folder);
    }
    EXPECT_TRUE(mainWindow()->isVisible());
    EXPECT_EQ(view->getSkinName(), "Default.vsk");
    EXPECT_TRUE(preferencesControl.take().empty());
    // The old skin still takes the control side's words.
    view->propertyChange(Event(CONTROL_TO_VIEW_MEDIANAME, "still.avi"));
    EXPECT_EQ(findLabel(mainWindow(), "FILENAME")->getCaption(), "still.avi");
}

TEST_F(SkinLoadingTest, ANewSkinInCompactModeShowsItsCompactWindow) {
    fs::copy_file(skins / "Default.vsk", skins / "Copy.vsk");
    start();
    view->showCompact();
    ASSERT_EQ(view->getDisplayMode(), 1);
    ASSERT_TRUE(view->applySkin("Copy.vsk"));
    EXPECT_EQ(view->getDisplayMode(), 1);
    EXPECT_TRUE(waitUntil([&] { return view->getCompactWindow()->isVisible(); }));
    EXPECT_FALSE(mainWindow()->isVisible());
}

TEST_F(SkinLoadingTest, PropertiesOfListedSkinsNameTheListedPath) {
    addBrokenSkin("Broken");
    const std::string archive = (skins / "Default.vsk").string();
    std::unique_ptr<SkinProperties> properties = view->loadSkinProperties(archive);
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->getPath(), archive);
    EXPECT_EQ(view->loadSkinProperties((skins / "Gone.vsk").string()), nullptr);
}

TEST_F(SkinLoadingTest, TheSkinWaitsForTheControlSideButNotForEver) {
    // Asked from another thread while the GUI thread waits.
    std::thread control([&] { view->propertyChange(Event(CONTROL_TO_VIEW_START_MAIN_WINDOW, preferencesXml())); });
    EXPECT_EQ(view->loadSkin(), 1);
    control.join();
    EXPECT_TRUE(view->isStartRequested());
    EXPECT_FALSE(view->getSplashScreenFlag());

    // A control side that never asks: the skin loads after the time-out.
    view = std::make_unique<UIHandler>();
    view->addObjectPointer("options", &options);
    view->setStartWaitMilliseconds(50);
    EXPECT_EQ(view->loadSkin(), 1);
    EXPECT_FALSE(view->isStartRequested());
}

// The control side hears VIEW_TO_CONTROL_MAIN_WINDOW_STARTED only once it
// has asked for the main window (earlier it drops it), and then finishes
// its start-up. Whether its request comes before the skin loads, after the
// wait gave up but before the windows show, or after they show, the view
// ends ready and the control side initialised once.
TEST_F(SkinLoadingTest, ALateStartRequestStillEndsTheStartUp) {
    enum class When { beforeLoading, afterTheWaitGaveUp, afterTheWindowsShow };
    std::atomic<bool> asked{false};
    std::atomic<int> initialised{0};
    struct Unhook {
        FakeControl& control;
        ~Unhook() { control.answer = nullptr; }
    } unhook{uiControl};
    for (When when : {When::beforeLoading, When::afterTheWaitGaveUp, When::afterTheWindowsShow}) {
        SCOPED_TRACE(static_cast<int>(when));
        view = std::make_unique<UIHandler>();
        view->addObjectPointer("options", &options);
        view->addObjectPointer("uiSynchronousEventSupport", &uiSynchronous);
        view->init(&qtTestApplication(), 0);
        view->setStartWaitMilliseconds(when == When::beforeLoading ? 30000 : 50);
        asked.store(false);
        initialised.store(0);
        uiControl.answer = [&](const Event& event) {
            if (event.getId() != VIEW_TO_CONTROL_MAIN_WINDOW_STARTED || !asked.load()) return;
            ++initialised;
            view->propertyChange(Event(CONTROL_TO_VIEW_INITIALIZATION_COMPLETE, ""));
        };
        // The control side asks from a thread of its own.
        auto ask = [&] {
            asked.store(true);
            std::thread([&] { view->propertyChange(Event(CONTROL_TO_VIEW_START_MAIN_WINDOW, preferencesXml())); })
                .join();
        };
        if (when == When::beforeLoading) ask();
        ASSERT_EQ(view->loadSkin(), 1);
        if (when == When::afterTheWaitGaveUp) ask();
        ASSERT_EQ(view->startMainWindow(), 1);
        if (when == When::afterTheWindowsShow) ask();
        EXPECT_TRUE(waitUntil([&] { return view->isReady(); }));
        EXPECT_EQ(initialised.load(), 1);
    }
}

}  // namespace
