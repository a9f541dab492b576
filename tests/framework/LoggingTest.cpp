/*
 * Tests the log writer, the context that switches logging on and off, and the environment that
 * binds the context, by reading back the log files they leave. Every test works in its own
 * temporary folder, and those that log under a bare application name also make it the working
 * folder. Entries are written while the test goes on, so expected ones are polled for with a
 * bounded wait, and a gate can hold the writer back so that the order of a queue is predictable.
 * Several files are read again once the logging object is gone, because closing adds a last entry.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "framework/Environment.h"
#include "framework/Logger.h"
#include "framework/LoggerContext.h"
#include "framework/ZembException.h"
#include "tools/TimeUtility.h"

namespace {

// Whether the 25 characters at `at` are a ctime text: "Www Mmm dd hh:mm:ss yyyy\n".
bool isTimeStamp(const std::string& text, size_t at) {
    // Pattern letters stand for character classes: A is a letter, 9 a digit, and _ a digit or a
    // blank, since ctime pads a one-digit day with a blank. Thus both " 5" and "15" pass as the
    // day. Other characters must match literally, including the line break at index 24.
    static const char form[] = "AAA AAA _9 99:99:99 9999\n";
    if (text.size() < at + 25) return false;
    for (size_t i = 0; i < 25; ++i) {
        const char c = text[at + i];
        switch (form[i]) {
            case 'A': if (!std::isalpha(static_cast<unsigned char>(c))) return false; break;
            case '9': if (!std::isdigit(static_cast<unsigned char>(c))) return false; break;
            case '_': if (c != ' ' && !std::isdigit(static_cast<unsigned char>(c))) return false; break;
            default: if (c != form[i]) return false;
        }
    }
    return true;
}

// The messages of a log file, checking that every entry has the exact form:
// the ctime text, a tab, the message and a line break.
std::vector<std::string> entries(const std::string& path) {
    const std::string text = TempFolder::read(path);
    std::vector<std::string> messages;
    size_t at = 0;
    while (at < text.size()) {
        // The search starts behind the 25 characters of time text and the tab, because the time
        // text has a line break of its own that would otherwise be taken for the end of the entry.
        // Past the end of the text, find gives npos.
        size_t end = text.find('\n', at + 26);
        // The time check must come first: it proves that at least 25 characters follow, so that
        // index at + 25 is at worst the terminating null of the string, which is not a tab.
        if (!isTimeStamp(text, at) || text[at + 25] != '\t' || end == std::string::npos) {
            ADD_FAILURE() << "malformed log text: " << text.substr(at);
            break;
        }
        // With at = 0 and the message "abc", the message fills indexes 26 to 28 and the break is
        // at 29: the length is 29 - 0 - 26 = 3, and the next entry starts at 30.
        messages.push_back(text.substr(at + 26, end - at - 26));
        at = end + 1;
    }
    return messages;
}

// Waits until the file holds the expected number of entries.
std::vector<std::string> waitForEntries(const std::string& path, size_t count) {
    // Returns as soon as enough entries are there, possibly more than asked for. After 2000 tries
    // the file is read once more and returned as it is, so that the caller's comparison fails and
    // shows the contents instead of the test hanging.
    for (int i = 0; i < 2000; ++i) {
        std::vector<std::string> found = entries(path);
        if (found.size() >= count) return found;
        TimeUtility::sleep(1);
    }
    return entries(path);
}

// A Logger whose writer waits at a gate, so that messages pile up first.
class GatedLogger : public Logger {
public:
    // The gate must open and the writer finish while this part of the object still exists, because
    // execute reads the member open. Waiting with a closed gate would never end.
    ~GatedLogger() override {
        open = true;
        waitUntilIdle();
    }
    void waitUntilIdle() {
        while (isWriterRunning()) TimeUtility::sleep(1);
    }
    // Holds the writer before the base class takes anything from the queue. Messages logged
    // meanwhile are therefore all present when writing starts.
    void execute(void* argument) override {
        while (!open.load()) TimeUtility::sleep(1);
        Logger::execute(argument);
    }
    // Atomic because the test sets it while the writer polls it. It may be closed again between
    // two writer runs.
    std::atomic<bool> open{false};
};

using V = std::vector<std::string>;

}  // namespace

TEST(Logger, EntriesAreWrittenNewestFirstWithTheirTime) {
    TempFolder folder;
    const std::string name = folder.file("app");
    {
        GatedLogger logger;
        logger.setApplicationName(name);
        EXPECT_EQ(logger.getName(), "Logger");
        // All four messages queue up behind the closed gate. The writer then starts from the
        // newest, which gives c, the error text, b, a.
        logger.log("a");
        logger.log("b");
        logger.logError("E", "F", 12);
        logger.log("c");
        EXPECT_EQ(TempFolder::read(name + ".log"), "");  // made, empty
        logger.open = true;
        EXPECT_EQ(waitForEntries(name + ".log", 4), (V{"c", "The error E occurred in the file F at line 12", "b", "a"}));
    }
    // Read after the logger is destroyed: the clearing entry now stands last, so destruction
    // appends to the file and doesn't empty it.
    EXPECT_EQ(entries(name + ".log"),
              (V{"c", "The error E occurred in the file F at line 12", "b", "a", "Clearing the log"}));
}

TEST(Logger, NodeMarkersAreSkippedByTheWriterButNotByClearing) {
    TempFolder folder;
    const std::string name = folder.file("app");
    GatedLogger logger;
    logger.setApplicationName(name);
    // Both this text and the one starting with # are left out by the writer, so one entry is all
    // that may arrive.
    logger.log("text Node");
    logger.log("#comment Node");
    logger.log("kept");
    logger.open = true;
    EXPECT_EQ(waitForEntries(name + ".log", 1), V{"kept"});
    // The first writer has to be finished before the gate closes. One already past the gate could
    // still pick up the next messages and write them under its own rules.
    logger.waitUntilIdle();

    logger.open = false;
    logger.log("first");  // the writer now waits at the gate
    logger.log("#comment Node");
    logger.clearLog();
    // No waiting here: the gate is still closed, so clearLog itself has written the queue before
    // returning. It puts its own entry first, then the queued messages from newest to oldest,
    // marker included.
    EXPECT_EQ(entries(name + ".log"), (V{"kept", "Clearing the log", "#comment Node", "first"}));
}

TEST(Logger, ReopenEmptiesTheFileButKeepsQueuedMessages) {
    TempFolder folder;
    const std::string name = folder.file("app");
    GatedLogger logger;
    logger.setApplicationName(name);
    logger.log("old");
    logger.open = true;
    waitForEntries(name + ".log", 1);
    logger.waitUntilIdle();

    // Closing the gate keeps x, y and z in the queue during the reopening. "old" is already in the
    // file and is lost with its contents.
    logger.open = false;
    logger.log("x");
    logger.log("y");
    logger.log("z");
    logger.reopenLog();
    EXPECT_EQ(TempFolder::read(name + ".log"), "");
    logger.open = true;
    EXPECT_EQ(waitForEntries(name + ".log", 3), (V{"z", "y", "x"}));
}

TEST(Logger, DoesNotFollowASymbolicLink) {
    TempFolder folder;
    const std::string target = folder.write("precious", "keep me");
    // The link stands exactly where the logger will look, as ".log" is appended to the application
    // name "app".
    ASSERT_EQ(symlink(target.c_str(), folder.file("app.log").c_str()), 0);
    {
        Logger logger;
        logger.setApplicationName(folder.file("app"));
        EXPECT_FALSE(logger.isFileOpen());
        logger.log("dropped");
    }
    // Checked after the logger's destruction, so that a write at closing time would show as well.
    EXPECT_EQ(TempFolder::read(target), "keep me");
}

TEST(LoggerContext, DiscardsUntilSwitchedOnAndTogglesWithEachRequest) {
    TempFolder folder;
    // The context is given a bare name, so its file lands in the working folder, which must be the
    // temporary one.
    WorkingFolder inside(folder.path());
    const std::string path = folder.file("application.log");
    folder.write("application.log", "stale contents");
    {
        LoggerContext context;
        context.setApplicationName("application");
        EXPECT_EQ(context.getStrategyName(), "Null Logger");
        context.log("never written");
        EXPECT_EQ(TempFolder::read(path), "stale contents");

        context.enableFileLogging();  // on: the file is emptied at once
        EXPECT_EQ(context.getStrategyName(), "Logger");
        EXPECT_EQ(TempFolder::read(path), "");
        context.log("one");
        EXPECT_EQ(waitForEntries(path, 1), V{"one"});

        context.enableFileLogging();  // off: clearing entry, file closed
        EXPECT_EQ(context.getStrategyName(), "Null Logger");
        EXPECT_EQ(entries(path), (V{"one", "Clearing the log"}));
        // Logging is off again, so this message is dropped. The comparison after the block also
        // shows that destroying a switched-off context adds no second clearing entry.
        context.log("after");
    }
    EXPECT_EQ(entries(path), (V{"one", "Clearing the log"}));
}

TEST(LoggerContext, EmptyApplicationNameMakesDotLog) {
    TempFolder folder;
    WorkingFolder inside(folder.path());
    LoggerContext context;
    context.enableFileLogging();
    struct stat info {};
    EXPECT_EQ(stat(folder.file(".log").c_str(), &info), 0);
}

TEST(LoggerContext, SwitchingWhileOtherThreadsLogIsSafe) {
    TempFolder folder;
    WorkingFolder inside(folder.path());
    LoggerContext context;
    context.setApplicationName("busy");
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since the loop variable changes and ends while
        // the threads run. The context and the flag are shared by reference and outlive the
        // threads, which are joined below.
        writers.emplace_back([&, t] {
            for (int i = 0; !done.load(); ++i) context.log("thread " + std::to_string(t) + " message " + std::to_string(i));
        });
    }
    // Each request toggles, so an even number of them ends with logging off: six calls give on,
    // off, on, off, on, off. The pause lets the threads log in both states.
    for (int i = 0; i < 6; ++i) {
        context.enableFileLogging();
        TimeUtility::sleep(5);
    }
    done = true;
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(context.getStrategyName(), "Null Logger");
    // The last switch-off wrote its clearing entry after everything else.
    std::vector<std::string> written = entries(folder.file("busy.log"));
    ASSERT_FALSE(written.empty());
    EXPECT_NE(std::find(written.begin(), written.end(), "Clearing the log"), written.end());
}

TEST(Environment, BindsTheLoggerWithTheFirstName) {
    TempFolder folder;
    WorkingFolder inside(folder.path());
    // The instance is shared by the whole process, so an environment left over from an earlier
    // test would spoil the checks below.
    ASSERT_EQ(EnvironmentInterface::getInstance(), nullptr);
    {
        Environment environment;
        EXPECT_EQ(EnvironmentInterface::getInstance(), &environment);
        EXPECT_EQ(environment.getPlatform(), "linux");
        EXPECT_EQ(environment.getApplicationName(), "application");
        ASSERT_NE(environment.getNamedObject("platform"), nullptr);

        // A configured name changes what the environment answers, not the log file.
        ASSERT_EQ(environment.getAttributes().size(), 1u);
        EXPECT_EQ(environment.getAttributes()[0]->getName(), "applicationName");
        environment.getAttributes()[0]->setValue("configured");
        environment.init();
        EXPECT_EQ(environment.getApplicationName(), "configured");

        LoggerContextInterface* logger = environment.getLoggerContext();
        ASSERT_NE(logger, nullptr);
        logger->enableFileLogging();
        // Constructing the exception is enough to log its message; nothing is thrown.
        ZembException("made while logging");
        EXPECT_EQ(waitForEntries(folder.file("application.log"), 1), V{"made while logging"});
    }
    EXPECT_EQ(EnvironmentInterface::getInstance(), nullptr);
    // Destroying the environment wrote out the log.
    EXPECT_EQ(entries(folder.file("application.log")), (V{"made while logging", "Clearing the log"}));
}

TEST(Environment, ASecondEnvironmentLeavesTheFirstAndItsLoggerIntact) {
    TempFolder folder;
    WorkingFolder inside(folder.path());
    {
        Environment first("player");
        first.getLoggerContext()->enableFileLogging();
        LoggerContextInterface* logger = first.getLoggerContext();
        {
            Environment second("other");
            EXPECT_EQ(EnvironmentInterface::getInstance(), &second);
            // The log file keeps the name "player" for the same reason, and no other.log may exist
            // at the end.
            EXPECT_EQ(second.getLoggerContext(), logger);  // bound once, by the first
            EXPECT_EQ(EnvironmentInterface::getCount(), 2);
        }
        EXPECT_EQ(EnvironmentInterface::getInstance(), &first);
        EXPECT_EQ(first.getLoggerContext(), logger);
        logger->log("still logging");
        EXPECT_EQ(waitForEntries(folder.file("player.log"), 1), V{"still logging"});
    }
    EXPECT_EQ(EnvironmentInterface::getInstance(), nullptr);
    EXPECT_EQ(EnvironmentInterface::getCount(), 0);
    struct stat info {};
    EXPECT_NE(stat(folder.file("other.log").c_str(), &info), 0);
    EXPECT_EQ(entries(folder.file("player.log")), (V{"still logging", "Clearing the log"}));
}

TEST(Environment, ExitHandlerDestroyingTheContextLeavesNoDanglingLogger) {
    TempFolder folder;
    WorkingFolder inside(folder.path());
    Environment environment("exiting");
    environment.getLoggerContext()->enableFileLogging();
    environment.getLoggerContext()->log("before exit");
    waitForEntries(folder.file("exiting.log"), 1);
    LoggerContext::destroyInstance();  // what the builder's exit handler does
    // The environment must answer null once the context is gone, instead of handing out the old
    // pointer.
    EXPECT_EQ(environment.getLoggerContext(), nullptr);
    ZembException("after the exit handler");  // logs nowhere, and safely
    EXPECT_EQ(entries(folder.file("exiting.log")), (V{"before exit", "Clearing the log"}));
}
