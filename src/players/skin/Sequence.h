#ifndef ZEMB_PLAYERS_SKIN_SEQUENCE_H
#define ZEMB_PLAYERS_SKIN_SEQUENCE_H

#include <string>

// A named list of animation frames, defined at the top level of a skin and
// kept in its registry.
class Sequence {
public:
    Sequence() = default;
    ~Sequence() = default;

    std::string getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

private:
    std::string name_;
};

#endif
