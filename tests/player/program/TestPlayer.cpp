// The player as a program of its own, for the tests that start it or end it
// from outside the process:
//
//   test-player CONFIGURATION-FILE
//   test-player --plain CONFIGURATION-XML MOVIE [--commands]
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
// launch tests hear it through a sound server. With --commands it plays on
// as standard input says instead, one command a line as the player's
// controls send them ("play", "pause", "stop"; "quit" or the end of the
// input ends it), and prints "COMMAND at" once the player stands in the
// state the command leads to ("playing" once the movie first plays). It
// looks for that state every 20 ms until it comes and not at all after, and
// it answers the sign-up form (later) and the new-version form (no) as
// they show, as a user who only watches does, so a paused or stopped
// player is left at rest (the form's caret blinks).
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSocketNotifier>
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

// Answers the sign-up form (later) and the new-version form (no) once each
// has shown.
class FormAnswerer : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* form = static_cast<QWidget*>(watched);
        const std::string name = form->metaObject()->className();
        const char* button = name == "registrationbox" ? "signUpLaterButton"
                             : name == "version"       ? "doNotDownloadButton"
                                                       : nullptr;
        if (button != nullptr && form->isWindow()) {
            QTimer::singleShot(0, form, [form, button] {
                if (auto* answer = form->findChild<QPushButton*>(button)) answer->click();
            });
        }
        return false;
    }
};

// Drives the player from standard input (see the top of this file).
class CommandInput {
public:
    CommandInput(PlayerProgram& program, const std::string& movie)
        : program_(program), input_(STDIN_FILENO, QSocketNotifier::Read) {
        qApp->installEventFilter(&answerer_);
        QObject::connect(&input_, &QSocketNotifier::activated, [this] { readInput(); });
        QObject::connect(&watch_, &QTimer::timeout, [this] { look(); });
        awaitState("PlayPlayingState", "playing");
        program_.getView()->openFile(movie);
    }

private:
    void readInput() {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input_.setEnabled(false);
            program_.getView()->exit();
            return;
        }
        pending_.append(buffer, static_cast<size_t>(got));
        for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            follow(line);
        }
    }
    void follow(const std::string& command) {
        UIHandler* view = program_.getView();
        if (command == "play") {
            view->play();
            awaitState("PlayPlayingState", "play at");
        } else if (command == "pause") {
            view->pause();
            awaitState("PlayPausedState", "pause at");
        } else if (command == "stop") {
            view->stop();
            awaitState("PlayStoppedState", "stop at");
        } else if (command == "quit") {
            view->exit();
        } else if (!command.empty()) {
            std::fprintf(stderr, "test-player: unknown command \"%s\"\n", command.c_str());
        }
    }
    void awaitState(const std::string& state, const std::string& said) {
        awaited_ = state;
        said_ = said;
        watch_.start(20);
    }
    void look() {
        if (playbackState(program_) != awaited_) return;
        watch_.stop();
        std::printf("%s\n", said_.c_str());
        std::fflush(stdout);
    }

    PlayerProgram& program_;
    FormAnswerer answerer_;
    QSocketNotifier input_;
    QTimer watch_;
    std::string pending_;
    std::string awaited_;
    std::string said_;
};

}  // namespace

int main(int argc, char** argv) {
    const bool commands = argc == 5 && std::strcmp(argv[4], "--commands") == 0;
    const bool plain = (argc == 4 || commands) && std::strcmp(argv[1], "--plain") == 0;
    if (argc != 2 && !plain) {
        std::fprintf(stderr, "usage: test-player CONFIGURATION-FILE\n"
                             "       test-player --plain CONFIGURATION-XML MOVIE [--commands]\n");
        return 2;
    }
    const std::string configuration = plain ? encipher(readWhole(argv[2])) : readWhole(argv[1]);
    const std::string movie = plain ? argv[3] : std::string();
    PrintingSeam seam;
    ModalDialogSeam::install(&seam);
    PlayerProgram program(configuration);
    std::unique_ptr<CommandInput> input;
    program.setBeforeEventLoop([&program, &movie, commands, &input] {
        if (EnvironmentInterface* environment = EnvironmentInterface::getInstance()) {
            if (LoggerContextInterface* logger = environment->getLoggerContext()) logger->enableFileLogging();
        }
        std::printf("ready %s\n", program.getView()->getSkinFolder().c_str());
        std::fflush(stdout);
        if (commands) {
            input = std::make_unique<CommandInput>(program, movie);
            // Gone with the event loop, before the view it drives.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&input] { input.reset(); });
        } else if (!movie.empty()) {
            QTimer::singleShot(0, qApp, [&program, &movie] { playToTheEnd(program, movie); });
        }
    });
    const int result = program.run();
    input.reset();
    ModalDialogSeam::install(nullptr);
    return result;
}
