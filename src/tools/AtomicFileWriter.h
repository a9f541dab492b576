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
class AtomicFileWriter {
public:
    struct Result {
        bool written = false;
        // What went wrong, for a message: the step and the system's reason.
        std::string error;
    };

    // keepOldAs: when not empty, a regular file at path is first renamed to
    // this name (replacing what was there), so its bytes survive the
    // replacement. A path that is not a regular file is left where it is.
    static Result replace(const std::string& path, const std::string& content, mode_t mode,
                          const std::string& keepOldAs = std::string());

    // The folder part of a path ("." for a bare file name).
    static std::string folderOf(const std::string& path);
};

#endif
