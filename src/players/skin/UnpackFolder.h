#ifndef ZEMB_PLAYERS_SKIN_UNPACKFOLDER_H
#define ZEMB_PLAYERS_SKIN_UNPACKFOLDER_H

#include <sys/types.h>

#include <ctime>
#include <string>

// The private folders skin archives unpack into, under the temporary folder
// (TMPDIR when it names a folder this user can write in, else /tmp). Each
// is made by mkdtemp, mode 0700, and its name tells which process made it:
// "zemb-skin-PID.START.NS-XXXXXX", START being the process's start time in
// clock ticks since boot, so another process that later gets the same
// number is not taken for the owner, and NS its PID namespace, so a player
// in a container sharing the folder is not judged by the numbers of this
// one. The owner also holds a shared lock on its folder for as long as it
// lives. A program killed outright cannot remove its folder;
// removeAbandoned, run when the player starts, removes those whose owner is
// shown to be gone.
class UnpackFolder {
public:
    static const char* const namePrefix;  // "zemb-skin-"
    // A folder whose owner cannot be checked from here (another PID
    // namespace, or a name without one) stays this long after its last
    // change, unless its owner still holds it.
    static constexpr std::time_t keptSeconds = 24 * 60 * 60;

    // A process, as a folder's name records it. A start of 0 is unknown:
    // only the number is checked. A namespace of 0 is not recorded: the
    // name is that of an older player ("zemb-skin-PID.START-XXXXXX").
    struct Owner {
        pid_t pid = 0;
        unsigned long long start = 0;
        unsigned long long pidNamespace = 0;
    };

    // The folder the private folders are made in. TMPDIR that is not an
    // absolute path to a folder this user can write in is passed over for
    // /tmp, and the log says so once.
    static std::string base();
    // Makes a new private folder for this process, under base() or, should
    // that fail, under /tmp; empty when it cannot, and `failure` (when
    // given) then tells where it tried and why it failed.
    static std::string make(std::string* failure = nullptr);
    // Removes a private folder with its files (and lets go of its lock).
    static void remove(const std::string& folder);

    // Removes the private folders of processes that are shown to have
    // ended and answers how many went. Only folders of this user, mode
    // 0700, named as above, are looked at, and never through a symbolic
    // link. A folder stays while its owner holds its lock or runs; one
    // whose owner cannot be checked (see keptSeconds) stays for a day.
    static int removeAbandoned();

    // The start of the name of a folder the process makes, up to the
    // mkdtemp part: "zemb-skin-PID.START.NS-", or "zemb-skin-PID.START-"
    // without a namespace.
    static std::string ownerPrefix(const Owner& owner);
    // The owner a folder's name records; false when the name is not one of
    // ours.
    static bool parseName(const std::string& name, Owner& owner);
    // The start time of a running process; false when it cannot be read.
    static bool readStartTime(pid_t pid, unsigned long long& start);
    // The PID namespace of this process (the inode number its
    // /proc/self/ns/pid link names); false when it cannot be read.
    static bool readPidNamespace(unsigned long long& pidNamespace);
    // True while the process runs (or cannot be shown not to), judged by
    // the processes of this PID namespace.
    static bool isRunning(const Owner& owner);
};

#endif
