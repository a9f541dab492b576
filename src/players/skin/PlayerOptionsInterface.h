#ifndef ZEMB_PLAYERS_SKIN_PLAYEROPTIONSINTERFACE_H
#define ZEMB_PLAYERS_SKIN_PLAYEROPTIONSINTERFACE_H

#include <string>

// What the skin readers need of the view's player options: while a skin
// loads, the skin file name is the path of the skin's folder, to which the
// file names of the description are relative.
class PlayerOptionsInterface {
public:
    virtual ~PlayerOptionsInterface() = default;
    virtual std::string getSkinFileName() const = 0;
};

#endif
