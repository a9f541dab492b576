/*
 * Gives the view tests a UIHandler joined to recorded event sources, with helpers to wait for the
 * GUI and to find widgets in a skin. ViewTest builds the view and start() takes it through its
 * start-up; a test then sends events with propertyChange() and reads what the view fired from the
 * FakeControl on each source. ZEMB_SKIN_DIR is set for each test and removed after it. The find
 * functions share one search over the layers of a window.
 */
#ifndef ZEMB_TESTS_PLAYERUI_VIEWTESTSUPPORT_H
#define ZEMB_TESTS_PLAYERUI_VIEWTESTSUPPORT_H

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/EventSupport.h"
#include "framework/EventTestSupport.h"
#include "framework/Listener.h"
#include "players/control/PlayerEventId.h"
#include "players/playerUI/PlayerOptions.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/Button.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Point.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/Skin.h"
#include "players/skin/UIWindow.h"
#include "support/ModalDialogRecorder.h"
#include "support/QtTestApplication.h"

// Runs the event loop until the condition holds or five seconds passed.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events, and one that comes true during the last pass still counts.
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        // This handles pending events for up to 10 ms but does not wait for new ones, so the loop
        // polls. A single slow handler can carry the wait past the limit.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The control side as the view sees it: every event the view fires, with
// the source it went out on.
class FakeControl : public Listener {
public:
    explicit FakeControl(std::string source) : source_(std::move(source)) {}
    void propertyChange(Event event) override {
        // Events may come from a thread other than the test's. The lock is still held while answer
        // runs and is not recursive, so an answer must not call take() or payloads() here, nor set
        // off another event to this same object.
        std::lock_guard<std::mutex> hold(lock_);
        events.push_back({event.getId(), event.getPayload()});
        if (answer) answer(event);
    }
    std::vector<std::pair<int32_t, std::string>> take() {
        std::lock_guard<std::mutex> hold(lock_);
        // Moving the vector out leaves the member empty, so the next take() or payloads() sees
        // only events that came later.
        return std::move(events);
    }
    // The payloads of the events with that id, in order.
    std::vector<std::string> payloads(int32_t id) {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::string> found;
        for (const auto& [eventId, payload] : events) {
            if (eventId == id) found.push_back(payload);
        }
        return found;
    }
    // Called for each event, inside the delivery.
    std::function<void(const Event&)> answer;
    std::vector<std::pair<int32_t, std::string>> events;

private:
    std::string source_;
    std::mutex lock_;
};

// The preferences text as the control side sends it; no splash screen, so
// the windows show at once.
inline std::string preferencesXml(const std::string& skin = "", int startUpMode = 0) {
    // Both arguments are put into the XML as they are, so skin must not contain a quote, "<" or
    // "&". With the defaults the stored skin name is empty and the start-up mode is 0.
    return "<zb:UserPreferences name=\"userPreferences\">"
           "<zb:BoolNameValue name=\"DoNotNotifyNewVersion\" value=\"false\"/>"
           "<zb:StringNameValue name=\"MovieDirectory\" value=\"/home/user/movies\"/>"
           "<zb:StringNameValue name=\"PlaybackQuality\" value=\"3\"/>"
           "<zb:StringNameValue name=\"SkinDirectory\" value=\"" +
           skin +
           "\"/>"
           "<zb:BoolNameValue name=\"SplashScreenFlag\" value=\"false\"/>"
           "<zb:IntNameValue name=\"StartUpMode\" value=\"" +
           std::to_string(startUpMode) +
           "\"/>"
           "<zb:BoolNameValue name=\"AlwaysOnTop\" value=\"false\"/>"
           "<zb:BoolNameValue name=\"DisableScreenSaver\" value=\"false\"/>"
           "</zb:UserPreferences>";
}

inline std::string defaultSkinFolder() { return std::string(ZEMB_BINARY_DIR) + "/Skins"; }

template <class F>
void forEachSkinWindow(Skin* skin, F f) {
    const ObjectRegistry& registry = *skin->getObjectRegistry();
    for (int i = 0; i < registry.getWindowCount(); ++i) f(registry.getWindow(i));
}

