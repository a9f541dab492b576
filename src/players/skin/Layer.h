#ifndef ZEMB_PLAYERS_SKIN_LAYER_H
#define ZEMB_PLAYERS_SKIN_LAYER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "players/skin/Callback.h"

class Animation;
class Area;
class Button;
class Label;
class ObjectRegistry;
class Picture;
class PixelBuffer;
class Point;
class ResizePolicy;
class ScrollBar;
class SkinReader;
class UIObject;
class UIWindow;

namespace LayerMode {
// A NORMAL layer stops the pointer where its background is opaque; a
// TRANSPARENT one never does. The mode does not change the drawing.
enum : int32_t { NORMAL = 0, TRANSPARENT = 1 };
}

namespace SlideDirection {
enum : int32_t { SLIDE_VERTICAL = 0, SLIDE_HORIZONTAL = 1 };
}

// A named, positioned group of widgets over a background cut from a skin
// bitmap. A window draws its layers in order, a later one over an earlier
// one. A layer can slide: its window's draw queue moves it 3 pixels a step
// towards a target coordinate until it arrives.
//
// The background, buttons and scroll bars are drawn relative to the layer's
// position (and move when it slides); labels and pictures stand at their own
// window coordinates.
class Layer final : public Callback {
public:
    // Pixels a slide moves per step.
    static constexpr int32_t slideStep = 3;

    Layer();
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Reads the element up to "/layer". A widget that fails to read is
    // dropped and reading goes on; an unknown tag fails the layer.
    bool parse(SkinReader* reader);

    std::string getName() const { return name_; }
    int32_t getMode() const { return mode_; }
    Point* getPosition() const { return position_.get(); }
    Area* getLayerArea() const { return layerArea_.get(); }
    // The widget lists in file order; an index outside a list answers null.
    int getButtonCount() const { return static_cast<int>(buttons_.size()); }
    Button* getButton(int index) const;
    int getPictureCount() const { return static_cast<int>(pictures_.size()); }
    Picture* getPicture(int index) const;
    int getLabelCount() const { return static_cast<int>(labels_.size()); }
    Label* getLabel(int index) const;
    int getScrollBarCount() const { return static_cast<int>(scrollBars_.size()); }
    ScrollBar* getScrollBar(int index) const;
    int getAnimationCount() const { return static_cast<int>(animations_.size()); }
    Animation* getAnimation(int index) const;
    // The first picture of that name, or null.
    Picture* findPicture(const std::string& name) const;

    // Whether the pointer at (x, y) of the window passes this layer: outside
    // its rectangle (right and bottom edges excluded), in a TRANSPARENT
    // layer, or where its bitmap's alpha is 0. A bitmap without alpha, or
    // one the registry lacks, stops the pointer everywhere inside.
    bool letsPointerThrough(int32_t x, int32_t y, const ObjectRegistry* registry) const;

    // Draws the background (stretched by the window's resize policy when
    // the window is not at its skin size), then the buttons, scroll bars,
    // visible labels and pictures. False, drawing nothing, without a
    // position or background.
    bool draw(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry);
    // Into a buffer of the widget's size: the background under the widget
    // and, when the widget is a button, scroll bar or visible label of this
    // layer, the widget itself at the buffer's origin.
    bool drawObject(PixelBuffer* buffer, UIWindow* window, UIObject* widget, ObjectRegistry* registry);

    // Starts a slide towards target (a coordinate in the window) and adds
    // the layer to the window's draw queue. Sliding again while a slide runs
    // adds the layer once more, so it then moves twice per tick.
    bool slide(UIWindow* window, int32_t direction, int32_t target);
    // One slide step; leaves the queue once the layer has arrived (or when
    // there is nothing to slide).
    bool step() override;

private:
    void drawStretchedBackground(PixelBuffer* buffer, UIWindow* window, const ObjectRegistry* registry) const;
    // What every band of a stretched background is drawn by: the window's
    // policy, skin size and growth, and the layer's position.
    struct Band {
        const ResizePolicy* policy;
        const Point* skin;
        const Point* growth;
        const Point& shift;
    };
    void drawBand(PixelBuffer* buffer, const ObjectRegistry* registry, const Band& band, int32_t edge,
                  int64_t start) const;
    void copy(PixelBuffer* buffer, const ObjectRegistry* registry, int64_t sx, int64_t sy, int64_t w, int64_t h,
              int64_t tx, int64_t ty) const;
    void leaveQueue();

    int32_t mode_ = LayerMode::NORMAL;
    std::string name_;
    std::unique_ptr<Point> position_;
    std::unique_ptr<Area> layerArea_;
    std::vector<std::unique_ptr<Button>> buttons_;
    std::vector<std::unique_ptr<Picture>> pictures_;
    std::vector<std::unique_ptr<Animation>> animations_;
    std::vector<std::unique_ptr<Label>> labels_;
    std::vector<std::unique_ptr<ScrollBar>> scrollBars_;
    UIWindow* slideWindow_ = nullptr;
    int32_t slideDirection_ = -1;
    int32_t slideStart_ = 0;
    int32_t slideTarget_ = 0;
};

#endif
