#ifndef ZEMB_PLAYERS_SKIN_MODALRUNNER_H
#define ZEMB_PLAYERS_SKIN_MODALRUNNER_H

class QDialog;

// Every modal dialog and message box of the player is run through
// ModalRunner::exec, so that a test can install a runner of its own (one
// that records what the dialog holds and answers at once) in place of the
// modal loop. Without one installed, exec is QDialog::exec. GUI thread only.
class ModalRunner {
public:
    virtual ~ModalRunner() = default;

    // Shows the dialog modally and answers its result code.
    virtual int run(QDialog& dialog) = 0;

    // Runs the dialog through the installed runner, or QDialog::exec.
    static int exec(QDialog& dialog);
    // Installs a runner (not owned; null goes back to QDialog::exec) and
    // answers the one it replaces.
    static ModalRunner* install(ModalRunner* runner);
};

#endif
