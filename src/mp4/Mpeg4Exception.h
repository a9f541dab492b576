#ifndef ZEMB_MP4_MPEG4EXCEPTION_H
#define ZEMB_MP4_MPEG4EXCEPTION_H

#include <string>

#include "framework/ZembException.h"
#include "players/media/MediaException.h"

// The exception of the MP4 code: a ZembException of class type
// "Mpeg4Exception" whose type is a severity ("errorStop" ends the reading of
// a file, "errorWarning" lets the box reader give up the damaged box and go
// on) and whose id is one of the codes below. Thrown by value, caught as
// const ZembException& or const Mpeg4Exception&.
class Mpeg4Exception : public ZembException {
public:
    static const std::string mpeg4UnhandledObjectTypeIndication;
    static const std::string AtomNotFound;
    static const std::string mpeg4DOutOfRangeFieldValue;
    static const std::string mpeg4IndexOutOfRange;
    static const std::string mpeg4DataAlignmentError;
    static const std::string mpeg4DataTypeNotSupported;
    static const std::string mpeg4UnhandledAtomType;
    static const std::string mpeg4MethodNotImplemented;

    // What the reading met, as the user is told it: boxes it could not
    // read, a file that ends before its boxes do, more of something
    // (tracks, boxes, fields) than the reader takes, or a kind of file the
    // player does not read (what it does is said in `held`).
    enum class Cause { unreadable, cutShort, beyondLimits, kindNotRead };

    Mpeg4Exception(const std::string& severity, const std::string& code, const std::string& message);
    // `held` says what the file holds beyond the reader's limits ("more
    // than 128 tracks"), or what it does that the player does not read
    // ("places its pictures with 64-bit offsets"), for the user.
    Mpeg4Exception(Cause cause, const std::string& severity, const std::string& code, const std::string& message,
                   const std::string& held = std::string());

    bool isWarning() const { return getType() == ExceptionType::errorWarning; }
    Cause getCause() const { return cause_; }
    const std::string& getHeld() const { return held_; }

private:
    Cause cause_ = Cause::unreadable;
    std::string held_;
};

// A movie refused at open in the user's words: the media models' own
// refusals, whose detail went to the log.
class Mpeg4Refusal : public Mpeg4Exception, public UserReason {
public:
    Mpeg4Refusal(const std::string& severity, const std::string& code, const std::string& words)
        : Mpeg4Exception(severity, code, words), UserReason(words) {}
};

#endif
