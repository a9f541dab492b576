#ifndef ZEMB_TESTS_PLAYER_PLAYERHARNESS_H
#define ZEMB_TESTS_PLAYER_PLAYERHARNESS_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "ModalDialogRecorder.h"
#include "TempFolder.h"

class EventSupport;
class QWidget;
class StateContext;
class UIHandler;

// The whole player run in the test process, as the program runs it: the
// configuration template of the build (servers on the loopback test server)
// enciphered with the built-in key, a fresh HOME, sound to a file, the
// working folder in HOME. Dialogs and message boxes go to the recorder.
//
// `run` runs the player on the calling thread (which becomes the GUI thread)
// and the script on a thread of its own once the main window is up; the
// script reaches the GUI thread through `gui` and ends the player itself.
class PlayerHarness {
public:
    using Clock = std::chrono::steady_clock;

    PlayerHarness();
    ~PlayerHarness();

    // The enciphered configuration, with the loopback server's port.
    std::string configuration() const;
    // Runs the player; answers what the program answered. Whatever the
    // script leaves running is ended by exiting the player.
    int run(const std::function<void()>& script);
    // The same over another enciphered configuration.
    int run(const std::string& enciphered, const std::function<void()>& script);
    // A configuration text enciphered as the build enciphers the player's.
    static std::string encipher(const std::string& plain);

    // Runs the function on the GUI thread and waits for it.
    void gui(const std::function<void()>& work);
    // Polls the condition on the GUI thread until it holds (bounded).
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

    UIHandler* view() const;
    // The state of the playback control ("PlayStoppedState", ...).
    std::string playbackState() const;
    EventSupport* source(const std::string& name) const;
    // Ends the player as the exit command does; false when it did not end.
    bool exitPlayer();

    // A stored value of the settings file, as the next start would read it.
    int storedInt(const std::string& name) const;
    std::string storedText(const std::string& name) const;
    bool hasSettingsFile() const;

    // Names of the dialogs run modally so far (their class names), and the
    // texts of the message boxes.
    std::vector<std::string> dialogNames() const;
    std::vector<std::string> messageTexts() const;

    // The player's threads of the process just before the last run began
    // (the test's own, the loopback server's, a sanitizer's).
    std::size_t threadsBeforeRun() const { return threadsBeforeRun_; }

    // When the main window came up (the hook before the event loop).
    Clock::time_point mainWindowShown() const { return mainWindowShown_; }

    TempFolder home;
    LoopbackHttpServer server;
    ModalDialogRecorder recorder;
    std::string soundFile;
    // True: the sign-up form is declined; false: it is left open and closed.
    bool declineSignUp = true;
    // Run on the GUI thread as the main window comes up, before the event
    // loop and the script (the player has not yet finished starting).
    std::function<void()> whenMainWindowShown;

private:
    void answer(QWidget& form);
    void answerFormsAsTheyShow();

    std::vector<std::string> dialogs_;
    std::string previousHome_;
    std::string previousDirectory_;
    Clock::time_point mainWindowShown_{};
    std::size_t threadsBeforeRun_ = 0;
};

// A version document of the version server.
LoopbackHttpServer::Reply versionReply(const std::string& version, const std::string& url = "");

// Test movies, made on demand into the build folder by the fixture scripts:
// a short AVI and a short MP4, each with MP3 sound.
std::string aviWithSound();
std::string mp4WithSound();
// A movie of tests/fixtures/make-player-media.sh (8 seconds with sound).
std::string playerMovie(const std::string& name);
// A movie of tests/fixtures/make-avi.sh or a clip of make-mp4.sh by its name.
std::string aviMovie(const std::string& name);
std::string mp4Clip(const std::string& name);

// The names of the threads of this process.
std::vector<std::string> processThreads();
// The same without the toolkit's own threads (their names begin with "Q":
// its D-Bus thread lives until the process ends, and its X event reader may
// still be on its way out); the player's threads carry the program's name.
std::vector<std::string> playerThreadsLeft();
// The player's threads left once those that have ended are gone, as a
// message for a failed expectation ("threads left: NAME ..."), empty where
// no more than `before` are left. The toolkit's pooled threads ("Thread
// (pooled)") are waited for at its end, but a thread waited for has told it
// is done before the system has taken it down (a paused player's quit left
// one behind 2 times in 60 under load), so this waits for that, up to 10
// seconds; a thread the player left running is still there then.
std::string playerThreadsLeftBeyond(std::size_t before);

// The file dragged from a file manager and dropped on the main window, as
// the toolkit hands the drop to it (call on the GUI thread).
void dropOnMainWindow(UIHandler& view, const std::string& path);

// The caption of the main window's label of that name (call on the GUI
// thread); "(no label NAME)" where it has none.
std::string labelText(UIHandler& view, const std::string& name);

#endif
