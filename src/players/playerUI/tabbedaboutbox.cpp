/*
 * Fills in the behaviour of the about form. The constructor routes the logo panel's events through
 * the dialog's filter, and the first paint that gets a logo keeps it in logo_ for every later one.
 * Switching to "generalTab" only schedules repaints; the drawing waits for the panel's own paint
 * event.
 */
#include "players/playerUI/tabbedaboutbox.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include "players/playerUI/LogoProvider.h"

namespace {

const QRect notAvailableArea(0, 0, 419, 190);
const QPoint notAvailableBaseline(150, 120);

}  // namespace

tabbedaboutbox::tabbedaboutbox(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : tabbedaboutboxBase(parent, name, modal, flags) {
    aboutPanel->installEventFilter(this);
    // currentChanged reports -1 once no page is left; widget() then gives null, which
    // slotTabChanged accepts.
    connect(TabWidget5, &QTabWidget::currentChanged, this,
            [this](int index) { slotTabChanged(TabWidget5->widget(index)); });
    connect(okButton, &QPushButton::clicked, this, &tabbedaboutbox::slotOkButton);
}

void tabbedaboutbox::slotTabChanged(QWidget* page) {
    if (page != nullptr && page->objectName() == "generalTab") {
        update();
        aboutPanel->update();
    }
}

void tabbedaboutbox::slotOkButton() { close(); }

bool tabbedaboutbox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == aboutPanel && event->type() == QEvent::Paint) {
        paintAboutPanel();
        // True ends the event here, so the QFrame does not draw its own frame as well.
        return true;
    }
    return tabbedaboutboxBase::eventFilter(watched, event);
}

void tabbedaboutbox::paintAboutPanel() {
    QPainter painter(aboutPanel);
    // Asked again on every paint until it has a logo.
    if (logo_.isNull()) logo_ = findLogoImage(resourceHandle_, aboutLogoPictureNumber);
    if (!logo_.isNull()) {
        painter.drawPixmap(0, 0, logo_);
        return;
    }
    // Colours the text only: fillRect works from its brush.
    painter.setPen(QPen(Qt::white, 0, Qt::SolidLine));
    painter.fillRect(notAvailableArea, QBrush(Qt::black, Qt::SolidPattern));
    painter.drawText(notAvailableBaseline, "Not Available");
}
