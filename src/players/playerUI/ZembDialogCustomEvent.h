#ifndef ZEMB_PLAYERS_PLAYERUI_ZEMBDIALOGCUSTOMEVENT_H
#define ZEMB_PLAYERS_PLAYERUI_ZEMBDIALOGCUSTOMEVENT_H

#include <QEvent>

#include <cstdint>
#include <string>

class QWidget;

// The kinds of work the view hands to the GUI thread. 1237 is not used.
namespace ZembDialogEventType {
enum : int {
    MESSAGE_BOX = 1234,
    REGISTRATION_FORM = 1235,
    NEW_VERSION_FORM = 1236,
    UNUSED = 1237,
    OPEN_FILE = 1238,
    OPTIONS_DIALOG = 1239,
    REPAINT_OBJECT = 1240,
};
}

// Work for the GUI thread, posted to the view's own widget from whatever
// thread delivers a control-to-view event; the toolkit owns and deletes it
// after delivery. parent is the dialog's parent, or for REPAINT_OBJECT the
// skin window that holds the widget carried in value.
class ZembDialogCustomEvent : public QEvent {
public:
    explicit ZembDialogCustomEvent(int type);
    ZembDialogCustomEvent(QWidget* parent, const std::string& text, const std::string& caption, intptr_t value,
                          int type);

    QWidget* getParent() const { return parent_; }
    void setParent(QWidget* parent) { parent_ = parent; }
    std::string getText() const { return text_; }
    void setText(const std::string& text) { text_ = text; }
    std::string getCaption() const { return caption_; }
    void setCaption(const std::string& caption) { caption_ = caption; }
    intptr_t getValue() const { return value_; }
    void setValue(intptr_t value) { value_ = value; }

private:
    QWidget* parent_ = nullptr;
    std::string text_;
    std::string caption_;
    intptr_t value_ = 0;
};

#endif
