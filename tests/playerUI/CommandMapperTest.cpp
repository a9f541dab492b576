#include <gtest/gtest.h>

#include <QFileDialog>
#include <QKeyEvent>
#include <QTest>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "players/control/PlayerEventId.h"
#include "players/media/ViewInfo.h"
#include "players/playerUI/AboutBox.h"
#include "players/playerUI/CommandMapper.h"
#include "players/playerUI/CommandView.h"
#include "players/playerUI/SkinBrowser.h"
#include "players/playerUI/eastereggbox.h"
#include "players/playerUI/tabbedaboutbox.h"
#include "players/skin/Button.h"
#include "players/skin/HitRecord.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/PlayerOptionsInterface.h"
#include "players/skin/Point.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinLoader.h"
#include "players/skin/UIWindow.h"
#include "players/skin/ZipArchive.h"
#include "support/ModalDialogRecorder.h"
#include "support/QtTestApplication.h"

namespace {

using Calls = std::vector<std::string>;

// The view as the mapper sees it: state set by the test, every command
// and event written down in order.
class RecordingView : public CommandView {
public:
    Skin* getSkin() const override { return skin; }
    int32_t getPlayState() const override { return playState; }
    int32_t getDisplayMode() const override { return displayMode; }
    ViewInfo& getViewInfo() override { return viewInfo; }
    std::string getMovieDirectory() const override { return movieDirectory; }
    std::string getSkinName() const override { return "Default.vsk"; }
    UIWindow* getVideoWindow() const override { return videoWindow; }
    UIWindow* getFullscreenControlWindow() const override { return nullptr; }
    FullscreenWindow* getFullscreenWindow() const override { return nullptr; }
    // Follows a flag the test can clear, to see what the mapper does when no commands can be
    // fired.
    bool canFireCommands() const override { return commandsLinked; }
    // The comma notes the call first and then yields true, so applying a skin succeeds whatever
    // its name.
    bool applySkin(const std::string& name) override { return note("applySkin " + name), true; }
    bool isAlwaysOnTop() const override { return false; }

    // The payload follows a space even when it is empty, so a command without one is noted with a
    // trailing space, as the batch row of the key table expects.
    void fireCommand(int32_t id, const std::string& payload) override {
        note("fire " + std::to_string(id) + " " + payload);
    }
    // Notes the values held at the time of the call. A value changed after sending would therefore
    // show up as the old one.
    void sendViewInfo() override {
        note("viewInfo volume " + std::to_string(viewInfo.getVolume()) + " quality " +
             std::to_string(viewInfo.getQuality()));
    }
    // Stores before it sends, so the noted line carries the new volume.
    void setVolume(int32_t volume) override {
        viewInfo.setVolume(volume);
        sendViewInfo();
    }
    void requestPreferences() override { note("requestPreferences"); }
    // Only the size is written down; which window was placed can't be told from the list.
    void placeDisplay(UIWindow*, int32_t width, int32_t height) override {
        note("placeDisplay " + std::to_string(width) + "x" + std::to_string(height));
    }
    void openFile(const std::string& path) override { note("openFile " + path); }
    void play() override { note("play"); }
    void pause() override { note("pause"); }
    void stop() override { note("stop"); }
    void fastForward() override { note("fastForward"); }
    void rewind() override { note("rewind"); }
    void exit() override { note("exit"); }
    void showNormal() override { note("showNormal"); }
    void showCompact() override { note("showCompact"); }
    void showFullScreen() override { note("showFullScreen"); }
    void leaveFullScreen() override { note("leaveFullScreen"); }
    void setNormalSize() override { note("setNormalSize"); }
    void setHalfSize() override { note("setHalfSize"); }
    void setDoubleSize() override { note("setDoubleSize"); }
    void setOriginalAspect() override { note("setOriginalAspect"); }
    void setTvAspect() override { note("setTvAspect"); }
    void setWideAspect() override { note("setWideAspect"); }
    void setCustomAspect() override { note("setCustomAspect"); }
    void setFreeAspect() override { note("setFreeAspect"); }
    // The position is left out, so the tests can expect the same text wherever the click was.
    void showPopupMenu(const QPoint&) override { note("showPopupMenu"); }
    void showSignUpForm() override { note("showSignUpForm"); }
    void activateCurrentWindow() override { note("activateCurrentWindow"); }

