#ifndef ZEMB_PLAYERS_SKIN_ACTIONINTERPRETER_H
#define ZEMB_PLAYERS_SKIN_ACTIONINTERPRETER_H

#include <cstdint>
#include <string>

class ObjectRegistry;
class UIWindow;

// Runs the one-line scripts of button events ("onEnter", "onLeave",
// "onClick"): words joined by ".", up to three parts in this order,
//
//   [windows.NAME.] layers.NAME.slideVertical(N) | slideHorizontal(N)
//                   [.WORD.pictures.NAME.display() | hide()]
//
// The window part picks another window of the skin than the one the pointer
// is in; the layer part slides a layer of that window to the coordinate N;
// the picture part, after the layer's command word, shows or hides a picture
// of that layer. A script from a skin is never trusted to be well formed: a
// misspelt word, a name that finds nothing or a bad number makes the script
// do less or nothing, silently. The interpreter keeps no state.
class ActionInterpreter {
public:
    // True only when a picture part found its picture; a slide alone
    // answers false.
    bool run(UIWindow* window, ObjectRegistry* registry, const std::string& script) const;

    // The next word of the rest of a script, which it shortens: a leading
    // "." goes, then the text up to the next "." is the word and the rest
    // keeps that "." and what follows. The last word is answered again and
    // again, so a script that ends early reads its last word in every place
    // that follows.
    static std::string nextToken(std::string& rest);
    // The number between the first "(" and the word's last character, read
    // as strtol reads decimals; 0 without "(" or digits.
    static int32_t parseArgument(const std::string& token);
};

#endif
