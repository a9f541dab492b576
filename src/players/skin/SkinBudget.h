#ifndef ZEMB_PLAYERS_SKIN_SKINBUDGET_H
#define ZEMB_PLAYERS_SKIN_SKINBUDGET_H

#include <cstdint>
#include <string>

// What one skin may take while it loads. Each picture, window and list has
// a cap of its own; a small description can still name many of them (one
// picture a hundred times, twenty windows of the largest size, sequences of
// thousands of frames). The budget adds them up: the pixels of the bitmaps
// (charged by each file's header, before the picture is decoded) and of the
// windows' pixel memory, and the objects the description makes (every
// element it opens, every frame and bitmap a numbered list makes). A bitmap
// named twice is decoded and counted twice. Windows are counted apart.
class SkinBudget {
public:
    // 48 Mi pixels (192 MiB of 32-bit pixels): three pictures of the
    // largest size ImageLimits allows.
    static constexpr int64_t maxPixels = int64_t{48} * 1024 * 1024;
    static constexpr int64_t maxObjects = 100000;
    // A skin shows a main, a compact and a full-screen window and perhaps a
    // few more beside them (the Default skin has three). Each one is a
    // top-level window of the desktop, set up over a display connection of
    // its own, so thousands of empty ones would hold the player (and the X
    // server) long before their pixels or objects come near the budget.
    static constexpr int maxWindows = 64;

    // The message the skin error list shows for a skin beyond the budget.
    static std::string refusal();
    // The message for a skin of more than maxWindows windows.
    static std::string tooManyWindows();

    void reset() { *this = SkinBudget(); }
    // Adds what one more piece of the skin takes; false, adding nothing,
    // when the total would pass the budget (negative amounts count as 0).
    bool charge(int64_t objects, int64_t pixels);
    // Takes back pixels charged before (never below nothing).
    void refund(int64_t pixels);
    int64_t getObjects() const { return objects_; }
    int64_t getPixels() const { return pixels_; }

private:
    int64_t objects_ = 0;
    int64_t pixels_ = 0;
};

#endif