    void note(const std::string& call) { calls.push_back(call); }

    Calls calls;
    Skin* skin = nullptr;
    int32_t playState = 0;
    int32_t displayMode = 0;
    ViewInfo viewInfo;
    std::string movieDirectory;
    UIWindow* videoWindow = nullptr;
    bool commandsLinked = true;
};

// The members are built in the order they are declared: the application has to exist before any
// dialog or widget, and the view before the mapper that is given its address. In destruction the
// mapper goes before the view it points to. Each test gets a fresh fixture, so no calls or dialogs
// carry over.
class CommandMapperTest : public ::testing::Test {
protected:
    CommandMapperTest() {
        // Every modal dialog is written down by its class and closed.
        modal.onExec = [this](QDialog& dialog) { dialogs.push_back(dialog.metaObject()->className()); };
    }

    // Hands the event straight to the mapper, bypassing focus and Qt's own shortcut handling. The
    // result is the mapper's own answer on whether it used the key.
    bool key(int code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        return mapper.keyPressEvent(&event);
    }

    QApplication& application = qtTestApplication();
    ModalDialogRecorder modal;
    std::vector<std::string> dialogs;
    RecordingView view;
    CommandMapper mapper{&view};
};

// The event numbers as text, in the form the view notes them, so the expectations follow the
// enumeration if its numbers change.
const std::string seek = std::to_string(VIEW_TO_CONTROL_SEEK);
const std::string slideSeek = std::to_string(VIEW_TO_CONTROL_SLIDE_SEEK);
const std::string batch = std::to_string(VIEW_TO_CONTROL_START_BATCH);

// Each row gives a key, the state of the view, the calls expected and the value the mapper must
// return. Rows with one modifier too many or too few pin down that the match is exact, with the
// keypad flag let through: Ctrl-Right works with and without it, while Ctrl-Shift-O does nothing.
TEST_F(CommandMapperTest, KeysWithTheirExactModifiers) {
    constexpr auto none = Qt::NoModifier;
    constexpr auto ctrl = Qt::ControlModifier;
    constexpr auto alt = Qt::AltModifier;
    constexpr auto shift = Qt::ShiftModifier;
    constexpr auto keypad = Qt::KeypadModifier;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int32_t playState;
        int32_t displayMode;
        bool fullScreen;
        Calls calls;
        // Kept apart from the calls, since the two don't always agree: Escape in full screen
        // leaves it and still returns false, while Alt-2 in full screen does nothing and returns
        // true.
        bool used;
    } cases[] = {
        {Qt::Key_Space, none, 0, 0, false, {"play"}, true},
        {Qt::Key_Space, none, 1, 0, false, {"play"}, true},
        {Qt::Key_Space, none, 2, 0, false, {"pause"}, true},
        {Qt::Key_Space, shift, 2, 0, false, {}, false},
        {Qt::Key_Escape, none, 0, 0, false, {}, false},
        {Qt::Key_Escape, none, 0, 2, true, {"leaveFullScreen"}, false},
        {Qt::Key_P, ctrl, 0, 0, false, {"requestPreferences"}, true},
        {Qt::Key_Space, ctrl, 2, 0, false, {"stop"}, true},
        {Qt::Key_Left, ctrl, 2, 0, false, {"rewind"}, true},
        {Qt::Key_Right, ctrl, 2, 0, false, {"fastForward"}, true},
        {Qt::Key_Right, ctrl | keypad, 2, 0, false, {"fastForward"}, true},
        {Qt::Key_O, ctrl | shift, 0, 0, false, {}, false},
        {Qt::Key_C, alt, 0, 0, false, {"showCompact"}, true},
        {Qt::Key_C, alt, 0, 1, false, {"showNormal"}, true},
        {Qt::Key_C, alt | ctrl, 0, 0, false, {}, false},
        {Qt::Key_1, alt, 0, 0, false, {"setNormalSize"}, true},
        {Qt::Key_2, alt, 0, 0, false, {"setHalfSize"}, true},
        {Qt::Key_3, alt, 0, 1, false, {"setDoubleSize"}, true},
        {Qt::Key_2, alt, 0, 2, true, {}, true},
        {Qt::Key_2, none, 0, 0, false, {}, false},
        {Qt::Key_Return, alt, 0, 0, false, {"showFullScreen"}, true},
        {Qt::Key_Enter, alt | keypad, 0, 0, false, {"showFullScreen"}, true},
        {Qt::Key_Enter, alt | keypad, 0, 2, true, {"leaveFullScreen"}, true},
        {Qt::Key_Return, alt | shift, 0, 0, false, {}, false},
        {Qt::Key_F4, alt, 0, 0, false, {"exit"}, true},
        {Qt::Key_F4, none, 0, 0, false, {}, false},
        {Qt::Key_L, ctrl | alt, 0, 0, false, {}, true},
        {Qt::Key_B, ctrl | alt | shift, 0, 0, false, {"fire " + batch + " "}, true},
        {Qt::Key_B, ctrl | alt, 0, 0, false, {}, false},
        {Qt::Key_Space, Qt::MetaModifier, 0, 0, false, {}, false},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, as all rows share the same two expectations.
        SCOPED_TRACE("key " + QKeySequence(c.key | c.modifiers).toString().toStdString() + " mode " +
                     std::to_string(c.displayMode) + " state " + std::to_string(c.playState));
        view.calls.clear();
        view.playState = c.playState;
        view.displayMode = c.displayMode;
        // The full screen state is held twice, as display mode 2 and as this flag, and the rows
        // set both together. It is written for every row, so nothing lingers from the one before.
        view.viewInfo.setFullScreen(c.fullScreen);
        EXPECT_EQ(key(c.key, c.modifiers), c.used);
        EXPECT_EQ(view.calls, c.calls);
    }
    EXPECT_TRUE(dialogs.empty());

