/*
 * Runs the whole player inside the test process while a script on a second thread drives it.
 * PlayerHarness::run builds the program on the calling thread, and a hook just before the event
 * loop opens the wake-up counter and starts the script. Work for the GUI thread goes through gui
 * into a locked queue; the counter wakes that thread, which runs the work and fulfils a promise
 * the script waits on. eventLoopRunning is what both sides share: once it is false, the script's
 * waits give up. The remaining functions read results back from the settings file, /proc and the
 * skin's labels.
 */
#include "PlayerHarness.h"

#include <dirent.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "FixtureMedia.h"
#include "framework/CallResults.h"
#include "framework/EventSupport.h"
#include "framework/GraphFactory.h"
#include "framework/NameValue.h"
#include "framework/StateContext.h"
#include "players/control/PersistentDataAccess.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/UIWindow.h"
#include "program/LinuxPlayerBuilder.h"
#include "program/PlayerProgram.h"
#include "tools/security/CryptUtility.h"
#include "tools/security/Key.h"
#include "tools/security/KeyUtility.h"

namespace {

// Atomic because the GUI thread sets it and the script thread reads it. It holds from the hook in
// run until the application is about to quit, or until run has its result.
std::atomic<bool> eventLoopRunning{false};

// A file that cannot be opened gives an empty string. processThreads meets this when a thread ends
// between the listing and the read.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The version document the test server answers by default: this build is
// current.
LoopbackHttpServer::Reply currentVersionReply() { return versionReply(ZEMB_PLAYER_VERSION_TEXT); }

// Null without a current program or builder. Callers cast the result dynamically, so a missing
// object and one of another type look the same to them.
GraphNodePattern* graphObject(const std::string& name) {
    PlayerProgram* program = PlayerProgram::current();
    if (program == nullptr || program->getBuilder() == nullptr) return nullptr;
    return program->getBuilder()->getRoot()->getGraphNode(name);
}

}  // namespace

namespace {

// Work handed to the GUI thread: a queue under a lock of our own, which the
// GUI thread empties when an event counter of the kernel's wakes it.
// Nothing crosses threads inside the toolkit, whose locks the thread
// sanitizer cannot see; and with no call waiting the GUI thread sleeps, so
// the player's own wake-ups can be counted on it.
struct GuiCall {
    std::function<void()> work;
    // Fulfilled only after the work has returned, which also makes what the work wrote visible to
    // the waiting thread.
    std::promise<void> done;
};

std::mutex guiCallsLock;
std::deque<std::shared_ptr<GuiCall>> guiCalls;
// It is -1 outside a run; the hook in run opens it, and run closes it after joining the script
// thread.
int guiCallsWaiting = -1;  // the event counter

void runGuiCalls() {
    // One read takes the whole count and resets it to zero, so one wake may stand for several
    // calls: three queued calls give a count of 3, and the loop below runs all three. Reading
    // before emptying the queue matters, since a call added later raises the count again and
    // causes another wake.
    uint64_t count = 0;
    if (::read(guiCallsWaiting, &count, sizeof count) < 0) {
        // Nothing counted yet (a call already run): the queue says.
    }
    for (;;) {
        std::shared_ptr<GuiCall> call;
        {
            // Held only while a call is taken out, so the script thread can reach the queue while
            // the work runs.
            std::lock_guard<std::mutex> guard(guiCallsLock);
            if (guiCalls.empty()) return;
            call = guiCalls.front();
            guiCalls.pop_front();
        }
        call->work();
        call->done.set_value();
    }
}

}  // namespace

LoopbackHttpServer::Reply versionReply(const std::string& version, const std::string& url) {
    CallResults results;
    results.setName("versionReply");
    results.setSuccess("true");
    results.addResult("minVersion", version);
    // With an empty url the document carries no updateURL entry at all.
    if (!url.empty()) results.addResult("updateURL", url);
    GraphFactory writer;
    LoopbackHttpServer::Reply reply;
    reply.body = writer.buildElement(&results);
    return reply;
}

