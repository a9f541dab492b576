/*
 * Walks a button script from left to right and carries out each part as soon as it is read. run()
 * takes words off the front of its own copy of the script with nextToken, looks up the window,
 * layer and picture they name, and hands slide commands to slideLayer. A failed lookup ends the
 * run, but a slide already started is not taken back.
 */
#include "players/skin/ActionInterpreter.h"

#include "players/skin/DrawQueue.h"
#include "players/skin/Layer.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Picture.h"
#include "players/skin/SkinReader.h"
#include "players/skin/UIWindow.h"

std::string ActionInterpreter::nextToken(std::string& rest) {
    // From "layers.menu.hide()" the first call answers "layers" and leaves ".menu.hide()"; the
    // next drops that "." and answers "menu".
    if (!rest.empty() && rest[0] == '.') rest.erase(0, 1);
    const size_t dot = rest.find('.');
    if (dot == std::string::npos) return rest;
    std::string token = rest.substr(0, dot);
    rest.erase(0, dot);
    return token;
}

int32_t ActionInterpreter::parseArgument(const std::string& token) {
    const size_t open = token.find('(');
    if (open == std::string::npos) return 0;
    const size_t start = open + 1;
    // Leaves out the last character, whatever it is. In "slideVertical(-40)" the number starts at
    // 14 and ends before 17, giving "-40"; in "display()" both are 8, giving 0.
    const size_t end = token.size() - 1;
    if (end <= start) return 0;
    return SkinReader::parseInt(token.substr(start, end - start));
}

namespace {

// The command word of a found layer: both slide forms are looked for
// anywhere in the word.
void slideLayer(Layer* layer, UIWindow* window, const std::string& command) {
    const int32_t target = ActionInterpreter::parseArgument(command);
    if (command.find("slideVertical(") != std::string::npos) {
        layer->slide(window, SlideDirection::SLIDE_VERTICAL, target);
    }
    if (command.find("slideHorizontal(") != std::string::npos) {
        layer->slide(window, SlideDirection::SLIDE_HORIZONTAL, target);
    }
}

}  // namespace

bool ActionInterpreter::run(UIWindow* window, ObjectRegistry* registry, const std::string& script) const {
    if (script.empty() || window == nullptr || registry == nullptr) return false;
    UIWindow* target = window;
    Layer* layer = nullptr;
    std::string rest = script;
    std::string token = nextToken(rest);
    if (token == "windows") {
        target = registry->findWindow(nextToken(rest));
        if (target == nullptr) return false;
        token = nextToken(rest);
    }
    if (token == "layers") {
        layer = target->findLayer(nextToken(rest));
        // A picture part needs the layer it names.
        if (layer == nullptr) return false;
        // A word with neither slide form moves nothing but still uses up this place, so "pictures"
        // must be the very next word.
        slideLayer(layer, target, nextToken(rest));
        token = nextToken(rest);
    }
    if (token != "pictures" || layer == nullptr) return false;
    Picture* picture = layer->findPicture(nextToken(rest));
    if (picture == nullptr) return false;
    const std::string command = nextToken(rest);
    if (command == "display()" || command == "hide()") {
        if (command == "display()") picture->display();
        if (command == "hide()") picture->hide();
        // The queue of the window that was named, which need not be the one passed in.
        target->getDrawQueue()->repaintWindow();
    }
    // A picture that was found counts, whatever the command.
    return true;
}