// Count and Get are pointers to members of Layer, which lets one loop serve labels, scroll bars
// and buttons. Widget cannot be deduced and has to be named by the caller. The first match in
// layer order wins; a null window or no match gives null, so check the result where a skin may
// lack the widget.
template <class Widget, class Count, class Get, class Match>
Widget* findWidget(UIWindow* window, Count count, Get get, Match match) {
    if (window == nullptr) return nullptr;
    for (int l = 0; l < window->getLayerCount(); ++l) {
        Layer* layer = window->getLayer(l);
        for (int i = 0; i < (layer->*count)(); ++i) {
            Widget* widget = (layer->*get)(i);
            if (match(widget)) return widget;
        }
    }
    return nullptr;
}

inline Label* findLabel(UIWindow* window, const std::string& name) {
    return findWidget<Label>(window, &Layer::getLabelCount, &Layer::getLabel,
                             [&](Label* label) { return label->getName() == name; });
}

// Scroll bars are looked up by their action id, unlike labels and buttons, which are found by
// name.
inline ScrollBar* findBar(UIWindow* window, int32_t action) {
    return findWidget<ScrollBar>(window, &Layer::getScrollBarCount, &Layer::getScrollBar,
                                 [&](ScrollBar* bar) { return bar->getAction() == action; });
}

inline Button* findButton(UIWindow* window, const std::string& name) {
    return findWidget<Button>(window, &Layer::getButtonCount, &Layer::getButton,
                              [&](Button* button) { return button->getName() == name; });
}

// A view wired to four synchronous event sources, each heard by a fake
// control, with its options naming "Default.vsk" in the build's skin folder.
class ViewTest : public ::testing::Test {
protected:
    ViewTest() {
        // The Qt application has to exist before any widget is made, so this comes first.
        qtTestApplication();
        setenv("ZEMB_SKIN_DIR", defaultSkinFolder().c_str(), 1);
        play.addListener(&playControl);
        commands.addListener(&commandControl);
        preferences.addListener(&preferencesControl);
        uiSynchronous.addListener(&uiControl);
        options.setSkinFileName("Default.vsk");
        view = std::make_unique<UIHandler>();
        view->addObjectPointer("options", &options);
        view->addObjectPointer("playEventSupport", &play);
        view->addObjectPointer("playCommandsEventSupport", &commands);
        view->addObjectPointer("preferencesEventSupport", &preferences);
        view->addObjectPointer("uiSynchronousEventSupport", &uiSynchronous);
        view->init(&qtTestApplication(), 0);
        // Counts the calls of the exit callback, so a test can tell whether the view asked to exit
        // and how often.
        view->addExitCallback([this] { ++exits; });
    }

    ~ViewTest() override {
        // The view goes first, while the sources, fakes and options it was given are still alive.
        // Events it left behind are then run before the skin variable is removed.
        view.reset();
        QCoreApplication::processEvents();
        unsetenv("ZEMB_SKIN_DIR");
    }

    // The start-up as the entry point runs it: preferences, skin, windows,
    // then the control side's word that input may come.
    void start(const std::string& prefs = preferencesXml()) {
        // The request comes before loadSkin(), which would otherwise wait for it until its
        // time-out.
        view->propertyChange(Event(CONTROL_TO_VIEW_START_MAIN_WINDOW, prefs));
        // A failed ASSERT here leaves start() only; the calling test carries on after it.
        ASSERT_EQ(view->loadSkin(), 1);
        ASSERT_EQ(view->startMainWindow(), 1);
        view->propertyChange(Event(CONTROL_TO_VIEW_INITIALIZATION_COMPLETE, ""));
        ASSERT_TRUE(waitUntil([this] { return view->getVideoWindow()->isVisible(); }));
    }

    UIWindow* mainWindow() const { return view->getVideoWindow(); }

    // What the view shows on a window now: its paint into a picture.
    static QImage grab(UIWindow* window) { return window->grab().toImage(); }

    SharedRecordingEnvironment environment;
    ModalDialogRecorder modal;
    EventSupport play;
    EventSupport commands;
    EventSupport preferences;
    EventSupport uiSynchronous;
    FakeControl playControl{"play"};
    FakeControl commandControl{"commands"};
    FakeControl preferencesControl{"preferences"};
    FakeControl uiControl{"uiSynchronous"};
    PlayerOptions options;
    int exits = 0;
    // Declared last, so it is also destroyed before the members it points to if the fixture's
    // constructor does not finish.
    std::unique_ptr<UIHandler> view;
};

#endif