// The environment is prepared before a PlayerProgram is built, and child processes started from
// the test inherit it. The former HOME and working folder are noted first, because both are
// process-wide and the destructor puts them back.
PlayerHarness::PlayerHarness() : server(64, std::chrono::seconds(300)) {
    if (const char* previous = std::getenv("HOME")) previousHome_ = previous;
    previousDirectory_ = std::filesystem::current_path().string();
    ::setenv("HOME", home.path().c_str(), 1);
    soundFile = home.file("sound.pcm");
    ::setenv("ZEMB_AUDIO_DEVICE", ("file:" + soundFile).c_str(), 1);
    ::setenv("ZEMB_SKIN_DIR", (std::string(ZEMB_BINARY_DIR) + "/Skins").c_str(), 1);
    std::filesystem::current_path(home.path());
    server.setDefaultReply(currentVersionReply());

    recorder.onExec = [this](QDialog& dialog) { answer(dialog); };
}

// The user's answer to a form: the sign-up later, no download.
void PlayerHarness::answer(QWidget& form) {
    const std::string name = form.metaObject()->className();
    // Recorded before it is answered, so dialogNames also lists a form that no branch below
    // clicks, such as registrationbox when declineSignUp is false.
    dialogs_.push_back(name);
    if (name == "registrationbox" && declineSignUp) {
        if (auto* later = form.findChild<QPushButton*>("signUpLaterButton")) later->click();
    } else if (name == "version") {
        if (auto* no = form.findChild<QPushButton*>("doNotDownloadButton")) no->click();
    }
}

namespace {

// Answers the sign-up and new-version forms when they show (by their show
// event, not a clock: the GUI thread of a player at rest sleeps).
class FormAnswerer : public QObject {
public:
    FormAnswerer(QObject* parent, std::function<void(QWidget&)> answer)
        : QObject(parent), answer_(std::move(answer)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, the filter sees the events of all GUI objects, so most
        // must leave here quickly. The widget check is also what makes the static cast below
        // valid.
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        const std::string name = widget->metaObject()->className();
        if ((name == "registrationbox" || name == "version") && widget->isWindow() &&
            !widget->property("answered").toBool()) {
            // The mark is set before the answer is queued and stays with the widget, so a form
            // hidden and shown again is not answered twice, while a newly made form is.
            widget->setProperty("answered", true);
            // Once its show is over.
            QTimer::singleShot(0, widget, [this, widget] { answer_(*widget); });
        }
        // The filter only watches: false lets the event go on to the widget.
        return false;
    }

private:
    std::function<void(QWidget&)> answer_;
};

}  // namespace

// The sign-up and new-version forms are not modal: the user answers them
// once they show.
void PlayerHarness::answerFormsAsTheyShow() {
    // The application is the filter's parent and deletes it at its own end, so each run installs a
    // new one.
    qApp->installEventFilter(new FormAnswerer(qApp, [this](QWidget& form) { answer(form); }));
}

PlayerHarness::~PlayerHarness() {
    // The overload with an error code keeps a failed change of folder from throwing out of the
    // destructor. This body runs before the member home is destroyed, so the process is out of
    // that folder first.
    std::error_code ignored;
    std::filesystem::current_path(previousDirectory_, ignored);
    if (!previousHome_.empty()) ::setenv("HOME", previousHome_.c_str(), 1);
}

std::string PlayerHarness::configuration() const {
    std::string plain = readWhole(ZEMB_PLAYER_TEST_CONFIGURATION);
    const std::string port = "httpServerPort=\"0\"";
    // The template holds port 0 as a placeholder; with the server on port 40123 the text becomes
    // httpServerPort="40123". A template without the placeholder is enciphered unchanged.
    const std::size_t at = plain.find(port);
    if (at != std::string::npos) {
        plain.replace(at, port.size(), "httpServerPort=\"" + std::to_string(server.port()) + "\"");
    }
    return encipher(plain);
}

