#include "program/PlayerProgram.h"

#include <sys/stat.h>

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QMetaObject>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>

#include "framework/Event.h"
#include "framework/EventSupport.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/control/PlayerEventId.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/ModalDialogSeam.h"
#include "players/skin/UnpackFolder.h"
#include "program/LinuxPlayerBuilder.h"
#include "program/QuitSignals.h"
#include "tools/FileUtility.h"
#include "tools/security/CryptUtility.h"
#include "tools/security/Key.h"
#include "tools/security/KeyUtility.h"

const char* const PlayerProgram::errorCaption = "Zemb Player: Error.";
const char* const PlayerProgram::emptyConfiguration =
    "Could not read config string from executable, please reinstall the zemb player.";
const char* const PlayerProgram::skinFailure =
    "The Zemb Player was unable to load the interface skin you selected nor the default interface skin.\n"
    "Please reinstall the Zemb Player.";

namespace {

std::atomic<PlayerProgram*> running{nullptr};

// The toolkit keeps a reference to the argument count: the program's name
// only, so no command-line option reaches the toolkit.
int argumentCount = 1;
char programName[] = "zemb-player";
char* arguments[] = {programName, nullptr};

// Set once the player is to end: the event loops running then have been told
// to end, and none is started after them. An exit that comes during the
// splash screen's pause, or a signal during the wait for the skin, ends only
// that short loop.
std::atomic<bool> ending{false};

// Handed to the view, which calls it when the control has closed playback.
// The view may call it from the thread that delivered the exit, so the loop
// is ended from its own thread.
void endEventLoop() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application,
            [] {
                ending = true;
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace

PlayerProgram::PlayerProgram(std::string encipheredConfiguration)
    : encipheredConfiguration_(std::move(encipheredConfiguration)) {}

PlayerProgram::~PlayerProgram() { tearDown(); }

PlayerProgram* PlayerProgram::current() { return running.load(); }

int PlayerProgram::run() {
    PlayerProgram* none = nullptr;
    if (!running.compare_exchange_strong(none, this)) return 1;
    int result = 0;
    ending = false;
    try {
        createApplication();
        makeUserFolder();
        removeAbandonedSkinFolders();
        if (buildPlayer()) result = startAndRun();
    } catch (const ZembException& e) {
        showError(e.getMessage());
        result = 1;
    } catch (const std::exception& e) {
        showError(e.what());
        result = 1;
    }
    tearDown();
    running.store(nullptr);
    return result;
}

void PlayerProgram::createApplication() {
    // The renderers draw into X windows of the toolkit's, in X pixels.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    application_ = std::make_unique<QApplication>(argumentCount, arguments);
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    quitSignals_ = std::make_unique<QuitSignals>([this](int number) { quitOnSignal(number); });
}

// A signal from outside (a terminal's Ctrl+C, kill, a session ending) ends
// the player as its Exit command does, so the settings are kept and the
// unpacked skin goes. Before the view can exit, the only loops running are
// the wait for the skin and error boxes: the start goes no further.
void PlayerProgram::quitOnSignal(int number) {
    writeProcessLog("PlayerProgram ending on signal " + std::to_string(number));
    if (exitCallbackAdded_) {
        view_->exit();
        return;
    }
    ending = true;
    QCoreApplication::exit(0);
}

// Skins unpacked by players that were killed outright, or crashed, are still
// there; those of players still running stay.
void PlayerProgram::removeAbandonedSkinFolders() {
    const int removed = UnpackFolder::removeAbandoned();
    if (removed > 0) writeProcessLog("PlayerProgram removed " + std::to_string(removed) + " abandoned skin folders");
}

// The folder holds the settings and unpacked skins: private to the user. An
// existing path of any kind is left alone; its users meet what it is.
void PlayerProgram::makeUserFolder() {
    const std::string folder = FileUtility::getHomeDirectory();
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) ::mkdir(folder.c_str(), 0700);
}

bool PlayerProgram::buildPlayer() {
    try {
        builder_ = std::make_unique<LinuxPlayerBuilder>(decipherConfiguration());
        view_ = builder_->getView();
        startupEvents_ = builder_->getEventSupport();
        if (startupEvents_ == nullptr) {
            throw ZembException("The configuration has no start-up event source \"initializationEventSupport\".");
        }
        return true;
    } catch (const ZembException& e) {
        showError(e.getMessage());
    } catch (const std::exception& e) {
        showError(e.what());
    }
    builder_.reset();
    view_ = nullptr;
    startupEvents_ = nullptr;
    return false;
}

std::string PlayerProgram::decipherConfiguration() const {
    if (encipheredConfiguration_.empty()) throw ZembException(emptyConfiguration);
    CryptUtility cipher;
    KeyUtility keys;
    const std::unique_ptr<rpk::Key> key = keys.makeKey(KeyUtility::defaultKeyText);
    return cipher.decryptText(encipheredConfiguration_, *key, KeyUtility::defaultAlgorithm);
}

int PlayerProgram::startAndRun() {
    view_->init(application_.get(), 0);
    startupEvents_->fireEvent(Event(VIEW_TO_CONTROL_INITIALIZATION, ""));
    if (view_->loadSkin() != 1) {
        const std::string& reason = view_->getNoSkinReason();
        showError(reason.empty() ? skinFailure : reason);
        return 0;
    }
    if (ending) return 0;
    view_->addExitCallback(endEventLoop);
    exitCallbackAdded_ = true;
    if (view_->startMainWindow() != 1) {
        showError(skinFailure);
        return 0;
    }
    QApplication::setStyle("Windows");
    if (beforeEventLoop_) beforeEventLoop_();
    if (!ending) QApplication::exec();
    return 0;
}

void PlayerProgram::showError(const std::string& message) const {
    if (application_ == nullptr) return;
    showCritical(nullptr, QString::fromLatin1(errorCaption), QString::fromStdString(message));
}

// The graph before the application: its objects stop their threads and
// close their windows while the toolkit still exists.
void PlayerProgram::tearDown() {
    builder_.reset();
    view_ = nullptr;
    startupEvents_ = nullptr;
    exitCallbackAdded_ = false;
    quitSignals_.reset();
    application_.reset();
}
