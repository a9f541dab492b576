#ifndef ZEMB_TOOLS_SKINVIEW_SKINVIEWER_H
#define ZEMB_TOOLS_SKINVIEW_SKINVIEWER_H

#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "players/media/ViewInfo.h"
#include "players/skin/UIHandlerInterface.h"

class FullscreenWindow;
class QTimer;
class Skin;
class UIWindow;

// Stands in for the player view over one skin: forwards the windows' input
// to the skin and acts on its answers the way the player does (play state,
// compact and full-screen modes, the full-screen controls, dropped files),
// printing one line on standard output for everything that happens, so
// that scripts can follow it.
class SkinViewer : public QObject, public UIHandlerInterface {
    Q_OBJECT

public:
    explicit SkinViewer(std::unique_ptr<Skin> skin);
    ~SkinViewer() override;

    Skin& skin() const { return *skin_; }
    // The window that shows the video in normal mode, the compact and the
    // full-screen controls windows (null when the skin has none).
    UIWindow* videoWindow() const { return videoWindow_; }
    UIWindow* compactWindow() const { return compactWindow_; }
    UIWindow* controlsWindow() const { return controlsWindow_; }
    FullscreenWindow* fullscreenWindow() const { return fullscreen_.get(); }
    ViewInfo& viewInfo() { return viewInfo_; }

    // Shows the windows the player shows in normal mode, or only the one
    // named (MAIN, COMPACT, FULLSCREEN or another window name; "all").
    void showWindows(const std::string& only);
    void setPlayState(int32_t state);
    void showFullScreen();
    void leaveFullScreen();
    void toggleCompact();
    // Prints each window, its ids and place, and the place and action of
    // each of its buttons.
    void printWindows() const;
    // Writes what each shown window composed as ROLE.png into the folder,
    // with the cut-away parts transparent.
    bool saveWindows(const std::string& folder) const;
    // True while a layer is still sliding.
    bool isAnimating() const;
    void setIdleInterval(int milliseconds) { idleInterval_ = milliseconds; }

    // The windows' input.
    void mousePressEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) override;
    void mouseReleaseEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) override;
    void mouseMoveEvent(UIWindow* window, int32_t x, int32_t y) override;
    bool keyPressEvent(QKeyEvent* event) override;
    void openRequestedFile(const std::string& path) override;
    void exit() override;
    int32_t getPlayState() const override { return playState_; }
    void sendViewInfoIfActive() override {}

    // MAIN, COMPACT, FULLSCREEN or the window's own name.
    static std::string roleOf(const UIWindow* window);

private:
    void act(UIWindow* window, int32_t code, double value);
    void repaintAll();
    void reportIdle();
    void showNormalWindows();
    void hideSkinWindows();

    std::unique_ptr<Skin> skin_;
    ViewInfo viewInfo_;
    UIWindow* videoWindow_ = nullptr;
    UIWindow* compactWindow_ = nullptr;
    UIWindow* controlsWindow_ = nullptr;
    std::unique_ptr<FullscreenWindow> fullscreen_;
    QTimer* idleWatch_ = nullptr;
    std::optional<bool> lastIdle_;
    int32_t playState_ = 0;
    bool compact_ = false;
    int idleInterval_ = 500;
};

#endif
