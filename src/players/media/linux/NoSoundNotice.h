#ifndef ZEMB_PLAYERS_MEDIA_LINUX_NOSOUNDNOTICE_H
#define ZEMB_PLAYERS_MEDIA_LINUX_NOSOUNDNOTICE_H

#include <string>

// Why a movie's sound cannot be played. The player then plays the movie
// silently; without a word a user only hears nothing and cannot tell a
// missing sound server from a broken movie. Each reason goes to the log
// every time and to standard error (the terminal that started the player)
// the first time this process meets it, so opening movie after movie on a
// machine without sound does not fill the terminal.
class NoSoundNotice {
public:
    // `why` names the device tried and what went wrong.
    static void tell(const std::string& why);
};

#endif
