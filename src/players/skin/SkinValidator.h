#ifndef ZEMB_PLAYERS_SKIN_SKINVALIDATOR_H
#define ZEMB_PLAYERS_SKIN_SKINVALIDATOR_H

#include <string>
#include <vector>

class ObjectRegistry;

// The two passes over a freshly loaded skin before the view uses it.
//
// findProblems lists, in the order it meets them, every window without a
// position or size, every layer without a position or background area (or
// whose background bitmap is missing), every button picture whose bitmap is
// missing, and a skin without any playback area. Labels, pictures,
// animations, scroll bars, fonts, cursors and sequences are not checked.
//
// assignResizeZones gives every button, scroll bar and label of a window
// with a resize policy the edge it sits on and how many stretch areas of
// that edge lie before it (scroll bars also how many they reach across), so
// that the window can move and stretch them when it grows. An edge whose
// first area the policy lacks never takes a widget: without a TOP (BOTTOM)
// area no widget is TOP (BOTTOM), and without a RIGHT area the middle
// widgets are LEFT, which keeps them where the skin put them.
class SkinValidator {
public:
    static std::vector<std::string> findProblems(const ObjectRegistry& registry);
    static void assignResizeZones(const ObjectRegistry& registry);
};

#endif
