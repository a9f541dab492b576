#ifndef ZEMB_PLAYERS_SKIN_VIDEOWINDOW_H
#define ZEMB_PLAYERS_SKIN_VIDEOWINDOW_H

#include <QWidget>

class QPaintEngine;

// The native child window a skin window keeps over its video area. The video
// renderers draw into its X window on their own display connection, so the
// toolkit never paints it: it has no paint engine and no background of its
// own, and the X server clears what is exposed to black. Pointer input over
// it goes on to the skin window beneath.
class VideoWindow : public QWidget {
public:
    explicit VideoWindow(QWidget* parent);

    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

#endif
