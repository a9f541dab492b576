#ifndef ZEMB_PLAYERS_SKIN_UNPACKFOLDER_H
#define ZEMB_PLAYERS_SKIN_UNPACKFOLDER_H

#include <sys/types.h>

#include <string>

// The private folders skin archives unpack into, under the temporary folder
// (TMPDIR when it names an absolute path, else /tmp). Each is made by
// mkdtemp, mode 0700, and its name tells which process made it:
// "zemb-skin-PID.START-XXXXXX", START being the process's start time in
// clock ticks since boot, so another process that later gets the same
// number is not taken for the owner. A program killed outright cannot remove
// its folder; removeAbandoned, run when the player starts, removes every
// folder whose owner is gone.
class UnpackFolder {
public:
    static const char* const namePrefix;  // "zemb-skin-"

    // A process, as a folder's name records it. A start of 0 is unknown:
    // only the number is checked.
    struct Owner {
        pid_t pid = 0;
        unsigned long long start = 0;
    };

    // The folder the private folders are made in.
    static std::string base();
    // Makes a new private folder for this process; empty when it cannot.
    static std::string make();
    // Removes a private folder with its files.
    static void remove(const std::string& folder);

    // Removes the private folders of processes that no longer run and
    // answers how many went. Only folders of this user, mode 0700, named as
    // above, are looked at, and never through a symbolic link; one whose
    // owner runs, or may run, stays.
    static int removeAbandoned();

    // The start of the name of a folder the process makes, up to the
    // mkdtemp part: "zemb-skin-PID.START-".
    static std::string ownerPrefix(const Owner& owner);
    // The owner a folder's name records; false when the name is not one of
    // ours.
    static bool parseName(const std::string& name, Owner& owner);
    // The start time of a running process; false when it cannot be read.
    static bool readStartTime(pid_t pid, unsigned long long& start);
    // True while the process runs (or cannot be shown not to).
    static bool isRunning(const Owner& owner);
};

#endif
