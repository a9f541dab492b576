#ifndef ZEMB_PLAYERS_MEDIA_MEDIAEXCEPTION_H
#define ZEMB_PLAYERS_MEDIA_MEDIAEXCEPTION_H

#include <string>
#include <utility>

#include "framework/ZembException.h"

// The exception of the media side: a ZembException of class type
// "MediaException". Thrown by value, caught as const ZembException&.
class MediaException : public ZembException {
public:
    static const std::string fileTypeNotSupported;
    static const std::string movieRefused;

    // Logs "message\ttype\tid" as every three-text ZembException does.
    MediaException(const std::string& type, const std::string& id, const std::string& message);
};

// Marks an exception whose reason is for the user: why a movie cannot be
// played, in words a user knows ("the file is incomplete: it ends before
// its pictures"). It is said where the failure is found; every other
// exception that ends an open is the program's own account, which goes to
// the log while the user is told that the player could not read the file.
class UserReason {
public:
    virtual ~UserReason() = default;
    const std::string& getUserReason() const { return reason_; }

protected:
    explicit UserReason(std::string reason) : reason_(std::move(reason)) {}
    UserReason(const UserReason&) = default;
    UserReason& operator=(const UserReason&) = default;

private:
    std::string reason_;
};

// A movie refused in the user's words: the message is the reason. An
// ExecutionException still, as the media models' refusals were.
class MediaRefusal : public ExecutionException, public UserReason {
public:
    explicit MediaRefusal(const std::string& reason);
};

// A buffer the movie needs could not be had: the user is told there is not
// enough memory, the log which buffer of what size.
class MediaMemoryException : public ExecutionException {
public:
    explicit MediaMemoryException(const std::string& message);
};

#endif
