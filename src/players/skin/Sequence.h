#ifndef ZEMB_PLAYERS_SKIN_SEQUENCE_H
#define ZEMB_PLAYERS_SKIN_SEQUENCE_H

#include <memory>
#include <string>
#include <vector>

class Area;
class SkinReader;

// A named list of animation frames, each an area of a bitmap, defined at the
// top level of a skin and kept in its registry. Frames come one by one
// ("frame") or as a numbered list of bitmaps ("frames").
class Sequence {
public:
    Sequence();
    ~Sequence();
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    // Reads the element up to "/sequence"; lines it does not know are passed
    // over. A failing "frame" is dropped; a "frames" list of more than
    // SkinReader::maxRangeCount frames fails the sequence.
    bool parse(SkinReader* reader);

    std::string getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    int getFrameCount() const { return static_cast<int>(frames_.size()); }
    // Frame i, or null for an index outside the list.
    Area* getFrame(int i) const;

private:
    bool parseFrameList(SkinReader* reader);

    std::string name_;
    std::vector<std::unique_ptr<Area>> frames_;
};

#endif
