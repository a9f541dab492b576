#ifndef ZEMB_PLAYERS_SKIN_UIOBJECT_H
#define ZEMB_PLAYERS_SKIN_UIOBJECT_H

#include <cstdint>
#include <string>

class ObjectRegistry;
class PixelBuffer;
class Point;
class SkinReader;
class UIWindow;

// Which edge of a window's resize policy moves a widget when the window is
// stretched beyond its skin size.
namespace ResizeZone {
enum : int32_t { NONE = 0, TOP = 1, LEFT = 2, RIGHT = 3, BOTTOM = 4, CENTER = 5 };
}

// The common part of every skin widget (buttons, labels, scroll bars,
// pictures, animations): a rectangle in its window at the window's skin
// size, a name the view finds it by, the name of its pointer cursor, and the
// numbers that say how it moves when the window is stretched. Layers own
// their widgets and draw them.
class UIObject {
public:
    UIObject() = default;
    virtual ~UIObject() = default;
    UIObject(const UIObject&) = delete;
    UIObject& operator=(const UIObject&) = delete;

    // True when origin + (x, y) <= (px, py) <= origin + (x + dx, y + dy),
    // both bounds included; false without an origin.
    virtual bool isInside(const Point* origin, int32_t px, int32_t py) const;
    // Draws the widget at its place; the base draws nothing.
    virtual bool draw(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry);
    // Draws the widget shifted by (dx, dy); the base draws nothing.
    virtual bool drawAt(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry, int32_t dx, int32_t dy);

    // Reads the lines of a "properties" element up to "/properties".
    bool parseProperties(SkinReader* reader);

    int32_t getX() const { return x_; }
    int32_t getY() const { return y_; }
    int32_t getDx() const { return dx_; }
    int32_t getDy() const { return dy_; }
    std::string getName() const { return name_; }
    std::string getCursor() const { return cursor_; }
    int32_t getResizeZone() const { return resizeZone_; }
    int32_t getResizeAreaNumber() const { return resizeAreaNumber_; }
    int32_t getResizeSpan() const { return resizeSpan_; }
    void setX(int32_t x) { x_ = x; }
    void setY(int32_t y) { y_ = y; }
    void setDx(int32_t dx) { dx_ = dx; }
    void setDy(int32_t dy) { dy_ = dy; }
    void setName(const std::string& name) { name_ = name; }
    void setCursor(const std::string& cursor) { cursor_ = cursor; }
    void setResizeZone(int32_t zone) { resizeZone_ = zone; }
    void setResizeAreaNumber(int32_t number) { resizeAreaNumber_ = number; }
    void setResizeSpan(int32_t span) { resizeSpan_ = span; }

private:
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t dx_ = 0;
    int32_t dy_ = 0;
    std::string name_;
    std::string cursor_;
    int32_t resizeZone_ = ResizeZone::NONE;
    int32_t resizeAreaNumber_ = 0;
    int32_t resizeSpan_ = 0;
};

#endif
