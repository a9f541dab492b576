#ifndef ZEMB_PLAYERS_SKIN_PLAYBACKAREA_H
#define ZEMB_PLAYERS_SKIN_PLAYBACKAREA_H

#include <cstdint>
#include <memory>
#include <string>

class Area;
class Color;
class Point;
class SkinReader;

// The clickable spot over a window's logo: a rectangle relative to the
// logo's top-left corner as the window draws it, and a URL that is kept.
class Hotspot {
public:
    // Reads "x", "y", "dx", "dy" and "url" up to "/hotspot".
    bool parse(SkinReader* reader);

    int32_t getX() const { return x_; }
    int32_t getY() const { return y_; }
    int32_t getDx() const { return dx_; }
    int32_t getDy() const { return dy_; }
    std::string getUrl() const { return url_; }
    // Whether (x, y) lies on the spot for a logo drawn at logoOrigin; the
    // right and bottom bounds are included.
    bool contains(const Point& logoOrigin, int32_t x, int32_t y) const;
    // A click on the spot while the player is stopped; it opens nothing.
    void activate() {}

private:
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t dx_ = 0;
    int32_t dy_ = 0;
    std::string url_;
};

// Where a window shows its video: the four margins between the window's
// edges and the video area, the colour that fills the area when no colour
// key is painted there, the logo drawn centred in it while the player is
// stopped, and the hotspot over that logo.
class PlaybackArea {
public:
    PlaybackArea();
    ~PlaybackArea();
    PlaybackArea(const PlaybackArea&) = delete;
    PlaybackArea& operator=(const PlaybackArea&) = delete;

    // Reads the element up to "/playbackArea"; the first child that fails
    // fails the whole area.
    bool parse(SkinReader* reader);

    // The margins as an area: x left, y top, dx right, dy bottom; or null.
    Area* getPlayArea() const { return playArea_.get(); }
    Color* getBackColor() const { return backColor_.get(); }
    std::string getLogo() const { return logo_; }
    Hotspot* getHotspot() const { return hotspot_.get(); }

private:
    std::unique_ptr<Area> playArea_;
    std::string logo_;
    std::unique_ptr<Color> backColor_;
    std::unique_ptr<Hotspot> hotspot_;
};

#endif
