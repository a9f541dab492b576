// The media part of the player's object graph built from
// src/players/control/media-graph.xml, with the two event sources the
// configuration gives it, recorders on them and a plain X window for the
// picture. Sound goes to the paced software device. Not part of the player.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/EventSupport.h"
#include "framework/GraphFactory.h"
#include "framework/Listener.h"
#include "players/control/LinuxPlayerFactory.h"
#include "players/control/PlayerModelFactory.h"
#include "players/media/PlaybackFacade.h"
#include "players/media/ViewInfo.h"

namespace playback_test {

inline std::string mediaGraphPath() {
    return std::string(ZEMB_SOURCE_DIR) + "/src/players/control/media-graph.xml";
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps every event it hears; waits for one with a bound.
class Recorder : public Listener {
public:
    void propertyChange(Event event) override {
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back(event);
        changed_.notify_all();
    }
    std::vector<Event> events() {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }
    std::vector<int32_t> ids() {
        std::vector<int32_t> result;
        for (const Event& event : events()) result.push_back(event.getId());
        return result;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        events_.clear();
    }
    // True when an event of that id came within the bound (a bound against
    // a hang, far above what a loaded machine needs).
    bool waitFor(int32_t id, int seconds = 60) { return waitForAny({id}, seconds) == id; }
    // The id of the first event of one of those ids, or 0 when none came.
    int32_t waitForAny(std::vector<int32_t> ids, int seconds = 60) {
        std::unique_lock<std::mutex> guard(lock_);
        int32_t found = 0;
        changed_.wait_for(guard, std::chrono::seconds(seconds), [&] {
            for (const Event& event : events_) {
                for (int32_t id : ids) {
                    if (event.getId() == id) found = id;
                }
                if (found != 0) return true;
            }
            return false;
        });
        return found;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// A mapped top-level window of its own connection; absent without a display.
class TestWindow {
public:
    TestWindow(int width = 320, int height = 240) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return;
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0,
                                      BlackPixel(display_, screen), BlackPixel(display_, screen));
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~TestWindow() {
        if (display_ == nullptr) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool ok() const { return display_ != nullptr; }
    int32_t id() const { return static_cast<int32_t>(window_); }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

struct Rig {
    Rig() {
        // The paced software device: real-time sound without a sound card.
        setenv("ZEMB_AUDIO_DEVICE", "null:", 0);
        graph.addFactory(&models);
        graph.addFactory(&platform);
        // The fragment first, so it goes (and stops its threads) before the
        // event sources it reports on.
        const std::string document = "<zb:GraphNode name=\"playbackRig\">" + readFile(mediaGraphPath()) +
                                     "<zb:EventSupport name=\"controlEventSupport\" synchronousEvents=\"true\"/>"
                                     "<zb:EventSupport name=\"viewEventSupport\" synchronousEvents=\"true\"/>"
                                     "</zb:GraphNode>";
        root.reset(graph.loadString(document));
        facade = dynamic_cast<PlaybackFacade*>(root->findGraphNode("playbackFacade"));
        control = dynamic_cast<EventSupport*>(root->findGraphNode("controlEventSupport"));
        view = dynamic_cast<EventSupport*>(root->findGraphNode("viewEventSupport"));
        control->addListener(&controlEvents);
        view->addListener(&viewEvents);
        info.setWindowId(window.id());
    }
    ~Rig() { root.reset(); }

    PlayerModelFactory models;
    LinuxPlayerFactory platform;
    GraphFactory graph;
    Recorder controlEvents;
    Recorder viewEvents;
    TestWindow window;
    ViewInfo info;
    std::unique_ptr<GraphNodePattern> root;
    PlaybackFacade* facade = nullptr;
    EventSupport* control = nullptr;
    EventSupport* view = nullptr;
};

}  // namespace playback_test
