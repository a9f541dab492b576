/*
 * Writes an open request as one line of text and reads it back. toText and fromText run the two
 * stream operators over a string stream, so both ways share one format.
 */
#include "players/media/MediaOpenRequest.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>

#include "framework/ZembException.h"
#include "players/media/RecordText.h"

std::string MediaOpenRequest::toText() const {
    std::ostringstream out;
    out << *this;
    return out.str();
}

void MediaOpenRequest::fromText(const std::string& text) {
    std::istringstream in(text);
    in >> *this;
}

std::ostream& operator<<(std::ostream& out, const MediaOpenRequest& request) {
    std::string name = request.getFileName();
    // The reader takes the name as a single word, so "my film.avi" goes out as "my?film.avi" to
    // come back whole.
    std::replace(name.begin(), name.end(), ' ', '?');
    out << request.getFileType() << ' ' << name << ' ' << std::endl;
    return out;
}

std::istream& operator>>(std::istream& in, MediaOpenRequest& request) {
    int32_t fileType = 0;
    if (!RecordText::readInt(in, fileType)) {
        throw FieldParseException(ExceptionType::errorStop, FieldParseException::unhandledFieldParameter,
                                  "MediaOpenRequest::operator>> the file type is missing or not a valid number");
    }
    // An empty name is written as nothing between two blanks, so a name that
    // is not there reads as the empty name.
    std::string name;
    in >> name;
    std::replace(name.begin(), name.end(), '?', ' ');
    // Nothing is stored before the kind has been read, so the throw above leaves the request
    // untouched.
    request.setFileType(fileType);
    request.setFileName(name);
    return in;
}
