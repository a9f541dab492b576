#include <gtest/gtest.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "ViewTestSupport.h"
#include "players/playerUI/PopupMenu.h"
#include "players/playerUI/SkinBrowser.h"
#include "players/skin/HitRecord.h"
#include "players/skin/ZipArchive.h"
#include "support/RunProgram.h"

namespace {

// Every event the view fires, on any of its four sources, in the order
// they went out, as "source id payload".
class OrderLog : public Listener {
public:
    explicit OrderLog(std::string source) : source_(std::move(source)) {}
    void propertyChange(Event event) override {
        std::lock_guard<std::mutex> hold(*lock);
        lines->push_back(source_ + " " + std::to_string(event.getId()) +
                         (event.getPayload().empty() || event.getId() == VIEW_TO_CONTROL_VIEW_INFO ||
                                  event.getId() == VIEW_TO_CONTROL_SET_USER_PREFERENCES
                              ? ""
                              : " " + event.getPayload()));
    }
    std::vector<std::string>* lines = nullptr;
    std::mutex* lock = nullptr;

private:
    std::string source_;
};

std::string id(int32_t value) { return std::to_string(value); }

// The middle of every button (by name) and scroll bar ("bar " and its
// action) of a skin window, as the skin's hit test finds them.
std::map<std::string, QPoint> targets(const Skin& skin, UIWindow* window) {
    std::map<std::string, QRect> spans;
    for (int y = 0; y < window->height(); ++y) {
        for (int x = 0; x < window->width(); ++x) {
            const std::optional<HitRecord> hit = skin.hitTest(window, int16_t(x), int16_t(y));
            if (!hit) continue;
            std::string name;
            if (hit->button != nullptr) name = hit->button->getName();
            if (hit->scrollBar != nullptr) name = "bar " + std::to_string(hit->scrollBar->getAction());
            if (!name.empty()) spans[name] = spans[name].united(QRect(x, y, 1, 1));
        }
    }
    std::map<std::string, QPoint> middles;
    for (const auto& [name, span] : spans) middles[name] = span.center();
    return middles;
}

bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    return test_support::runProgram(command, nullptr) == 0;
}

// The Default skin on the screen with a recording control side, driven by
// the X server's own key and pointer events.
class PlayerInputTest : public ViewTest {
protected:
    PlayerInputTest() {
        for (OrderLog* log : {&playOrder, &commandOrder, &preferencesOrder, &uiOrder}) {
            log->lines = &order;
            log->lock = &orderLock;
        }
        play.addListener(&playOrder);
        commands.addListener(&commandOrder);
        preferences.addListener(&preferencesOrder);
        uiSynchronous.addListener(&uiOrder);
        modal.onExec = [this](QDialog& dialog) { dialogs.push_back(dialog.metaObject()->className()); };
    }

    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> hold(orderLock);
        return std::move(order);
    }

    // Waits until the events (or dialogs) stop at a line that ends the
    // input; answers what came before it.
    std::vector<std::string> until(const std::string& last) {
        std::vector<std::string> seen;
        waitUntil([&] {
            for (const std::string& line : taken()) seen.push_back(line);
            return !seen.empty() && seen.back() == last;
        });
        return seen;
    }

    bool focusMain() {
        const std::string window = std::to_string(mainWindow()->winId());
        return xdotool({"windowfocus", "--sync", window}) &&
               waitUntil([this] { return mainWindow()->isActiveWindow(); });
    }

    bool clickAt(UIWindow* window, QPoint at, int button = 1) {
        const QPoint screen = window->mapToGlobal(at);
        return xdotool({"mousemove", "--sync", std::to_string(screen.x()), std::to_string(screen.y()), "click",
                        std::to_string(button)});
    }

    std::vector<std::string> order;
    std::mutex orderLock;
    OrderLog playOrder{"play"};
    OrderLog commandOrder{"commands"};
    OrderLog preferencesOrder{"preferences"};
    OrderLog uiOrder{"ui"};
    std::vector<std::string> dialogs;
    const std::string movie = "/tmp/movies/clip.avi";
};

