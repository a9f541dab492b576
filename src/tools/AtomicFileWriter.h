#ifndef ZEMB_TOOLS_ATOMICFILEWRITER_H
#define ZEMB_TOOLS_ATOMICFILEWRITER_H

#include <sys/types.h>

#include <string>

// Replaces a file whole, so that a reader sees either the old content or the
// new one and a failed write leaves the old file as it was.
//
// The content goes to a new temporary file in the same folder (created with
// the given mode), is flushed to the disk and then renamed over the path; the
// folder is flushed afterwards so the rename survives a crash. On any failure
// the temporary file is removed and the old file is untouched.
//
// A path that is a symbolic link is written through: the file the link leads
// to is replaced (the temporary file beside it, since a rename cannot cross
// file systems) and the link stays a link. Only links of the user or of root
// are followed: anyone else's link could send the user's file over one the
// user never meant to give. Whatever is not a regular file at the end (a
// folder, a FIFO, a device, a socket) is left as it is and the write fails.
class AtomicFileWriter {
public:
    struct Result {
        bool written = false;
        // What went wrong, for a message: the step and the system's reason.
        std::string error;
    };

    // Where a write of a path lands.
    struct Destination {
        // The file the path leads to: the path itself unless it is a
        // symbolic link. It need not exist.
        std::string path;
        // Why nothing may be written there (empty when it may): a link of
        // another user, links that lead round in a loop, or something other
        // than a regular file.
        std::string refusal;
        // The path is a symbolic link.
        bool throughLink = false;
    };

    // Links a chain may hold before it counts as a loop, as the kernel counts.
    static constexpr int maxLinks = 40;

    // keepOldWithSuffix: when not empty, the regular file that is replaced is
    // first renamed to its own name followed by this suffix (replacing what
    // was there), so its bytes survive the replacement.
    static Result replace(const std::string& path, const std::string& content, mode_t mode,
                          const std::string& keepOldWithSuffix = std::string());

    // Follows the path's symbolic links as replace does, and tells whether
    // the file they lead to may be replaced.
    static Destination destinationOf(const std::string& path);

    // The folder part of a path ("." for a bare file name).
    static std::string folderOf(const std::string& path);

    // What a file of this mode is when it is not a regular file, for a
    // message: "a folder", "a FIFO", ...
    static std::string kindOf(mode_t mode);
};

#endif
