#ifndef ZEMB_PLAYERS_SKIN_UIHANDLERINTERFACE_H
#define ZEMB_PLAYERS_SKIN_UIHANDLERINTERFACE_H

#include <cstdint>
#include <string>

class QKeyEvent;
class UIWindow;

// What a skin window needs of the player view: the input it forwards (in
// window coordinates; buttons 0 left, 1 right), the play state that decides
// how the video area is painted, and the request to show the paused picture
// again after a paint. The view implements it; skin windows hold it
// without owning it. Everything is called on the GUI thread.
class UIHandlerInterface {
public:
    virtual ~UIHandlerInterface() = default;

    virtual void mousePressEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) = 0;
    virtual void mouseReleaseEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) = 0;
    virtual void mouseMoveEvent(UIWindow* window, int32_t x, int32_t y) = 0;
    // True when the view used the key.
    virtual bool keyPressEvent(QKeyEvent* event) = 0;
    // A file dropped on a window, as a local file name.
    virtual void openRequestedFile(const std::string& path) = 0;
    // A window was asked to close: the player ends.
    virtual void exit() = 0;

    // 0 stopped, 1 paused, 2 playing.
    virtual int32_t getPlayState() const = 0;
    // Sends the view information again while a movie is open, so that the
    // renderer redraws a paused picture.
    virtual void sendViewInfoIfActive() = 0;
};

#endif
