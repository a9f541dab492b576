#ifndef ZEMB_TESTS_PLAYER_PLAYERPROCESS_H
#define ZEMB_TESTS_PLAYER_PLAYERPROCESS_H

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PlayerHarness.h"
#include "TempFolder.h"

// The player program (test-player, over the test configuration) in a
// process of its own, started as a user starts it: through other programs
// (the launcher, unshare), with its own environment and signals ignored
// from the start (nohup). It prints "ready FOLDER" once its main window is
// up, and "box CAPTION: TEXT" for each message box, which it answers at
// once; what it says on standard error is kept. A process still running at
// the end is killed.
class PlayerProcess {
public:
    struct Start {
        // The temporary folder (TMPDIR); none when empty.
        std::string temporaryFolder;
        // Variables set (a value) or taken away (none) on top of the test's.
        std::map<std::string, std::optional<std::string>> environment;
        // The command the player is run by, before its own name.
        std::vector<std::string> through;
        // Signals ignored when it starts.
        std::vector<int> ignored;
    };

    PlayerProcess(const std::string& configurationFile, const std::string& temporaryFolder);
    PlayerProcess(const std::string& configurationFile, const Start& start);
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    // The folder its skin loads from, once its main window is up; empty
    // when it ended or said something else first (see said()).
    std::string waitUntilReady();
    // The first line it printed, or how it ended before it printed one.
    const std::string& said() const { return said_; }
    // What it wrote on standard error so far.
    std::string errorOutput() const { return TempFolder::read(errors_.file("stderr")); }

    void send(int number) const;
    // Waits (bounded) until the process ends; its wait status, -1 when it
    // did not end.
    int waitForEnd();

private:
    TempFolder errors_;
    pid_t pid_ = -1;
    int output_ = -1;
    std::string said_;
};

// "exit status N", "signal NAME ended it" or "it did not end".
std::string howItEnded(int status);

// The loopback server, HOME (the working folder, where the log goes), the
// sound file and the skins of the in-process player tests, the
// configuration as a file, and a temporary folder of the test's own.
struct PlayerProcessSetting {
    PlayerHarness player;
    TempFolder temporary;
    std::string configuration = player.home.write("configuration", player.configuration());
};

#endif