// What each key sends; a key with extra modifiers sends nothing, which the
// Ctrl+Right that follows it shows: its event is the only one.
TEST_F(PlayerInputTest, KeysToEvents) {
    start();
    view->openFile(movie);
    ASSERT_TRUE(focusMain());
    taken();
    const std::string forward = "commands " + id(VIEW_TO_CONTROL_FASTFORWARD) + " " + movie;
    const struct {
        const char* keys;
        std::vector<std::string> events;
    } cases[] = {
        {"space", {"commands " + id(VIEW_TO_CONTROL_PLAY) + " " + movie}},
        {"ctrl+space", {"commands " + id(VIEW_TO_CONTROL_STOP)}},
        {"ctrl+Left", {"commands " + id(VIEW_TO_CONTROL_REWIND) + " " + movie}},
        {"ctrl+p", {"preferences " + id(VIEW_TO_CONTROL_GET_USER_PREFERENCES)}},
        {"ctrl+alt+shift+b", {"commands " + id(VIEW_TO_CONTROL_START_BATCH)}},
        {"ctrl+shift+o", {}},
        {"shift+space", {}},
        {"ctrl+alt+p", {}},
        {"alt+shift+F4", {}},
        {"ctrl+shift+Right", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(xdotool({"key", "--clearmodifiers", c.keys, "ctrl+Right"}));
        std::vector<std::string> expected = c.events;
        expected.push_back(forward);
        EXPECT_EQ(until(forward), expected);
    }
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(PlayerInputTest, SkinButtonsToEvents) {
    start();
    view->openFile(movie);
    taken();
    std::map<std::string, QPoint> at = targets(*view->getSkin(), mainWindow());
    const struct {
        const char* button;
        std::string event;
    } cases[] = {
        {"PLAY_PAUSE", "commands " + id(VIEW_TO_CONTROL_PLAY) + " " + movie},
        {"STOP", "commands " + id(VIEW_TO_CONTROL_STOP)},
        {"REWIND", "commands " + id(VIEW_TO_CONTROL_REWIND) + " " + movie},
        {"FASTFORWARD", "commands " + id(VIEW_TO_CONTROL_FASTFORWARD) + " " + movie},
        {"CLOSE", "play " + id(VIEW_TO_CONTROL_EXIT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_EQ(at.count(c.button), 1u);
        ASSERT_TRUE(clickAt(mainWindow(), at[c.button]));
        EXPECT_EQ(until(c.event), std::vector<std::string>{c.event});
    }
}

// The pop-up menu of the view: an item chosen with the pointer sends its
// command once, and the ticks and captions follow the view's state.
TEST_F(PlayerInputTest, MenuFollowsTheView) {
    start();
    view->openFile(movie);
    taken();
    PopupMenu* menu = view->getPopupMenu();
    ASSERT_NE(menu, nullptr);

    // Right click on the main window: the normal-mode menu; "Stop" is not
    // in it, so choose "Options...".
    ASSERT_TRUE(clickAt(mainWindow(), QPoint(240, 150), 3));
    QMenu* shown = menu->getNormalMenu();
    ASSERT_TRUE(waitUntil([shown] { return shown->isVisible(); }));
    QAction* options = PopupMenu::findItem(shown, 11);
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(options).center());
    const std::string asked = "preferences " + id(VIEW_TO_CONTROL_GET_USER_PREFERENCES);
    EXPECT_EQ(until(asked), std::vector<std::string>{asked});

    auto item = [menu](QMenu* top, int32_t itemId) { return PopupMenu::findItem(top, itemId); };
    view->setTvAspect();
    EXPECT_TRUE(item(menu->getNormalMenu(), 14)->isChecked());
    EXPECT_FALSE(item(menu->getCompactMenu(), 13)->isChecked());
    view->propertyChange(Event(CONTROL_TO_VIEW_STATE_CHANGE, "playing"));
    ASSERT_TRUE(waitUntil([&] { return item(menu->getFullScreenMenu(), 30)->text() == "Pause"; }));
    view->showCompact();
    EXPECT_EQ(menu->getPlaybackMode(), 1);
    view->showFullScreen();
    EXPECT_EQ(menu->getPlaybackMode(), 2);
    EXPECT_EQ(item(menu->getFullScreenMenu(), 31)->text(), "Return to compact mode");
    view->leaveFullScreen();
    EXPECT_EQ(menu->getPlaybackMode(), 1);
}

// A file dropped on a window (a drop event as the toolkit delivers it)
// opens under its local name: view information, preferences, then the file.
TEST_F(PlayerInputTest, DroppedFileOpens) {
    start();
    taken();
    TempFolder folder;
    const std::string path = folder.write("Fïlm ☃.avi", "RIFF");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(200, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mainWindow(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(200, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mainWindow(), &drop);
    const std::string opened = "commands " + id(VIEW_TO_CONTROL_OPEN_FILE) + " " + path;
    EXPECT_EQ(until(opened),
              (std::vector<std::string>{"play " + id(VIEW_TO_CONTROL_VIEW_INFO),
                                        "preferences " + id(VIEW_TO_CONTROL_SET_USER_PREFERENCES),
                                        "ui " + id(VIEW_TO_CONTROL_SET_USER_PREFERENCES), opened}));
    EXPECT_EQ(view->getCurrentFile(), path);
}

// The same drop from another program, through the X server's drag and
// drop protocol.
TEST_F(PlayerInputTest, FileDroppedFromAnotherProgramOpens) {
    start();
    taken();
    TempFolder folder;
    const std::string path = folder.write("Fïlm ☃ 100%.avi", "RIFF");
    const QPoint at = mainWindow()->mapToGlobal(QPoint(200, 150));
    QProcess dropper;
    dropper.start(ZEMB_BINARY_DIR "/tools/xdnd-drop/xdnd-drop",
                  {QString::number(mainWindow()->winId()), QString::number(at.x()), QString::number(at.y()),
                   QString::fromStdString(path)});
    const std::string opened = "commands " + id(VIEW_TO_CONTROL_OPEN_FILE) + " " + path;
    const std::vector<std::string> events = until(opened);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), opened);
    ASSERT_TRUE(waitUntil([&] { return dropper.state() == QProcess::NotRunning; }));
    EXPECT_EQ(dropper.exitCode(), 0) << dropper.readAllStandardError().toStdString();
}

// The skin browser over a folder with the Default skin and a copy of it
// in other colours: applying the copy changes the main window, Cancel
// brings the Default skin back.
TEST_F(PlayerInputTest, SkinBrowserAppliesAndCancels) {
    TempFolder skins;
    std::filesystem::copy_file(defaultSkinFolder() + "/Default.vsk", skins.file("Default.vsk"));
    {
        ZipArchive archive;
        std::string unpacked;
        ASSERT_EQ(archive.open(skins.file("Default.vsk")), 0);
        ASSERT_EQ(archive.unpackToPrivateFolder(unpacked), 0);
        std::filesystem::copy(unpacked, skins.file("Night"));
        ZipArchive::removePrivateFolder(unpacked);
    }
    // Night's body is the Default body inverted.
    QImage body(QString::fromStdString(skins.file("Night/main-body.bmp")));
    ASSERT_FALSE(body.isNull());
    body.invertPixels();
    ASSERT_TRUE(body.save(QString::fromStdString(skins.file("Night/main-body.bmp")), "BMP"));
    setenv("ZEMB_SKIN_DIR", skins.path().c_str(), 1);
    start();
    const QImage before = grab(mainWindow());

    QImage applied;
    modal.onExec = [&](QDialog& dialog) {
        auto* browser = dynamic_cast<SkinBrowser*>(&dialog);
        if (browser == nullptr) return;
        EXPECT_EQ(browser->getSkinNames(), (std::vector<std::string>{"Default.vsk", "Night"}));
        EXPECT_EQ(browser->skinList->currentRow(), 0);
        browser->skinList->setCurrentRow(1);
        QTest::mouseClick(browser->applyButton, Qt::LeftButton);
        EXPECT_EQ(view->getSkinName(), "Night");
        applied = grab(mainWindow());
        QTest::mouseClick(browser->cancelButton, Qt::LeftButton);
    };
    view->menuCommand(7);
    EXPECT_FALSE(applied.isNull());
    EXPECT_NE(applied, before);
    EXPECT_EQ(view->getSkinName(), "Default.vsk");
    EXPECT_EQ(grab(mainWindow()), before);
}

}  // namespace
