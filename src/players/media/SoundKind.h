#ifndef ZEMB_PLAYERS_MEDIA_SOUNDKIND_H
#define ZEMB_PLAYERS_MEDIA_SOUNDKIND_H

#include <string>

class AudioFormat;

// The kind of a sound stream in words a user knows ("AAC", "AC-3",
// "MPEG Layer II", "PCM"), for the note that a movie plays without its
// sound: the player decodes MP3 only, and a movie whose sound is of another
// kind played silent without a word.
class SoundKind {
public:
    // By the MP4 sample entry the format names, else by its wave format
    // tag; empty for a kind without a name (a user learns nothing from a
    // number).
    static std::string of(const AudioFormat& format);
    // The entry or tag, for the log: "wave format 0x566f".
    static std::string detail(const AudioFormat& format);
    // The note's clause: "its sound is AAC, which this player does not
    // play", or "its sound is of a kind this player does not know".
    static std::string notPlayed(const AudioFormat& format);
    // Whether an MP4 sample entry type ("mp4a", "ac-3", ".mp3", ...) is one
    // of sound.
    static bool isSoundEntry(const std::string& type);
};

#endif
