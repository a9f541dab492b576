// The player as a program of its own, for the tests that start it or end it
// from outside the process:
//
//   test-player CONFIGURATION-FILE
//   test-player --plain CONFIGURATION-XML MOVIE
//
// The first runs the configuration enciphered in the file (the test
// configuration, servers on the test's loopback server). Once its main
// window is up it turns its log file on (in its working folder) and prints
// "ready" and the folder its skin loads from on one line of standard
// output. A message box is printed as "box CAPTION: TEXT" (its line breaks
// as " | ") on a line of its own and answered with its default button at
// once, so a start that fails ends instead of waiting for a user.
//
// The second enciphers the plain configuration itself (for a script, which
// has no cipher of its own), opens MOVIE once the main window is up, and
// ends the program as a user's exit does once the movie has played and the
// player has stopped at its end: the whole player's end of a movie, as the
// launch tests hear it through a sound server.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"
#include "framework/StateContext.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/ModalDialogSeam.h"
#include "program/LinuxPlayerBuilder.h"
#include "program/PlayerProgram.h"
#include "tools/security/CryptUtility.h"
#include "tools/security/Key.h"
#include "tools/security/KeyUtility.h"

namespace {

class PrintingSeam : public ModalDialogSeam {
public:
    int execDialog(QDialog& dialog) override { return dialog.exec(); }

    QMessageBox::StandardButton execMessageBox(const MessageBoxRequest& request) override {
        const QString text = QString(request.text).replace('\n', " | ");
        std::printf("box %s: %s\n", request.title.toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stdout);
        return request.defaultButton != QMessageBox::NoButton ? request.defaultButton : QMessageBox::Ok;
    }
};

std::string readWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string encipher(const std::string& plain) {
    CryptUtility cipher;
    KeyUtility keys;
    const auto key = keys.makeKey(KeyUtility::defaultKeyText);
    const auto recipient = keys.makePublicKey(*key);
    return cipher.encryptString(*recipient, plain, std::string(), KeyUtility::defaultAlgorithm, 1000);
}

std::string playbackState(PlayerProgram& program) {
    if (program.getBuilder() == nullptr) return std::string();
    auto* context = dynamic_cast<StateContext*>(program.getBuilder()->getRoot()->getGraphNode("playbackContext"));
    return context != nullptr ? context->getStateName() : std::string();
}

// Opens the movie and exits once it has played and the player stands
// stopped; a movie that never plays ends the program after a minute.
void playToTheEnd(PlayerProgram& program, const std::string& movie) {
    program.getView()->openFile(movie);
    auto* watch = new QTimer(qApp);
    auto played = std::make_shared<bool>(false);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(watch, &QTimer::timeout, [&program, watch, played, ticks] {
        const std::string state = playbackState(program);
        if (state == "PlayPlayingState" && !*played) {
            *played = true;
            std::printf("playing\n");
            std::fflush(stdout);
        }
        const bool ended = *played && state == "PlayStoppedState";
        if (ended || (!*played && ++*ticks > 1200)) {
            watch->stop();
            std::printf("%s\n", ended ? "stopped at the end" : "the movie did not play");
            std::fflush(stdout);
            program.getView()->exit();
        }
    });
    watch->start(50);
}

}  // namespace

int main(int argc, char** argv) {
    const bool plain = argc == 4 && std::strcmp(argv[1], "--plain") == 0;
    if (argc != 2 && !plain) {
        std::fprintf(stderr, "usage: test-player CONFIGURATION-FILE | test-player --plain CONFIGURATION-XML MOVIE\n");
        return 2;
    }
    const std::string configuration = plain ? encipher(readWhole(argv[2])) : readWhole(argv[1]);
    const std::string movie = plain ? argv[3] : std::string();
    PrintingSeam seam;
    ModalDialogSeam::install(&seam);
    PlayerProgram program(configuration);
    program.setBeforeEventLoop([&program, &movie] {
        if (EnvironmentInterface* environment = EnvironmentInterface::getInstance()) {
            if (LoggerContextInterface* logger = environment->getLoggerContext()) logger->enableFileLogging();
        }
        std::printf("ready %s\n", program.getView()->getSkinFolder().c_str());
        std::fflush(stdout);
        if (!movie.empty()) QTimer::singleShot(0, qApp, [&program, &movie] { playToTheEnd(program, movie); });
    });
    const int result = program.run();
    ModalDialogSeam::install(nullptr);
    return result;
}
