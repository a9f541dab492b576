#ifndef ZEMB_TESTS_PLAYERUI_DIALOGTESTSUPPORT_H
#define ZEMB_TESTS_PLAYERUI_DIALOGTESTSUPPORT_H

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framework/EventSupport.h"
#include "framework/EventTestSupport.h"
#include "framework/Listener.h"
#include "support/ModalDialogRecorder.h"
#include "support/RunProgram.h"
#include "support/QtTestApplication.h"

// Keeps every event it hears, as (id, payload).
class EventLog : public Listener {
public:
    void propertyChange(Event event) override { events.emplace_back(event.getId(), event.getPayload()); }
    std::vector<std::pair<int32_t, std::string>> events;
};

// The toolkit, a recording logger, the modal recorder and an event source
// (synchronous, as the view's "uiSynchronousEventSupport") whose events land
// in `sent`.
class DialogTest : public ::testing::Test {
protected:
    DialogTest() {
        qtTestApplication();
        source.addListener(&sent);
    }

    using Sent = std::vector<std::pair<int32_t, std::string>>;

    SharedRecordingEnvironment environment;
    ModalDialogRecorder modal;
    EventLog sent;
    EventSupport source;
};

// The texts of a shown form that do not show whole: labels, buttons and
// group box titles that need more room than they have, or that a parent
// cuts off. Only widgets visible at the moment count (one tab page at a
// time). Each entry is "objectName: text".
inline std::vector<std::string> cutTexts(QWidget& form) {
    std::vector<std::string> cut;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&form)) continue;
        QString text;
        bool fits = true;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                     : label->minimumSizeHint().width() <= label->width() &&
                                           label->minimumSizeHint().height() <= label->height();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            fits = button->sizeHint().width() <= button->width() && button->sizeHint().height() <= button->height();
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            text = group->title();
            fits = group->fontMetrics().horizontalAdvance(group->title()) + 16 <= group->width();
        } else {
            continue;
        }
        if (text.isEmpty()) continue;
        // A parent shows only what lies inside it.
        for (QWidget* parent = widget->parentWidget(); fits && parent != nullptr && parent != form.parentWidget();
             parent = parent->parentWidget()) {
            const QRect inParent(widget->mapTo(parent, QPoint(0, 0)), widget->size());
            fits = parent->rect().contains(inParent);
        }
        if (!fits) cut.push_back(widget->objectName().toStdString() + ": " + text.toStdString());
    }
    return cut;
}

// With ZEMB_SCREENSHOT_DIR set, the X server's picture of a shown window is
// written there as NAME.png (with `import`), to look at by eye.
inline void screenshot(const QWidget& window, const std::string& name) {
    const char* folder = std::getenv("ZEMB_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') return;
    QCoreApplication::processEvents();
    test_support::runProgram({"import", "-window", std::to_string(window.winId()), std::string(folder) + "/" + name + ".png"},
                             nullptr);
}

// The player's font: the toolkit's own family at 8 points, as the program
// sets it at start-up; the toolkit's own font comes back with this.
class PlayerFont {
public:
    explicit PlayerFont(int pointSize = 8) : previous_(QApplication::font()) {
        QFont font = previous_;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
    }
    ~PlayerFont() { QApplication::setFont(previous_); }
    PlayerFont(const PlayerFont&) = delete;
    PlayerFont& operator=(const PlayerFont&) = delete;

private:
    QFont previous_;
};

// What the user does: a left click on a button.
inline void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

#endif
