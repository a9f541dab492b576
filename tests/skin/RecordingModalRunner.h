// A modal runner for tests: instead of a modal loop it records what each
// dialog shows (class, object name, title and, for the skin error dialog,
// its lines) and answers a chosen result at once. Installed for its life.
#ifndef ZEMB_TESTS_SKIN_RECORDINGMODALRUNNER_H
#define ZEMB_TESTS_SKIN_RECORDINGMODALRUNNER_H

#include <QDialog>
#include <QListWidget>

#include <functional>
#include <string>
#include <vector>

#include "players/skin/ModalRunner.h"

namespace skin_test {

class RecordingModalRunner : public ModalRunner {
public:
    struct Shown {
        std::string className;
        std::string objectName;
        std::string title;
        std::vector<std::string> lines;  // of the dialog's first list widget
    };

    explicit RecordingModalRunner(int result = QDialog::Accepted) : result_(result) {
        previous_ = ModalRunner::install(this);
    }
    ~RecordingModalRunner() override { ModalRunner::install(previous_); }
    RecordingModalRunner(const RecordingModalRunner&) = delete;
    RecordingModalRunner& operator=(const RecordingModalRunner&) = delete;

    // Called with each dialog before it is answered, to look or to click.
    void onShow(std::function<void(QDialog&)> look) { look_ = std::move(look); }

    int run(QDialog& dialog) override {
        Shown shown;
        shown.className = dialog.metaObject()->className();
        shown.objectName = dialog.objectName().toStdString();
        shown.title = dialog.windowTitle().toStdString();
        if (const QListWidget* list = dialog.findChild<QListWidget*>()) {
            for (int i = 0; i < list->count(); ++i) shown.lines.push_back(list->item(i)->text().toStdString());
        }
        shown_.push_back(shown);
        if (look_) look_(dialog);
        return dialog.result() != 0 ? dialog.result() : result_;
    }

    const std::vector<Shown>& shown() const { return shown_; }

private:
    int result_;
    ModalRunner* previous_ = nullptr;
    std::function<void(QDialog&)> look_;
    std::vector<Shown> shown_;
};

}  // namespace skin_test

#endif
