// zemb-play: plays a movie through the playback facade the way the player
// model drives it, with the media part of the object graph built from the
// player's configuration fragment, and prints what happened:
//
//   zemb-play [--no-video | --no-put] [--pictures FILE] [--keep-late] [--slow MS] [--seek PCT]
//             [--then-seek PCT] [--ff SECONDS] [--rew SECONDS] [--commands] [--graph FILE] MOVIE
//
// --no-video decodes the pictures into memory (YV12) and shows nothing;
// --pictures (with --no-video) writes every picture shown there as raw I420,
// and the time of each, in milliseconds, one a line, to FILE.times;
// --keep-late shows every picture however late it comes, where the play
// thread would drop it (on a loaded machine): the tests count the pictures
// shown against the movie's, with none excused by the tool's word;
// --no-put decodes them as the X image renderer on a 24-bit screen would
// (RGB32), also into memory, to weigh what putting them on the window costs.
// --slow (with --no-video or --no-put) has every decode take MS milliseconds
// more, as on a machine too slow for the movie: pictures come late and are
// dropped.
// --seek starts at that share of the movie; --then-seek seeks to that share
// once ten pictures have been shown, as a click on the progress bar does
// (the way back across a join, say); --ff and --rew play normally for
// that many seconds, then fast forward to the last key frame or rewind to
// the first. --commands plays on while it takes the user's commands from
// standard input, one a line, as the player's controls send them: "play",
// "pause", "stop", "seek PCT", "ff", "rew", "volume PCT"; "quit" or the end of the input
// stops.
// The exit status is 0 when the movie played to its end (with --commands:
// until it was told to stop) without a failure.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

#include "NullVideoRender.h"
#include "PlayStatistics.h"
#include "framework/EnvironmentInterface.h"
#include "framework/EventSupport.h"
#include "framework/GnpReference.h"
#include "framework/GraphFactory.h"
#include "framework/Listener.h"
#include "framework/LoggerContextInterface.h"
#include "framework/ZembException.h"
#include "players/control/LinuxPlayerFactory.h"
#include "players/control/PlayerModelFactory.h"
#include "players/media/AudioRenderContext.h"
#include "players/media/MediaModelContextInterface.h"
#include "players/media/MediaModelInterface.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/PlaybackFacade.h"
#include "players/media/VideoRenderContext.h"
#include "players/media/ViewInfo.h"
#include "players/media/linux/LinuxAudioRenderOSSStrategy.h"
#include "tools/FileUtility.h"
#include "tools/TimeUtility.h"

namespace {

constexpr int32_t viewToControlStop = 1000010;
constexpr int32_t modelToControlException = 1000108;

struct Options {
    std::string movie;
    std::string graph = ZEMB_MEDIA_GRAPH;
    bool video = true;
    bool rgb32 = false;
    double seekPercent = -1.0;
    double thenSeekPercent = -1.0;
    double trickAfter = -1.0;
    int32_t trickDirection = 0;
    bool commands = false;
    std::string pictures;
    bool keepLate = false;
    int32_t slowDecode = 0;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: zemb-play [--no-video | --no-put] [--pictures FILE] [--keep-late] [--slow MS] [--seek PCT]\n"
                 "                 [--then-seek PCT] [--ff SECONDS] [--rew SECONDS] [--commands] [--graph FILE] MOVIE\n");
    std::exit(2);
}

