#ifndef ZEMB_PLAYERS_SKIN_UIWINDOW_H
#define ZEMB_PLAYERS_SKIN_UIWINDOW_H

#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "players/skin/PixelBuffer.h"
#include "tools/Mutex.h"

class Bitmap;
class Color;
class DrawQueue;
class Layer;
class ObjectRegistry;
class PlaybackArea;
class Point;
class ResizePolicy;
class ShapeMask;
class SkinReader;
class UIHandlerInterface;
class UIObject;
class VideoWindow;
class ViewInfo;

// What a window's video area shows when it is composed: the view's play
// state (0 stopped, 1 paused, 2 playing) and the video renderer's colour key
// (-1 when the renderer paints without one).
struct VideoAreaState {
    int32_t playState = 0;
    int32_t colourKey = -1;
};

// One top-level window of a skin ("MAIN", "COMPACT", "FULLSCREEN" or
// another name the skin gives), frameless, kept in the skin's registry. Its
// picture is composed in software: its layers are drawn into a pixel buffer
// of the window's size, the video area is filled, and the result is put on
// the screen and cut to shape by a mask colour.
//
// The window holds what its "window" element says, its geometry (skin size,
// current size, the video area inside its margins, how far stretched widgets
// move) and the composing of its pixels. On the screen it is a frameless
// top-level window: every paint composes the layers into the pixel memory
// and puts the asked rectangle of it on the screen; the outline follows the
// mask colour, rebuilt after a change of size and after a layer slid.
//
// With a playback area the window keeps a native child window over its
// video area (getVideoWindowId, getVideoWindowRect) for the video renderers.
// It is shown while a movie is paused or playing and hidden while stopped,
// when the window's own back colour and logo show through.
//
// Input goes to the handler (the player view) while the window forwards
// events (setEnabled); a close request always asks the handler to exit.
//
// The skin size is also the smallest size the window takes; a window is at
// most ImageLimits in size. compose() and every change of the pixel memory
// hold the window's drawing lock.
class UIWindow : public QWidget {
public:
    // A top-level widget with the given flags and no window-manager frame.
    UIWindow(QWidget* parent, const char* name, Qt::WindowFlags flags);
    ~UIWindow() override;

    // Reads the "window" element up to "/window". "MAIN" and "COMPACT"
    // windows are then named "Zemb Player", "FULLSCREEN" "Zemb Fullscreen
    // Control Window"; a window without position stands at (0, 0).
    bool parse(SkinReader* reader);
    // Once the window is in its skin's registry: takes its pixel memory,
    // place, size, caption and video window, and tells the window manager
    // to draw no frame. False, doing nothing, without a size.
    bool initialize(ObjectRegistry* registry);

    // The view that receives the window's input, and its record of how the
    // movie is shown (colour key); neither is owned.
    void setHandler(UIHandlerInterface* handler) { handler_ = handler; }
    UIHandlerInterface* getHandler() const { return handler_; }
    void setViewInfo(const ViewInfo* viewInfo) { viewInfo_ = viewInfo; }
    const ViewInfo* getViewInfo() const { return viewInfo_; }
    // Whether pointer, key and drop events go to the handler; the widget
    // itself stays enabled, so it still takes the events. Hides the
    // toolkit's own setEnabled, which must not be used on skin windows.
    void setEnabled(bool enabled) { forwarding_ = enabled; }
    bool isForwardingEvents() const { return forwarding_; }
    // Keeps the window above others (a window manager's stacking hint);
    // the window stays frameless.
    void setAlwaysOnTop(bool onTop);
    bool isAlwaysOnTop() const { return alwaysOnTop_; }
    // Sets "_MOTIF_WM_HINTS" to no decorations on the window's X window.
    void removeDecorations();

    // The X window of the video window (made on first use), 0 without a
    // playback area. The renderers draw into it; a display rectangle for it
    // is in its own coordinates, that is the window's less the video
    // window's origin.
    uint64_t getVideoWindowId();
    // Where the video window lies in the window: the video area at the
    // current size. Empty without a playback area.
    virtual QRect getVideoWindowRect() const;
    VideoWindow* getVideoWindow() const { return videoWindow_; }
    // Shows the video window while a movie is paused or playing, hides it
    // while stopped or without a handler, and fits it to the video area.
    void updateVideoWindow();

    std::string getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    std::string getCursor() const { return cursor_; }
    bool isShown() const { return show_; }
    bool isMainWindow() const { return isMain_; }
    bool isFullscreenControl() const { return isFullscreenControl_; }
    bool isCompactWindow() const { return isCompact_; }
    ObjectRegistry* getRegistry() const { return registry_; }

    // The window's own points, null when the skin gave none.
    const Point* getPosition() const { return position_.get(); }
    const Point* getSkinSize() const { return skinSize_.get(); }
    const Point* getSize() const { return size_.get(); }

    int getLayerCount() const { return static_cast<int>(layers_.size()); }
    // The layer at that index in drawing order, or null outside the list.
    Layer* getLayer(int index) const;
    // The first layer of that name, or null.
    Layer* findLayer(const std::string& name) const;
    DrawQueue* getDrawQueue() const { return drawQueue_.get(); }
    PlaybackArea* getPlaybackArea() const { return playbackArea_.get(); }
    ResizePolicy* getResizePolicy() const { return resizePolicy_.get(); }
    Color* getMaskColor() const { return maskColor_.get(); }
    ShapeMask* getShapeMask() const { return shapeMask_.get(); }
    // True until the shape has been cut after the last change of size.
    bool isMaskDirty() const { return maskDirty_; }
    void setMaskDirty(bool dirty) { maskDirty_ = dirty; }

