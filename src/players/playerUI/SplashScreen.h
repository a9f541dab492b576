#ifndef ZEMB_PLAYERS_PLAYERUI_SPLASHSCREEN_H
#define ZEMB_PLAYERS_PLAYERUI_SPLASHSCREEN_H

#include <QPixmap>
#include <QWidget>

#include <cstdint>

// The borderless picture window shown while the main window starts. The
// player ships no picture, so by default it neither moves nor shows: the
// start only pauses for `displayMilliseconds`.
class SplashScreen : public QWidget {
    Q_OBJECT

public:
    // How long the view keeps it up, in milliseconds.
    static constexpr int displayMilliseconds = 1000;

    explicit SplashScreen(int32_t resourceHandle);
    ~SplashScreen() override;

    // A picture to show; a null pixmap takes it away again.
    void setPicture(const QPixmap& picture);
    bool hasPicture() const { return hasPicture_; }

    // With a picture: centred on the screen, shaped to the picture and shown.
    void showCentered();
    // With a picture: hidden.
    void hideSplash();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool hasPicture_ = false;
    QPixmap picture_;
    int32_t pictureWidth_ = 0;
    int32_t pictureHeight_ = 0;
};

#endif