std::string PlayerHarness::encipher(const std::string& plain) {
    CryptUtility cipher;
    KeyUtility keys;
    const auto key = keys.makeKey(KeyUtility::defaultKeyText);
    const auto recipient = keys.makePublicKey(*key);
    return cipher.encryptString(*recipient, plain, std::string(), KeyUtility::defaultAlgorithm, 1000);
}

int PlayerHarness::run(const std::function<void()>& script) { return run(configuration(), script); }

int PlayerHarness::run(const std::string& enciphered, const std::function<void()>& script) {
    // Counted before the program exists, so that threads it starts are not part of the baseline.
    threadsBeforeRun_ = playerThreadsLeft().size();
    PlayerProgram program(enciphered);
    std::thread driver;
    program.setBeforeEventLoop([&] {
        mainWindowShown_ = Clock::now();
        eventLoopRunning = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { eventLoopRunning = false; });
        answerFormsAsTheyShow();
        if (whenMainWindowShown) whenMainWindowShown();
        // Opened before the script thread starts, because gui writes to it. It does not block, so
        // a read with nothing counted returns an error instead of stopping the GUI thread.
        guiCallsWaiting = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        auto* calls = new QSocketNotifier(guiCallsWaiting, QSocketNotifier::Read, qApp);
        QObject::connect(calls, &QSocketNotifier::activated, &runGuiCalls);
        driver = std::thread([&] {
            script();
            // A script may have ended the player itself; only a loop still running needs the exit
            // command.
            if (eventLoopRunning && !exitPlayer()) {
                // The exit command did not end the player: end the loop, so
                // the test fails instead of hanging.
                QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(3); }, Qt::QueuedConnection);
            }
        });
    });
    const int result = program.run();
    // Cleared again here for a run that ended without aboutToQuit, as the script's waits would
    // otherwise go on.
    eventLoopRunning = false;
    // Joined before the counter is closed, since the script may still be inside gui. There is no
    // thread to join when the program ended before the hook ran.
    if (driver.joinable()) driver.join();
    {
        std::lock_guard<std::mutex> guard(guiCallsLock);
        // Calls left over refer to variables of a finished script and must not run in the next
        // one.
        guiCalls.clear();
        if (guiCallsWaiting >= 0) ::close(guiCallsWaiting);
        guiCallsWaiting = -1;
    }
    return result;
}


void PlayerHarness::gui(const std::function<void()>& work) {
    // The work is then skipped, so callers give their result variables a starting value, as
    // waitFor does with holds.
    if (!eventLoopRunning) return;
    auto call = std::make_shared<GuiCall>();
    call->work = work;
    std::future<void> finished = call->done.get_future();
    {
        std::lock_guard<std::mutex> guard(guiCallsLock);
        // Queued before the counter is raised, so the wake-up finds the call. The counter takes
        // eight-byte writes, hence the uint64_t.
        guiCalls.push_back(call);
        const uint64_t one = 1;
        if (::write(guiCallsWaiting, &one, sizeof one) < 0) {
            // A counter already full wakes the thread all the same.
        }
    }
    // Bounded: a loop that ended meanwhile never runs the work.
    finished.wait_for(std::chrono::seconds(30));
}