    // Without the control side's command source a batch is not started.
    view.calls.clear();
    // The key still counts as used although nothing is fired.
    view.commandsLinked = false;
    EXPECT_TRUE(key(Qt::Key_B, ctrl | alt | shift));
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(CommandMapperTest, KeysThatOpenDialogs) {
    EXPECT_TRUE(key(Qt::Key_O, Qt::ControlModifier));
    EXPECT_EQ(dialogs, std::vector<std::string>{"QFileDialog"});
    // The recorder only notes the dialog and never accepts it, so no file may be opened.
    EXPECT_TRUE(view.calls.empty());  // cancelled

    // The two hidden boxes show without waiting and go when closed.
    const struct {
        Qt::KeyboardModifiers modifiers;
        int key;
        const char* box;
    } hidden[] = {{Qt::ControlModifier | Qt::AltModifier, Qt::Key_A, "AboutBox"},
                  {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_Z, "eastereggbox"}};
    for (const auto& h : hidden) {
        // These keys open a box and yet are reported as not used.
        EXPECT_FALSE(key(h.key, h.modifiers)) << h.box;
        // The box isn't handed out by the mapper and doesn't pass through the modal recorder, so
        // it is looked for among the visible top-level widgets by its class name.
        QWidget* shown = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && std::string(widget->metaObject()->className()) == h.box) shown = widget;
        ASSERT_NE(shown, nullptr) << h.box;
        // A QPointer turns null once its widget is destroyed. The wait runs the event loop, which
        // a deferred deletion needs, so the test sees the box freed and not merely hidden.
        QPointer<QWidget> watch(shown);
        shown->close();
        EXPECT_TRUE(QTest::qWaitFor([&watch] { return watch.isNull(); })) << h.box;
    }
}