double number(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0.0)) usage();
    return value;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool hasValue = i + 1 < argc;
        if (word == "--no-video" || word == "--no-put") {
            options.video = false;
            options.rgb32 = word == "--no-put";
        } else if (word == "--seek" && hasValue) {
            options.seekPercent = number(argv[++i]);
        } else if (word == "--then-seek" && hasValue) {
            options.thenSeekPercent = number(argv[++i]);
        } else if ((word == "--ff" || word == "--rew") && hasValue) {
            options.trickAfter = number(argv[++i]);
            options.trickDirection = word == "--ff" ? PlaybackFacade::fastForward : PlaybackFacade::rewind;
        } else if (word == "--pictures" && hasValue) {
            options.pictures = argv[++i];
        } else if (word == "--keep-late") {
            options.keepLate = true;
        } else if (word == "--slow" && hasValue) {
            options.slowDecode = static_cast<int32_t>(std::min(number(argv[++i]), 10000.0));
        } else if (word == "--commands") {
            options.commands = true;
        } else if (word == "--graph" && hasValue) {
            options.graph = argv[++i];
        } else if (!word.empty() && word[0] != '-' && options.movie.empty()) {
            options.movie = word;
        } else {
            usage();
        }
    }
    // Pictures are written from the renderer without a window, in YV12.
    if (options.movie.empty() || (!options.pictures.empty() && (options.video || options.rgb32))) usage();
    if (options.slowDecode > 0 && options.video) usage();
    return options;
}

// The process log on standard error.
class ErrorLog : public EnvironmentInterface, public LoggerContextInterface {
public:
    ErrorLog() { setInstance(this); }
    ~ErrorLog() override { setInstance(nullptr); }
    LoggerContextInterface* getLoggerContext() override { return this; }
    void enableFileLogging() override {}
    void clearLog() override {}
    void reopenLog() override {}
    void logError(const std::string& error, const std::string&, int) override { log(error); }
    void log(const std::string& message) override {
        std::lock_guard<std::mutex> guard(lock_);
        std::fprintf(stderr, "log: %s\n", message.c_str());
    }
    void setApplicationName(const std::string&) override {}

private:
    std::mutex lock_;
};

// What the play thread reports to the control: the end of the movie or a
// failure (the first one is kept).
class ControlListener : public Listener {
public:
    void propertyChange(Event event) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (event.getId() == modelToControlException && failure_.empty()) failure_ = messageOf(event.getPayload());
        if (event.getId() == viewToControlStop || event.getId() == modelToControlException) {
            ended_ = true;
            changed_.notify_all();
            if (onEnd_) onEnd_();
        }
    }
    // Called (on the reporting thread) when the movie ends or fails; set
    // none before what it calls goes.
    void setOnEnd(std::function<void()> onEnd) {
        std::lock_guard<std::mutex> guard(lock_);
        onEnd_ = std::move(onEnd);
    }
    // Waits for the end for at most that long; true when it came.
    bool waitForEnd(double seconds) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return ended_; });
    }
    void rearm() {
        std::lock_guard<std::mutex> guard(lock_);
        ended_ = false;
    }
    std::string failure() {
        std::lock_guard<std::mutex> guard(lock_);
        return failure_;
    }
    void fail(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock_);
        if (failure_.empty()) failure_ = readable(text);
    }

private:
    // The message of an exception's text form (class, id, type, then the
    // message with its blanks written as "^"), as the player's view shows it.
    static std::string messageOf(const std::string& text) {
        std::istringstream in(text);
        ZembException exception;
        in >> exception;
        return in.fail() ? readable(text) : readable(exception.getMessage());
    }
    static std::string readable(std::string text) {
        for (char& c : text) {
            if (c == '^') c = ' ';
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::string failure_;
    std::function<void()> onEnd_;
};

// The positions the view would show.
class ViewListener : public Listener {
public:
    void propertyChange(Event event) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (event.getId() == userMessage) {
            notes_.push_back(event.getPayload());
            return;
        }
        if (event.getId() != currentTime) return;
        ++reports_;
        last_ = event.getPayload();
    }
    // What the player shows the user in a box (the sound left out, the
    // pictures left out, the damage met in the sound).
    std::vector<std::string> notes() {
        std::lock_guard<std::mutex> guard(lock_);
        return notes_;
    }
    std::string summary() {
        std::lock_guard<std::mutex> guard(lock_);
        return std::to_string(reports_) + " reports, last " + (last_.empty() ? "none" : last_);
    }

private:
    static constexpr int32_t userMessage = 1000033;  // CONTROL_TO_VIEW_USER_MESSAGE
    static constexpr int32_t currentTime = 1000046;  // CONTROL_TO_VIEW_CURRENT_TIME
    std::mutex lock_;
    int reports_ = 0;
    std::string last_;
    std::vector<std::string> notes_;
};

