// skin-view SKIN [options]: shows the windows of a skin (a skin folder or a
// ZIP archive of one) without the player, for skin authors and for checks.
// The skin is loaded and validated as the player does it; errors go to
// standard error. An archive is unpacked into a private folder, named on
// standard output, which goes at the end, also when a signal (INT, TERM,
// HUP) ends the viewer. The windows take the pointer as in the player: buttons,
// bars, dragging, resizing, the compact and full-screen modes (Escape leaves
// full screen, Space plays and pauses, Q quits). Every answer of the skin is
// printed as one line on standard output.
//
//   --window NAME     show only that window (MAIN, COMPACT, FULLSCREEN, a
//                     window's name, or "all") instead of the normal ones
//   --size WxH        stretch the video window to that size
//   --video WxH       size the video window around a video of that size
//   --movie WxH       the movie size full screen fits (default 640x360)
//   --state N         play state: 0 stopped, 1 paused, 2 playing
//   --script TEXT     runs a button script on the video window (for
//                     example "layers.drawer.slideVertical(36)")
//   --fullscreen      start in full screen
//   --idle-ms N       time of one full-screen idle step (default 500)
//   --save FOLDER     once nothing moves any more, write what each shown
//                     window composed as ROLE.png (cut-away parts clear)
//   --quit            quit after --save (or at once)
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "SkinViewer.h"
#include "players/skin/ActionInterpreter.h"
#include "players/skin/FullscreenWindow.h"
#include "players/skin/ModalDialogSeam.h"
#include "players/skin/PlayerOptionsInterface.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinLoader.h"
#include "players/skin/UIWindow.h"
#include "players/skin/ZipArchive.h"
#include "program/QuitSignals.h"

namespace {

// Skin errors go to standard error instead of a dialog.
class PrintingSeam : public ModalDialogSeam {
public:
    int execDialog(QDialog& dialog) override {
        if (const QListWidget* list = dialog.findChild<QListWidget*>()) {
            for (int i = 0; i < list->count(); ++i) std::fprintf(stderr, "%s\n", list->item(i)->text().toUtf8().constData());
        }
        return QDialog::Accepted;
    }
    QMessageBox::StandardButton execMessageBox(const MessageBoxRequest& request) override {
        std::fprintf(stderr, "%s\n", request.text.toUtf8().constData());
        return QMessageBox::Ok;
    }
};

class Folder : public PlayerOptionsInterface {
public:
    explicit Folder(std::string path) : path_(std::move(path)) {}
    std::string getSkinFileName() const override { return path_; }

private:
    std::string path_;
};

bool isArchive(const std::string& path) {
    if (path.size() < 4) return false;
    const std::string end = path.substr(path.size() - 4);
    return end == ".vsk" || end == ".VSK" || end == ".zip" || end == ".ZIP";
}

bool parseSize(const char* text, int* w, int* h) {
    return text != nullptr && std::sscanf(text, "%dx%d", w, h) == 2;
}

int usage() {
    std::fprintf(stderr,
                 "usage: skin-view SKIN [--window NAME] [--size WxH] [--video WxH] [--movie WxH] [--state N]\n"
                 "                 [--script TEXT] [--fullscreen] [--idle-ms N] [--save FOLDER] [--quit]\n");
    return 2;
}

struct Options {
    std::string skin, window, script, save;
    int width = 0, height = 0, videoWidth = 0, videoHeight = 0, movieWidth = 640, movieHeight = 360;
    int state = 0, idleMs = FullscreenWindow::defaultIdleInterval;
    bool fullscreen = false, quit = false;
};

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        auto takes = [&](std::string& into) {
            if (next == nullptr) return false;
            into = next;
            ++i;
            return true;
        };
        bool ok = true;
        if (arg == "--window") {
            ok = takes(o.window);
        } else if (arg == "--script") {
            ok = takes(o.script);
        } else if (arg == "--save") {
            ok = takes(o.save);
        } else if (arg == "--size") {
            ok = parseSize(next, &o.width, &o.height) && ++i;
        } else if (arg == "--video") {
            ok = parseSize(next, &o.videoWidth, &o.videoHeight) && ++i;
        } else if (arg == "--movie") {
            ok = parseSize(next, &o.movieWidth, &o.movieHeight) && ++i;
        } else if (arg == "--state") {
            ok = next != nullptr && (o.state = std::atoi(next), ++i);
        } else if (arg == "--idle-ms") {
            ok = next != nullptr && (o.idleMs = std::atoi(next), ++i);
        } else if (arg == "--fullscreen") {
            o.fullscreen = true;
        } else if (arg == "--quit") {
            o.quit = true;
        } else if (o.skin.empty() && arg.rfind("--", 0) != 0) {
            o.skin = arg;
        } else {
            ok = false;
        }
        if (!ok) return false;
    }
    return !o.skin.empty();
}

// Once no layer slides any more: saves the windows and quits when asked.
void finishWhenStill(SkinViewer& viewer, const Options& o) {
    if (viewer.isAnimating()) {
        QTimer::singleShot(50, [&viewer, &o] { finishWhenStill(viewer, o); });
        return;
    }
    // The slide's last paint is queued behind this moment.
    QTimer::singleShot(0, [&viewer, &o] {
        if (!o.save.empty() && !viewer.saveWindows(o.save)) QApplication::exit(1);
        if (o.quit) QApplication::exit(0);
    });
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) return usage();
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    PrintingSeam seam;
    ModalDialogSeam::install(&seam);
    // A signal ends the event loop, so an unpacked skin goes as at a normal end.
    QuitSignals quitSignals([](int number) { QApplication::exit(128 + number); });

    std::string folder = o.skin;
    bool unpacked = false;
    if (isArchive(o.skin)) {
        ZipArchive archive;
        if (archive.open(o.skin) != 0 || archive.unpackToPrivateFolder(folder) != 0) {
            std::fprintf(stderr, "skin-view: %s: %s\n", o.skin.c_str(), archive.getError().c_str());
            return 1;
        }
        unpacked = true;
        for (const std::string& skipped : archive.getSkippedMembers()) {
            std::fprintf(stderr, "skin-view: %s: left out: %s\n", o.skin.c_str(), skipped.c_str());
        }
        std::printf("folder %s\n", folder.c_str());
        std::fflush(stdout);
    }
    int result = 1;
    {
        SkinLoader loader;
        std::unique_ptr<Skin> skin = loader.load(Folder(folder));
        if (skin == nullptr || !skin->validate()) {
            std::fprintf(stderr, "skin-view: %s does not load\n", o.skin.c_str());
        } else {
            skin->computeResizeZones();
            SkinViewer viewer(std::move(skin));
            viewer.setIdleInterval(o.idleMs);
            viewer.viewInfo().setVideoWidth(o.movieWidth);
            viewer.viewInfo().setVideoHeight(o.movieHeight);
            if (UIWindow* video = viewer.videoWindow()) {
                if (o.width > 0) video->setWindowSize(o.width, o.height);
                if (o.videoWidth > 0) video->setVideoSize(o.videoWidth, o.videoHeight);
                if (!o.script.empty()) ActionInterpreter().run(video, viewer.skin().getObjectRegistry(), o.script);
            }
            viewer.showWindows(o.window);
            if (o.state != 0) viewer.setPlayState(o.state);
            if (o.fullscreen) viewer.showFullScreen();
            viewer.printWindows();
            if (!o.save.empty() || o.quit) finishWhenStill(viewer, o);
            result = application.exec();
        }
    }
    ModalDialogSeam::install(nullptr);
    if (unpacked) ZipArchive::removePrivateFolder(folder);
    return result;
}
