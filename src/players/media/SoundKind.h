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
    // tag; "format 0x2001"-style for a tag without a name.
    static std::string of(const AudioFormat& format);
};

#endif
