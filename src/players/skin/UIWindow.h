#ifndef ZEMB_PLAYERS_SKIN_UIWINDOW_H
#define ZEMB_PLAYERS_SKIN_UIWINDOW_H

#include <QWidget>
#include <string>

// One top-level window of a skin ("MAIN", "COMPACT", "FULLSCREEN" or
// another name the skin gives), frameless, kept in the skin's registry.
class UIWindow : public QWidget {
public:
    // A top-level widget with the given flags and no window-manager frame.
    UIWindow(QWidget* parent, const char* name, Qt::WindowFlags flags);
    ~UIWindow() override;

    std::string getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

private:
    std::string name_;
};

#endif