TEST_F(CommandMapperTest, MenuItems) {
    // Numbers absent here must cause no call. Number 7 stands here and in the dialog checks below,
    // as it both opens the skin browser and activates the current window.
    const std::map<int32_t, Calls> expected = {
        {4, {"showNormal"}},        {5, {"showFullScreen"}},  {6, {"showCompact"}},
        {9, {"showSignUpForm"}},    {11, {"requestPreferences"}}, {12, {"exit"}},
        {13, {"setOriginalAspect"}}, {14, {"setTvAspect"}},   {15, {"setWideAspect"}},
        {16, {"setCustomAspect"}},  {17, {"setFreeAspect"}},  {18, {"setNormalSize"}},
        {19, {"setHalfSize"}},      {20, {"setDoubleSize"}},  {21, {"play"}},
        {22, {"pause"}},            {23, {"stop"}},           {24, {"fastForward"}},
        {25, {"rewind"}},           {30, {"play"}},           {31, {"leaveFullScreen"}},
        {7, {"activateCurrentWindow"}},
    };
    // Runs past both ends of the known numbers, so -1, 0, 32 and 33 show that an unknown number is
    // ignored.
    for (int32_t id = -1; id <= 33; ++id) {
        view.calls.clear();
        dialogs.clear();
        mapper.menuCommand(id);
        const auto found = expected.find(id);
        EXPECT_EQ(view.calls, found == expected.end() ? Calls{} : found->second) << id;
        std::vector<std::string> dialog;
        if (id == 1 || id == 10) dialog = {"tabbedaboutbox"};
        if (id == 2) dialog = {"QFileDialog"};
        if (id == 7) dialog = {"SkinBrowser"};
        EXPECT_EQ(dialogs, dialog) << id;
    }
    view.playState = 2;
    view.calls.clear();
    // Number 30 toggles: with play state 0 in the loop above it played, with play state 2 it
    // pauses.
    mapper.menuCommand(30);
    EXPECT_EQ(view.calls, Calls{"pause"});
}

// The file dialog's look, and the chosen name as the file system spells it.
TEST_F(CommandMapperTest, FileDialogOpensTheChosenFile) {
    TempFolder movies;
    // Holds an accented letter, a space and a sign outside Latin-1, so a conversion through a
    // narrower encoding would change the name and fail the comparison.
    const std::string name = "Fïlm ☃.avi";
    movies.write(name, "RIFF");
    view.movieDirectory = movies.path();
    modal.onExec = [&](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        EXPECT_EQ(files.windowTitle(), "Choose a file");
        EXPECT_EQ(files.objectName(), "open file dialog");
        EXPECT_EQ(files.nameFilters(), QStringList({"Movie Files (*.avi *.zemb *.mp4)", "All Files (*.*)"}));
        EXPECT_EQ(files.directory().absolutePath().toStdString(), movies.path());
        files.selectFile(QString::fromStdString(movies.file(name)));
        // QFileDialog makes its accept protected, while QDialog's is public. The call goes through
        // the base reference and, being virtual, still runs the file dialog's own.
        static_cast<QDialog&>(files).accept();
    };
    mapper.showOpenDialog();
    EXPECT_EQ(view.calls, Calls{"openFile " + movies.file(name)});

    // Without a movie folder the dialog starts on the desktop when there is
    // one, else in the home folder, with no name typed in; cancelling opens
    // nothing.
    view.calls.clear();
    view.movieDirectory.clear();
    const QByteArray home = qgetenv("HOME");
    // Qt takes the home folder from this variable, so the dialog's fallback lands in the temporary
    // folder, which has no "desktop" in it yet.
    qputenv("HOME", QByteArray::fromStdString(movies.path()));
    QString started;
    QString typed;
    modal.onExec = [&](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        started = files.directory().absolutePath();
        // Taking value(0) gives an empty string when nothing is selected, where indexing an empty
        // list would be an error.
        typed = files.selectedFiles().value(0);
    };
    mapper.showOpenDialog();
    EXPECT_EQ(started.toStdString(), movies.path()) << "no desktop folder";
    // Guards against the missing folder's name being left in the name field as if it were a file
    // to open.
    EXPECT_NE(typed.toStdString(), movies.file("desktop"));
    // With the folder made, the same call has to start there. Only this changes between the two
    // runs.
    std::filesystem::create_directories(movies.file("desktop"));
    mapper.showOpenDialog();
    // Put back before the last checks, so later tests in this process see the real home folder
    // again.
    qputenv("HOME", home);
    EXPECT_EQ(started.toStdString(), movies.file("desktop"));
    EXPECT_TRUE(view.calls.empty());
}

