#ifndef ZEMB_PLAYERS_MEDIA_MEDIAOPENREQUEST_H
#define ZEMB_PLAYERS_MEDIA_MEDIAOPENREQUEST_H

#include <cstdint>
#include <iosfwd>
#include <string>

// Which movie to open: the path and the file kind that the file-type probe
// found (0 AVI, 2 MP4). Travels as text from the media-opening state to the
// player model and the playback facade.
class MediaOpenRequest {
public:
    MediaOpenRequest() = default;

    std::string getFileName() const { return fileName_; }
    void setFileName(const std::string& fileName) { fileName_ = fileName; }
    int32_t getFileType() const { return fileType_; }
    void setFileType(int32_t fileType) { fileType_ = fileType; }

    // The text form as operator<< writes it.
    std::string toText() const;
    // Replaces the request from a text form; throws as operator>> does.
    void fromText(const std::string& text);

    bool operator==(const MediaOpenRequest& other) const {
        return fileName_ == other.fileName_ && fileType_ == other.fileType_;
    }
    bool operator!=(const MediaOpenRequest& other) const { return !(*this == other); }

private:
    std::string fileName_;
    int32_t fileType_ = 0;
};

// The kind in decimal, a blank, the name with every blank written as "?", a
// blank, then a line break and a flush.
std::ostream& operator<<(std::ostream& out, const MediaOpenRequest& request);

// Reads the kind and the next word as the name (each "?" becomes a blank) and
// stores both. A missing name reads as the empty name. A kind that is missing
// or not a 32-bit decimal leaves the request as it was, sets the stream's
// failbit and throws a FieldParseException.
std::istream& operator>>(std::istream& in, MediaOpenRequest& request);

#endif
