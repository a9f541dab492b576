// A stand-in for the player view that records what skin windows forward to
// it and answers a play state of the test's choosing.
#ifndef ZEMB_TESTS_SKIN_RECORDINGHANDLER_H
#define ZEMB_TESTS_SKIN_RECORDINGHANDLER_H

#include <QKeyEvent>

#include <string>
#include <vector>

#include "players/skin/UIHandlerInterface.h"

namespace skin_test {

// Turns each forwarded event into one line of text, in order of arrival, so a test can compare a
// whole sequence at once: a press at (3, 4) with button 1 becomes "press 3 4 1". The window
// argument is dropped, so the lines do not show which window sent an event.
class RecordingHandler : public UIHandlerInterface {
public:
    void mousePressEvent(UIWindow*, int32_t x, int32_t y, int32_t button) override {
        calls.push_back("press " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(button));
    }
    void mouseReleaseEvent(UIWindow*, int32_t x, int32_t y, int32_t button) override {
        calls.push_back("release " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(button));
    }
    void mouseMoveEvent(UIWindow*, int32_t x, int32_t y) override {
        calls.push_back("move " + std::to_string(x) + " " + std::to_string(y));
    }
    // The key is recorded before the answer is given, so it appears in calls even when usesKeys is
    // false and the event is declined.
    bool keyPressEvent(QKeyEvent* event) override {
        calls.push_back("key " + std::to_string(event->key()));
        return usesKeys;
    }
    void openRequestedFile(const std::string& path) override { calls.push_back("open " + path); }
    void exit() override { calls.push_back("exit"); }
    int32_t getPlayState() const override { return playState; }
    // Counted apart from calls, so these requests do not disturb the compared sequence.
    void sendViewInfoIfActive() override { ++viewInfoRequests; }

    std::vector<std::string> calls;
    int32_t playState = 0;
    bool usesKeys = true;
    int viewInfoRequests = 0;
};

}  // namespace skin_test

#endif
