// The player as a program of its own, for the tests that start it or end it
// from outside the process: it runs the configuration enciphered in the
// file named by its one argument (the test configuration, servers on the
// test's loopback server). Once its main window is up it turns its log file
// on (in its working folder) and prints "ready" and the folder its skin
// loads from on one line of standard output. A message box
// is printed as "box CAPTION: TEXT" (its line breaks as " | ") on a line of
// its own and answered with its default button at once, so a start that
// fails ends instead of waiting for a user.
#include <QDialog>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/ModalDialogSeam.h"
#include "program/PlayerProgram.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: test-player CONFIGURATION-FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string configuration((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PrintingSeam seam;
    ModalDialogSeam::install(&seam);
    PlayerProgram program(configuration);
    program.setBeforeEventLoop([&program] {
        if (EnvironmentInterface* environment = EnvironmentInterface::getInstance()) {
            if (LoggerContextInterface* logger = environment->getLoggerContext()) logger->enableFileLogging();
        }
        std::printf("ready %s\n", program.getView()->getSkinFolder().c_str());
        std::fflush(stdout);
    });
    const int result = program.run();
    ModalDialogSeam::install(nullptr);
    return result;
}