// The Default skin as the build draws it, loaded from a private copy.
class DefaultSkin : public PlayerOptionsInterface {
public:
    // The unpacking comes first because getSkinFileName returns the folder it fills in, and this
    // object is what the loader is given. The second call is skipped when the archive doesn't
    // open. On either failure the skin stays null, which the tests check for. Resize zones are
    // computed only for a skin that validates.
    DefaultSkin() {
        ZipArchive archive;
        if (archive.open(ZEMB_BINARY_DIR "/Skins/Default.vsk") != 0 || archive.unpackToPrivateFolder(folder_) != 0) return;
        SkinLoader loader;
        skin = loader.load(*this);
        if (skin != nullptr && skin->validate()) skin->computeResizeZones();
    }
    // The skin is released by hand because members are destroyed only after this body has run;
    // otherwise the folder would be removed while the skin was still alive.
    ~DefaultSkin() override {
        skin.reset();
        if (!folder_.empty()) ZipArchive::removePrivateFolder(folder_);
    }
    std::string getSkinFileName() const override { return folder_; }

    // Gives null when no window bears the name. The registry keeps the window, so the pointer is
    // good only as long as the skin.
    UIWindow* window(const std::string& name) const {
        ObjectRegistry* registry = skin->getObjectRegistry();
        for (int i = 0; i < registry->getWindowCount(); ++i)
            if (registry->getWindow(i)->getName() == name) return registry->getWindow(i);
        return nullptr;
    }

    // The middle of every button and scroll bar of the window, by the
    // button's name or the bar's action, as the skin's hit test finds them.
    static std::map<std::string, QPoint> targets(const Skin& skin, UIWindow* window) {
        // Collects for each name the smallest rectangle around all the pixels that hit it.
        std::map<std::string, QRect> spans;
        const Point* size = window->getSize();
        for (int y = 0; y < size->getY(); ++y) {
            for (int x = 0; x < size->getX(); ++x) {
                const std::optional<HitRecord> hit = skin.hitTest(window, int16_t(x), int16_t(y));
                if (!hit) continue;
                std::string name;
                if (hit->button != nullptr) name = hit->button->getName();
                // Comes second on purpose: where a hit carries both a button and a scroll bar, the
                // pixel counts for the bar.
                if (hit->scrollBar != nullptr) name = "bar " + std::to_string(hit->scrollBar->getAction());
                if (name.empty()) continue;
                // A name seen for the first time gets a null rectangle, and uniting that with the
                // pixel gives the pixel alone. Pixels (10, 5) and (14, 7) then make a span from 10
                // to 14 and from 5 to 7.
                spans[name] = spans[name].united(QRect(x, y, 1, 1));
            }
        }
        std::map<std::string, QPoint> middles;
        // For that span the centre is (12, 6). It is the middle of the surrounding rectangle, so a
        // control with a hole or a bent shape might not be hit there.
        for (const auto& [name, span] : spans) middles[name] = span.center();
        return middles;
    }

    std::unique_ptr<Skin> skin;

private:
    std::string folder_;
};

class SkinInputTest : public CommandMapperTest {
protected:
    // The base fixture is complete by now, so the view can be pointed at the skin. It only borrows
    // it; defaultSkin stays the owner.
    SkinInputTest() {
        view.skin = defaultSkin.skin.get();
        main = defaultSkin.window("Zemb Player");
    }

    // Press and release fall on the same spot, without a move between them. The last argument is
    // the mouse button: 0 here, 1 for the right click sent below.
    void click(UIWindow* window, QPoint at) {
        mapper.mousePressEvent(window, at.x(), at.y(), 0);
        mapper.mouseReleaseEvent(window, at.x(), at.y(), 0);
    }

    DefaultSkin defaultSkin;
    UIWindow* main = nullptr;
};

TEST_F(SkinInputTest, ButtonsOfTheMainWindow) {
    ASSERT_NE(view.skin, nullptr);
    ASSERT_NE(main, nullptr);
    std::map<std::string, QPoint> targets = DefaultSkin::targets(*view.skin, main);
    // The expectations hold for the view's starting state, play state 0 and display mode 0, which
    // is why PLAY_PAUSE plays and COMPACT goes to compact. DRAWER must be found and clicked
    // without any command reaching the view.
    const std::vector<std::pair<std::string, Calls>> buttons = {
        {"MENU", {"showPopupMenu"}},    {"CLOSE", {"exit"}},       {"REWIND", {"rewind"}},
        {"PLAY_PAUSE", {"play"}},       {"STOP", {"stop"}},        {"FASTFORWARD", {"fastForward"}},
        {"FULLSCREEN", {"showFullScreen"}}, {"COMPACT", {"showCompact"}}, {"DRAWER", {}},
    };
    for (const auto& [name, calls] : buttons) {
        SCOPED_TRACE(name);
        // Stops the test for a name the hit test never met; the indexing below would otherwise
        // quietly add it with the point (0, 0) and click there.
        ASSERT_EQ(targets.count(name), 1u);
        view.calls.clear();
        click(main, targets[name]);
        EXPECT_EQ(view.calls, calls);
    }
    // LOAD opens the file dialog; a right click anywhere the menu.
    view.calls.clear();
    // The recorder doesn't accept the dialog, so this click adds no call, and the menu is the only
    // entry left to compare after the right click.
    click(main, targets["LOAD"]);
    EXPECT_EQ(dialogs, std::vector<std::string>{"QFileDialog"});
    mapper.mousePressEvent(main, 200, 150, 1);
    mapper.mouseReleaseEvent(main, 200, 150, 1);
    EXPECT_EQ(view.calls, Calls{"showPopupMenu"});
}

