#ifndef ZEMB_PLAYERS_SKIN_CALLBACK_H
#define ZEMB_PLAYERS_SKIN_CALLBACK_H

// What a window's draw queue steps on every tick (a sliding layer). The
// queue holds callbacks without owning them.
class Callback {
public:
    // One step; true when the window must be repainted after it.
    virtual bool step() = 0;

protected:
    ~Callback() = default;
};

#endif
