#ifndef ZEMB_PLAYERS_PLAYERUI_TABBEDABOUTBOX_H
#define ZEMB_PLAYERS_PLAYERUI_TABBEDABOUTBOX_H

#include <QPixmap>

#include <cstdint>

#include "players/playerUI/tabbedaboutboxBase.h"

// The about box of the menu: the logo (or a black "Not Available" panel
// while the logo provider has none) on "General", the shortcuts on
// "Shortcuts". OK closes it. It reports nothing.
class tabbedaboutbox : public tabbedaboutboxBase {
    Q_OBJECT

public:
    explicit tabbedaboutbox(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                            Qt::WindowFlags flags = {});

    // The view's resource handle, passed on to the logo provider.
    void setResourceHandle(int32_t handle) { resourceHandle_ = handle; }

public slots:
    void slotTabChanged(QWidget* page);
    void slotOkButton();

protected:
    // Paints the logo panel in the panel's own paint events: the toolkit
    // paints a widget only there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintAboutPanel();

    QPixmap logo_;
    int32_t resourceHandle_ = 0;
};

#endif
