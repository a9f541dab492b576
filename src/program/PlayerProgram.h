#ifndef ZEMB_PROGRAM_PLAYERPROGRAM_H
#define ZEMB_PROGRAM_PLAYERPROGRAM_H

#include <functional>
#include <memory>
#include <string>

class EventSupport;
class LinuxPlayerBuilder;
class QApplication;
class QuitSignals;
class UIHandler;

// The player from start to end, as the program's entry point runs it:
// the application with an 8-point font, the private per-user folder, the
// built-in configuration deciphered and built, the first event, the skin,
// the exit callback, the splash screen and main window, the Windows style,
// the event loop and, when the loop ends, the graph and the application
// deleted in that order.
//
// Start-up failures (a configuration that does not decipher or build, no
// skin) are shown in a critical box "Zemb Player: Error." through the modal
// dialog seam, and `run` returns. SIGINT, SIGTERM and SIGHUP end the player
// as its Exit command does. One program at a time per process.
class PlayerProgram {
public:
    static const char* const errorCaption;     // "Zemb Player: Error."
    static const char* const emptyConfiguration;
    static const char* const skinFailure;

    // The base64url cipher text of the configuration (see
    // EncipheredConfiguration.h).
    explicit PlayerProgram(std::string encipheredConfiguration);
    ~PlayerProgram();
    PlayerProgram(const PlayerProgram&) = delete;
    PlayerProgram& operator=(const PlayerProgram&) = delete;

    // Runs the player; 0 when it ended normally or stopped at a start-up
    // failure it has shown, 1 when an unexpected failure ended it.
    int run();

    // Called on the GUI thread once the main window is up, just before the
    // event loop runs; tests drive the player from here.
    void setBeforeEventLoop(std::function<void()> hook) { beforeEventLoop_ = std::move(hook); }

    // The program being run, or null.
    static PlayerProgram* current();
    QApplication* getApplication() const { return application_.get(); }
    LinuxPlayerBuilder* getBuilder() const { return builder_.get(); }
    UIHandler* getView() const { return view_; }
    EventSupport* getStartupEventSupport() const { return startupEvents_; }

private:
    void createApplication();
    void quitOnSignal(int number);
    static void makeUserFolder();
    static void removeAbandonedSkinFolders();
    // Deciphers and builds; false after showing why it could not.
    bool buildPlayer();
    std::string decipherConfiguration() const;
    int startAndRun();
    void showError(const std::string& message) const;
    void tearDown();

    std::string encipheredConfiguration_;
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<QuitSignals> quitSignals_;
    std::unique_ptr<LinuxPlayerBuilder> builder_;
    UIHandler* view_ = nullptr;               // of the graph
    EventSupport* startupEvents_ = nullptr;   // of the graph
    bool exitCallbackAdded_ = false;
    std::function<void()> beforeEventLoop_;
};

#endif