TEST_F(SkinInputTest, ScrollBarsOfTheMainWindow) {
    ASSERT_NE(main, nullptr);
    // Scroll bars are keyed by the number of their action, so "bar 17" is the bar whose action is
    // 17.
    std::map<std::string, QPoint> targets = DefaultSkin::targets(*view.skin, main);
    const QPoint progress = targets["bar 17"];
    const QPoint volume = targets["bar 16"];
    const QPoint quality = targets["bar 18"];

    // A drag of the progress bar: the press seeks at once, moves over the
    // same value send nothing, the release seeks for good.
    mapper.mousePressEvent(main, progress.x(), progress.y(), 0);
    mapper.mouseMoveEvent(main, progress.x(), progress.y());
    mapper.mouseMoveEvent(main, progress.x() + 60, progress.y());
    mapper.mouseMoveEvent(main, progress.x() + 60, progress.y() + 1);
    mapper.mouseReleaseEvent(main, progress.x() + 60, progress.y(), 0);
    // Five events, three calls: the press, the move by 60 pixels and the release. The move on the
    // spot and the one a single row lower leave the value as it was.
    ASSERT_EQ(view.calls.size(), 3u);
    // Finding the text at position 0 means the call starts with it. Only the first digit of the
    // value is compared, so the exact value may shift with the bar's middle pixel.
    EXPECT_EQ(view.calls[0].rfind("fire " + slideSeek + " 5", 0), 0u) << view.calls[0];
    EXPECT_EQ(view.calls[1].rfind("fire " + slideSeek + " ", 0), 0u);
    EXPECT_NE(view.calls[1], view.calls[0]);
    // Takes the text from the last space on, the value with its space. If the second call ends in
    // " 83.5", the release has to be the final seek with " 83.5", so it repeats the value last
    // sent.
    EXPECT_EQ(view.calls[2], "fire " + seek + view.calls[1].substr(view.calls[1].rfind(' ')));

    // Volume and quality go into the view information, cut to whole
    // numbers, and the view sends it.
    view.calls.clear();
    // Starting from -1 shows which click changes which value: the first line must still read
    // "quality -1".
    view.viewInfo.setVolume(-1);
    view.viewInfo.setQuality(-1);
    click(main, volume);
    // Read before the second click, so the check also proves that setting the quality leaves the
    // volume alone.
    const int32_t volumeSet = view.viewInfo.getVolume();
    click(main, quality);
    EXPECT_GT(volumeSet, 0);
    EXPECT_GT(view.viewInfo.getQuality(), 0);
    EXPECT_EQ(view.calls, (Calls{"viewInfo volume " + std::to_string(volumeSet) + " quality -1",
                                 "viewInfo volume " + std::to_string(volumeSet) + " quality " +
                                     std::to_string(view.viewInfo.getQuality())}));
}

TEST(CommandMapperValueText, SixSignificantDigitsWithoutTrailingZeros) {
    // Whole numbers come without a decimal point. 1234567 has seven digits, one more than is kept,
    // so it is rounded to 1.23457 and written with an exponent.
    EXPECT_EQ(CommandMapper::valueText(57), "57");
    EXPECT_EQ(CommandMapper::valueText(12.5), "12.5");
    EXPECT_EQ(CommandMapper::valueText(1234567), "1.23457e+06");
}

}  // namespace