    // Places the window's inside at screen point (x, y), whatever frame the
    // window manager adds.
    bool setPosition(int32_t x, int32_t y);
    // Gives the window a new size (raised to its skin size where smaller)
    // and fresh black pixels, and fits its scroll bars to it. False, with
    // nothing changed, for a size beyond the limits or a window without a
    // skin size.
    bool setWindowSize(int32_t width, int32_t height);
    // The size of the video area: the requested one while the window is held
    // at its skin size, else the window's size less the margins; null
    // without a playback area.
    std::unique_ptr<Point> getVideoSize() const;
    // Sizes the window so that its video area is width x height. A video
    // smaller than the skin allows keeps the window at its skin size, holds
    // the requested size and answers false; false too without a playback
    // area or for a window that would be too large, and nothing changes.
    bool setVideoSize(int32_t width, int32_t height);
    // The window size that setVideoSize would give for that video area
    // (width, height), whether or not the limits allow it.
    std::pair<int64_t, int64_t> windowSizeFor(int32_t width, int32_t height) const;
    // Where a video of that size stands centred in the free area of the
    // window at its skin size.
    Point getVideoPosition(int32_t width, int32_t height) const;
    void setVideoSizeHeld(bool held) { videoSizeHeld_ = held; }
    bool isVideoSizeHeld() const { return videoSizeHeld_; }
    // How far a widget moves in a window stretched beyond its skin size,
    // by its resize zone and area number. A zone without stretch areas moves
    // it by 0 along the edge's axis.
    Point getObjectOffset(const UIObject* widget) const;
    // The top-left corner of the logo bitmap centred in the video area, as
    // the window draws it; the hotspot is relative to it.
    Point getLogoPosition(const Bitmap& logo) const;

    // Draws every layer into the pixel memory and, with a video state, fills
    // the video area: with the colour key while paused or playing under a
    // key, else with the back colour (black without one) and, while
    // stopped, the logo centred in it. Holds the drawing lock. False
    // before the window has pixel memory.
    bool compose(const VideoAreaState* video);
    // The pixel memory, rows top first; read it while holding the drawing
    // lock when another thread may compose.
    const std::vector<uint32_t>& getPixels() const { return pixels_; }
    Mutex& getDrawingLock() { return drawingLock_; }

    // Asks for a paint of the rectangle (all four 0: the whole window).
    // Nothing while the window is hidden.
    void draw(int32_t x, int32_t y, int32_t width, int32_t height);
    // Asks for a paint of the part of the window one widget covers.
    void repaintObject(UIObject* widget);
    // What the video area shows at the next paint: the handler's play state
    // and the view's colour key (stopped and -1 without them).
    VideoAreaState getVideoAreaState() const;
    // The video window has come onto the screen or been uncovered. While
    // paused no picture follows by itself, so the view is asked to send its
    // view information, upon which the picture standing is put again.
    void videoAreaExposed();
    // How many times the shape was cut from the pixels.
    int getShapeCount() const { return shapeCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Places the video window over the rectangle (made on first use).
    void placeVideoWindow(const QRect& rect);
    // Shows or hides the video window after a paint that found it out of
    // step with the play state.
    void followPlayState(const VideoAreaState& video);
    // Where the pointer of a mouse event stands in the window as it is
    // placed now.
    QPoint pointerPosition(const QMouseEvent& event) const;
    // Whether the handler may take input now.
    bool forwards() const { return forwarding_ && handler_ != nullptr; }

private:
    // The shape cut from the pixels (a whole rectangle without mask colour),
    // or nothing when it is up to date. Drawing lock held.
    std::optional<QRegion> takeShapeHeld();
    void applyAlwaysOnTop();
    bool composeHeld(const VideoAreaState* video);
    void fillVideoArea(PixelBuffer& buffer, const VideoAreaState& video);
    PixelBuffer describePixels();
    // The play area's margins, zero without one.
    int64_t marginLeft() const;
    int64_t marginTop() const;
    int64_t marginRight() const;
    int64_t marginBottom() const;
    void finishParse();

    ObjectRegistry* registry_ = nullptr;
    std::unique_ptr<DrawQueue> drawQueue_;
    std::vector<std::unique_ptr<Layer>> layers_;
    std::unique_ptr<PlaybackArea> playbackArea_;
    std::string name_;
    bool show_ = true;
    std::unique_ptr<Point> position_;
    std::unique_ptr<Point> skinSize_;
    std::unique_ptr<Point> size_;
    std::unique_ptr<ResizePolicy> resizePolicy_;
    std::unique_ptr<Color> maskColor_;
    std::unique_ptr<ShapeMask> shapeMask_;
    std::string cursor_;
    std::vector<uint32_t> pixels_;
    bool maskDirty_ = true;
    bool isMain_ = false;
    bool isFullscreenControl_ = false;
    bool isCompact_ = false;
    bool videoSizeHeld_ = false;
    int32_t heldVideoWidth_ = 0;
    int32_t heldVideoHeight_ = 0;
    Mutex drawingLock_;
    UIHandlerInterface* handler_ = nullptr;
    const ViewInfo* viewInfo_ = nullptr;
    bool forwarding_ = true;
    bool alwaysOnTop_ = false;
    VideoWindow* videoWindow_ = nullptr;  // a child widget, owned by the toolkit
    int shapeCount_ = 0;
};

#endif
