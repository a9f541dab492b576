#ifndef ZEMB_PLAYERS_MEDIA_VIDEOKIND_H
#define ZEMB_PLAYERS_MEDIA_VIDEOKIND_H

#include <cstdint>
#include <string>

// The kind of a video stream in words a user knows ("H.264", "MJPEG"),
// for the message that says why a movie cannot be played: "Unsupported
// MPEG4 format: 0" or a FourCC alone told nobody what the file holds.
class VideoKind {
public:
    // An AVI stream's four-character code, as the file holds it.
    static std::string ofFourCC(const std::string& fourCC);
    // An MP4 track's sample entry ("avc1", "mp4v", ...) and, for "mp4v",
    // its objectTypeIndication.
    static std::string ofSampleEntry(const std::string& entry, uint32_t objectTypeIndication);
    // The FourCC quoted, bytes that are no printable letters as "?".
    static std::string quoted(const std::string& code);
    // The kind the first bytes of a picture tell, for a stream whose code
    // names none: "H.264", "HEVC", "MJPEG", "MPEG-1 or MPEG-2 video"; empty
    // where they do not tell.
    static std::string ofStream(const unsigned char* bytes, int64_t size);
    // Whether the code is one a file gives: printable letters, not zeros.
    static bool isNamed(const std::string& fourCC);
    // "its video is H.264 (FourCC "H264"), which this player does not
    // decode", or of kind "QQQQ" for a code without a name. For a code that
    // names nothing, `streamKind` (what the pictures tell, ofStream) names
    // the kind where it is known: an HEVC stream that ffmpeg writes into AVI
    // with a code of zeros is "HEVC".
    static std::string refusalOfFourCC(const std::string& fourCC, const std::string& streamKind = std::string());
    static std::string refusalOfSampleEntry(const std::string& entry, uint32_t objectTypeIndication);
};

#endif