bool PlayerHarness::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    // The limit is checked between polls, so a slow condition can overrun it. The default 20
    // seconds with pauses of 20 ms allow at most about 1000 polls.
    while (Clock::now() < end && eventLoopRunning) {
        bool holds = false;
        gui([&] { holds = condition(); });
        if (holds) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

UIHandler* PlayerHarness::view() const {
    PlayerProgram* program = PlayerProgram::current();
    return program != nullptr ? program->getView() : nullptr;
}

std::string PlayerHarness::playbackState() const {
    auto* context = dynamic_cast<StateContext*>(graphObject("playbackContext"));
    return context != nullptr ? context->getStateName() : std::string();
}

EventSupport* PlayerHarness::source(const std::string& name) const {
    return dynamic_cast<EventSupport*>(graphObject(name));
}

bool PlayerHarness::exitPlayer() {
    // The view is looked up on the GUI thread, and only while the loop runs. The loop ends some
    // time after the command, so the flag is polled for up to 20 seconds.
    gui([this] { view()->exit(); });
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    while (eventLoopRunning && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !eventLoopRunning;
}

bool PlayerHarness::hasSettingsFile() const {
    struct stat status {};
    return ::stat(home.file(".zembPlayer/ZembPlayer.dbf").c_str(), &status) == 0;
}

int PlayerHarness::storedInt(const std::string& name) const {
    // A new access is built for each call and none is kept, as a player, here or in another
    // process, may write the file in between.
    PersistentDataAccess access(home.file(".zembPlayer/ZembPlayer.dbf"));
    IntNameValue value;
    value.setName(name);
    access.read(&value);
    return value.get();
}

std::string PlayerHarness::storedText(const std::string& name) const {
    PersistentDataAccess access(home.file(".zembPlayer/ZembPlayer.dbf"));
    StringNameValue value;
    value.setName(name);
    access.read(&value);
    return value.get();
}

std::vector<std::string> PlayerHarness::dialogNames() const { return dialogs_; }

std::vector<std::string> PlayerHarness::messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : recorder.messageBoxes) texts.push_back(box.text.toStdString());
    return texts;
}

std::string aviWithSound() { return aviMovie("mp3-44k-stereo.avi"); }

std::string mp4WithSound() { return mp4Clip("mp4-44k-faststart.mp4"); }

std::string aviMovie(const std::string& name) { return test_support::fixtureMedia("make-avi.sh", "media", name); }

std::string mp4Clip(const std::string& name) { return test_support::fixtureMedia("make-mp4.sh", "mp4", name); }

std::string playerMovie(const std::string& name) { return test_support::fixtureMedia("make-player-media.sh", "player", name); }

std::vector<std::string> processThreads() {
    std::vector<std::string> names;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return names;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        // The kernel cuts these names to 15 characters and ends them with a newline, which is
        // stripped below.
        std::string name = readWhole(std::string("/proc/self/task/") + entry->d_name + "/comm");
        while (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(name);
    }
    ::closedir(tasks);
    return names;
}

std::vector<std::string> playerThreadsLeft() {
    // Looking for Q from position 0 backwards tests the first character only: "QDBusConnection"
    // goes, while "Thread (pooled)" and an empty name stay.
    std::vector<std::string> names = processThreads();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return name.rfind('Q', 0) == 0; }),
                names.end());
    return names;
}

std::string playerThreadsLeftBeyond(std::size_t before) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> left = playerThreadsLeft();
    while (left.size() > before && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = playerThreadsLeft();
    }
    // Only numbers are compared: with 3 before and 4 left, the message names all 4, including
    // those there from the start.
    if (left.size() <= before) return "";
    std::string message = "threads left:";
    for (const std::string& name : left) message += " " + name;
    return message;
}

void dropOnMainWindow(UIHandler& view, const std::string& path) {
    QWidget* window = view.getVideoWindow();
    // sendEvent delivers before it returns and takes no ownership, so the data and both events can
    // live on the stack. The enter event goes first, as in a real drag.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(200, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(200, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

std::string labelText(UIHandler& view, const std::string& name) {
    UIWindow* window = view.getVideoWindow();
    // The first match in layer order wins. Without a window the loop is never entered and the
    // fallback text is returned.
    for (int l = 0; window != nullptr && l < window->getLayerCount(); ++l) {
        Layer* layer = window->getLayer(l);
        for (int i = 0; i < layer->getLabelCount(); ++i) {
            if (layer->getLabel(i)->getName() == name) return layer->getLabel(i)->getCaption();
        }
    }
    return "(no label " + name + ")";
}