// A plain top-level window on a connection of its own.
class PlainWindow {
public:
    bool open(int width, int height) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return false;
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0,
                                      BlackPixel(display_, screen), BlackPixel(display_, screen));
        XStoreName(display_, window_, "zemb-play");
        XMapWindow(display_, window_);
        XSync(display_, False);
        return true;
    }
    void resize(int width, int height) {
        if (display_ == nullptr) return;
        XResizeWindow(display_, window_, width, height);
        XSync(display_, False);
    }
    ~PlainWindow() {
        if (display_ == nullptr) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    int32_t id() const { return static_cast<int32_t>(window_); }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

// Builds the render context of --no-video in place of the fragment's.
class HeadlessRenderReference : public GnpReference {
public:
    HeadlessRenderReference(bool rgb32, std::FILE* pictures, std::FILE* times, int32_t slowDecode)
        : rgb32_(rgb32), pictures_(pictures), times_(times), slowDecode_(slowDecode) {}
    GraphNodePattern* getGraphNodePattern() override {
        auto context = std::make_unique<VideoRenderContext>();
        auto* render = new NullVideoRender(rgb32_, pictures_, times_);
        render->setSlowDecode(slowDecode_);
        context->addGraphNode(render);
        context->addObjectPointer("singleBufferedRGBVideoRender", render);
        return context.release();
    }

private:
    bool rgb32_;
    std::FILE* pictures_;
    std::FILE* times_;
    int32_t slowDecode_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double movieSeconds(PlaybackFacade& facade) {
    MediaModelInterface* model = facade.getMediaModel()->getCurrentModel();
    return model != nullptr ? model->timeSeconds(model->getVideoStream()) : 0.0;
}

// The end of the movie as the player's control takes it: the model's stop
// (back to the start, paused, no picture) at once, then time for a sound
// server's stream to play out what it holds before the movie closes (other
// devices play it out as they close). What of the movie's sound the player
// had not played by its end is lost here as in the player.
void stopAtEnd(PlaybackFacade& facade, double& endPosition) {
    facade.pause();
    endPosition = movieSeconds(facade);
    facade.play();
    facade.seek(0.0);
    facade.setVisible(false);
    auto* context = dynamic_cast<AudioRenderContext*>(facade.getAudioRenderContext());
    auto* render = context != nullptr ? dynamic_cast<LinuxAudioRenderOSSStrategy*>(context->getActive()) : nullptr;
    if (render == nullptr || !render->keepsStreamFed()) return;
    // Held once it has played out the movie's sound.
    for (int round = 0; round < 40 && !render->isStreamHeld(); ++round) TimeUtility::sleep(50);
}

// The lines of standard input, read on a thread of its own so the player
// goes on meanwhile. The end of the input reads as "quit". The reader is
// woken and joined when this object goes, so it never outlives the lines
// it fills, whether the input has ended or not.
class CommandInput {
public:
    CommandInput() {
        if (pipe2(wake_, O_CLOEXEC) != 0) {
            throw ZembException(std::string("zemb-play cannot make a pipe: ") + std::strerror(errno));
        }
        reader_ = std::thread([this] { readLines(); });
    }
    ~CommandInput() {
        const char stop = 0;
        while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        reader_.join();
        close(wake_[0]);
        close(wake_[1]);
    }
    CommandInput(const CommandInput&) = delete;
    CommandInput& operator=(const CommandInput&) = delete;

    // The next line, when one comes within that many milliseconds and no
    // `interrupt` comes first.
    bool next(std::string& line, int milliseconds) {
        std::unique_lock<std::mutex> guard(lock_);
        arrived_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                          [&] { return !lines_.empty() || interrupted_; });
        interrupted_ = false;
        if (lines_.empty()) return false;
        line = lines_.front();
        lines_.pop_front();
        return true;
    }

private:
    void readLines() {
        std::string pending;
        char buffer[4096];
        for (;;) {
            pollfd waiting[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll(waiting, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (waiting[1].revents != 0) return;
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) break;
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                push(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        if (!pending.empty()) push(pending);
        push("quit");
    }
    void push(const std::string& line) {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(line);
        arrived_.notify_all();
    }

public:
    // Cuts the wait of `next` short (the one under way, or else the next).
    void interrupt() {
        std::lock_guard<std::mutex> guard(lock_);
        interrupted_ = true;
        arrived_.notify_all();
    }

private:

    int wake_[2] = {-1, -1};
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::string> lines_;
    bool interrupted_ = false;
    std::thread reader_;
};

// A drag of the progress bar, then playing on from there.
void seekAsTheBar(PlaybackFacade& facade, double percent) {
    facade.pause();
    facade.seek(percent);
    facade.reportPosition();
    facade.play();
    facade.start();
}

// Plays on, doing what the commands say as the player model does for the
// controls, until "quit", the end of the input or the end of the movie.
// True when it was told to stop, false when the movie ended first.
bool followCommands(PlaybackFacade& facade, ControlListener& control, CommandInput& input, ViewInfo& info) {
    for (;;) {
        std::string line;
        // The end of the movie cuts the wait short: nothing wakes a paused
        // player here.
        if (!input.next(line, 60000)) {
            if (control.waitForEnd(0.0)) return false;
            continue;
        }
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command.empty()) continue;
        if (command == "quit") return true;
        if (command == "play") {
            facade.pause();
            facade.play();
            facade.start();
        } else if (command == "pause") {
            // The player's Pause: the picture stops where the sound stops.
            facade.pauseWithTheSound();
            facade.play();
        } else if (command == "stop") {
            // The player's Stop: the sound the device holds dropped, back to
            // the start, paused, no picture.
            facade.pauseDroppingTheSound();
            facade.play();
            facade.seek(0.0);
            facade.setVisible(false);
        } else if (command == "seek") {
            double percent = -1.0;
            words >> percent;
            if (!(percent >= 0.0 && percent <= 100.0)) {
                std::fprintf(stderr, "zemb-play: seek takes a percentage, not \"%s\"\n", line.c_str());
                continue;
            }
            seekAsTheBar(facade, percent);
        } else if (command == "volume") {
            int percent = -1;
            words >> percent;
            if (percent < 0 || percent > 100) {
                std::fprintf(stderr, "zemb-play: volume takes a percentage, not \"%s\"\n", line.c_str());
                continue;
            }
            // The volume bar: the view information, applied again.
            info.setVolume(percent);
            facade.applyViewInfo(&info);
        } else if (command == "ff" || command == "rew") {
            facade.pause();
            facade.trickPlay(command == "ff" ? PlaybackFacade::fastForward : PlaybackFacade::rewind);
            facade.start();
        } else {
            std::fprintf(stderr, "zemb-play: unknown command \"%s\"\n", line.c_str());
            continue;
        }
        std::printf("%s at %.2f s\n", command.c_str(), movieSeconds(facade));
        std::fflush(stdout);
    }
}

// The wait for an end that must come: the movie's length and a margin for
// a slow machine.
double endBound(const ViewInfo& info) { return info.getTotalTime() * 2.0 + 30.0; }

// A click on the progress bar once ten pictures have been shown (the decoder
// has met the stream there), unless the movie ends first.
void seekOnceShown(double percent, PlaybackFacade& facade, ControlListener& control, PlayStatistics& statistics) {
    constexpr int64_t kShownFirst = 10;
    while (statistics.shown() < kShownFirst) {
        if (control.waitForEnd(0.01)) return;
    }
    seekAsTheBar(facade, percent);
    std::printf("seek at %.2f s\n", movieSeconds(facade));
    std::fflush(stdout);
}

// Plays as the options say: from the start or the share asked for, then to
// the end, through trick play or as the commands say. True when playing
// ended as it should (the movie's end, or as it was told).
bool playAsTold(const Options& options, PlaybackFacade& facade, ControlListener& control, ViewInfo& info,
                PlayStatistics& statistics, double& endPosition) {
    if (options.seekPercent >= 0.0) {
        facade.pause();
        facade.seek(options.seekPercent);
        facade.reportPosition();
    }
    facade.pause();
    facade.play();
    facade.start();
    if (options.thenSeekPercent >= 0.0) seekOnceShown(options.thenSeekPercent, facade, control, statistics);
    bool ended = false;
    if (options.commands) {
        ended = true;
        CommandInput input;
        control.setOnEnd([&input] { input.interrupt(); });
        if (control.waitForEnd(0.0)) input.interrupt();  // it ended before it could say so
        const bool told = followCommands(facade, control, input, info);
        control.setOnEnd(nullptr);
        if (!told) stopAtEnd(facade, endPosition);
    } else if (options.trickDirection != 0) {
        ended = control.waitForEnd(options.trickAfter);
        if (!ended) {
            statistics.setMeasuring(false);
            facade.pause();
            facade.trickPlay(options.trickDirection);
            std::printf("trick play from %.2f s\n", movieSeconds(facade));
            facade.start();
            ended = control.waitForEnd(endBound(info));
            // Back to normal play where trick play stood, as a pause does.
            facade.pause();
            facade.play();
        }
    } else {
        ended = control.waitForEnd(endBound(info));
        if (ended) stopAtEnd(facade, endPosition);
    }
    return ended;
}

int play(const Options& options) {
    ErrorLog log;
    const std::string fragment = readFile(options.graph);
    if (fragment.empty()) {
        std::fprintf(stderr, "zemb-play: cannot read the media graph %s\n", options.graph.c_str());
        return 2;
    }
    // Everything the graph reports to or draws into outlives it.
    std::unique_ptr<std::FILE, FileCloser> pictures;
    std::unique_ptr<std::FILE, FileCloser> pictureTimes;
    if (!options.pictures.empty()) {
        pictures.reset(std::fopen(options.pictures.c_str(), "wb"));
        pictureTimes.reset(std::fopen((options.pictures + ".times").c_str(), "w"));
        if (!pictures || !pictureTimes) {
            std::fprintf(stderr, "zemb-play: cannot write %s\n", options.pictures.c_str());
            return 2;
        }
    }
    ControlListener controlListener;
    ViewListener viewListener;
    PlayStatistics statistics;
    PlainWindow window;
    ViewInfo info;
    PlayerModelFactory models;
    LinuxPlayerFactory platform;
    GraphFactory graph;
    graph.addFactory(&models);
    graph.addFactory(&platform);
    // The fragment goes first, so it has closed the movie before the event
    // sources it reports on go.
    std::unique_ptr<GraphNodePattern> root(graph.loadString(
        "<zb:GraphNode name=\"zembPlay\">" + fragment +
        "<zb:EventSupport name=\"controlEventSupport\" synchronousEvents=\"true\"/>"
        "<zb:EventSupport name=\"viewEventSupport\" synchronousEvents=\"true\"/></zb:GraphNode>"));
    auto* facade = root ? dynamic_cast<PlaybackFacade*>(root->findGraphNode("playbackFacade")) : nullptr;
    auto* control = root ? dynamic_cast<EventSupport*>(root->findGraphNode("controlEventSupport")) : nullptr;
    auto* view = root ? dynamic_cast<EventSupport*>(root->findGraphNode("viewEventSupport")) : nullptr;
    if (facade == nullptr || control == nullptr || view == nullptr) {
        std::fprintf(stderr, "zemb-play: the media graph has no playbackFacade\n");
        return 2;
    }
    control->addListener(&controlListener);
    view->addListener(&viewListener);

    if (options.video) {
        if (!window.open(320, 240)) {
            std::fprintf(stderr, "zemb-play: no X display (try --no-video)\n");
            return 2;
        }
        info.setWindowId(window.id());
    } else {
        facade->addObjectPointer("linuxVideoRender",
                                 new HeadlessRenderReference(options.rgb32, pictures.get(), pictureTimes.get(),
                                                             options.slowDecode));
    }

    MediaOpenRequest request;
    request.setFileName(options.movie);
    const int kind = FileUtility::getFileType(options.movie);
    request.setFileType(kind == FileUtility::mp4File ? 2 : 0);

    const auto opening = PlayStatistics::Clock::now();
    statistics.setStart(opening);
    facade->applyViewInfo(&info);
    if (!facade->open(request)) {
        // A file that does not start as a movie is tried as an AVI file all
        // the same (a damaged header may hide one); refused, it is told as
        // what it is.
        const std::string reason =
            kind == FileUtility::otherFile ? FileUtility::whyNotAMovie(options.movie) : facade->getOpenFailure();
        std::printf("opened: no\nfirst failure: %s\n", reason.empty() ? "the movie was refused" : reason.c_str());
        return 1;
    }
    const double openMilliseconds =
        std::chrono::duration<double, std::milli>(PlayStatistics::Clock::now() - opening).count();
    window.resize(info.getDisplayWidth(), info.getDisplayHeight());
    facade->applyViewInfo(&info);
    if (auto* context = dynamic_cast<VideoRenderContext*>(facade->getVideoRenderContext())) {
        context->setObserver(&statistics);
        context->setKeepLatePictures(options.keepLate);
    }
    std::printf("opened: %dx%d, %d s, %s\n", info.getVideoWidth(), info.getVideoHeight(), info.getTotalTime(),
                facade->hasAudio() ? "with sound" : "without sound");
    const size_t notesAtOpen = viewListener.notes().size();
    for (const std::string& note : viewListener.notes()) std::printf("note: %s\n", note.c_str());

    const double cpuBefore = cpuSeconds();
    const auto playing = PlayStatistics::Clock::now();
    bool ended = false;
    double endPosition = -1.0;  // where the movie stood as it ended, before the stop
    try {
        ended = playAsTold(options, *facade, controlListener, info, statistics, endPosition);
    } catch (const std::exception& e) {
        // As in the player: a seek or a switch that fails (a hostile index,
        // a read error) is reported, and playing ends with its reason.
        std::fprintf(stderr, "zemb-play: %s\n", e.what());
        controlListener.fail(e.what());
        ended = true;
    }
    facade->pause();
    const double wall = std::chrono::duration<double>(PlayStatistics::Clock::now() - playing).count();
    const double cpu = cpuSeconds() - cpuBefore;
    if (!ended) controlListener.fail("the movie did not come to its end");
    const double position = endPosition >= 0.0 ? endPosition : movieSeconds(*facade);
    facade->close();

    const std::string failure = controlListener.failure();
    std::printf("frames shown: %lld\n", static_cast<long long>(statistics.shown()));
    std::printf("frames skipped: %lld\n", static_cast<long long>(statistics.skipped()));
    std::printf("worst drift: %.1f ms\n", statistics.worstDrift());
    std::printf("seconds played: %.2f (movie position %.2f s)\n", wall, position);
    std::printf("open to first picture: %.1f ms (the open itself %.1f ms)\n", statistics.firstPicture(),
                openMilliseconds);
    std::printf("cpu: %.1f %% of one core\n", wall > 0.0 ? 100.0 * cpu / wall : 0.0);
    std::printf("positions: %s\n", viewListener.summary().c_str());
    std::printf("first failure: %s\n", failure.empty() ? "none" : failure.c_str());
    // What the player told while the movie played (damage met in its
    // sound), after the open's notes.
    const std::vector<std::string> notes = viewListener.notes();
    for (size_t i = notesAtOpen; i < notes.size(); ++i) std::printf("note while playing: %s\n", notes[i].c_str());
    return failure.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    try {
        return play(options);
    } catch (const ZembException& e) {
        std::fprintf(stderr, "zemb-play: %s\n", e.getMessage().c_str());
        return 2;
    }
}
