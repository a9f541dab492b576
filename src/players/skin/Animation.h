#ifndef ZEMB_PLAYERS_SKIN_ANIMATION_H
#define ZEMB_PLAYERS_SKIN_ANIMATION_H

#include <cstdint>
#include <string>

#include "players/skin/UIObject.h"

// A widget that names a frame sequence of the skin, with a loop flag, an
// enabled flag and a frame number. Animations are read and kept by their
// layer; nothing draws or steps them yet.
class Animation : public UIObject {
public:
    // Reads the element up to "/animation"; a sequence name that names no
    // sequence is no error.
    bool parse(SkinReader* reader);

    std::string getSequenceName() const { return sequenceName_; }
    bool isLoop() const { return loop_; }
    bool isEnabled() const { return enabled_; }
    void enable() { enabled_ = true; }
    void disable() { enabled_ = false; }
    int32_t getFrame() const { return frame_; }
    void setFrame(int32_t frame) { frame_ = frame; }

private:
    std::string sequenceName_;
    bool loop_ = false;
    bool enabled_ = false;
    int32_t frame_ = 0;
};

#endif
