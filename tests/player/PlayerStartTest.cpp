#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QWidget>

#include "PlayerHarness.h"
#include "RunProgram.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/UIWindow.h"

using namespace std::chrono_literals;

namespace {

struct StartSeen {
    bool ready = false;
    std::string skinName;
    bool videoWindowShown = false;
};

// Starts the player, waits until it takes the user's input, notes what the
// view shows and leaves by the exit command.
int startAndLeave(PlayerHarness& player, StartSeen& seen) {
    return player.run([&] {
        seen.ready = player.waitFor([&] { return player.view()->isReady(); });
        player.gui([&] {
            seen.skinName = player.view()->getSkinName();
            UIWindow* window = player.view()->getVideoWindow();
            seen.videoWindowShown = window != nullptr && window->isVisible();
        });
        // The version check of this start has been answered.
        player.server.waitForRequests(1, 10s);
    });
}

bool offered(const PlayerHarness& player, const std::string& dialog) {
    const std::vector<std::string> names = player.dialogNames();
    return std::find(names.begin(), names.end(), dialog) != names.end();
}

}  // namespace

// First start: splash, sign-up offer (declined), main window with the
// Default skin, the start counted in the settings file, the version asked
// for; the second start reads the count back and offers nothing; a newer
// version reported at one start is offered at the next. Every run ends by
// the exit command with 0 and leaves no thread behind.
TEST(PlayerStart, StartsCountsOffersAndEndsClean) {
    PlayerHarness player;
    ASSERT_FALSE(player.hasSettingsFile());

    StartSeen first;
    const auto started = PlayerHarness::Clock::now();
    EXPECT_EQ(startAndLeave(player, first), 0);
    EXPECT_GE(player.mainWindowShown() - started, 1000ms) << "the splash screen shows for a second";
    EXPECT_TRUE(first.ready);
    EXPECT_EQ(first.skinName, "Default.vsk");
    EXPECT_TRUE(first.videoWindowShown);
    EXPECT_TRUE(offered(player, "registrationbox"));
    EXPECT_FALSE(offered(player, "version"));
    ASSERT_TRUE(player.hasSettingsFile());
    EXPECT_EQ(player.storedInt("NumberTimesStarted"), 1);
    ASSERT_GE(player.server.requests().size(), 1u);
    EXPECT_EQ(player.server.requests()[0].target.rfind("/player/version.xml", 0), 0u)
        << player.server.requests()[0].target;
    const std::vector<std::string> threads = playerThreadsLeft();
    std::string names;
    for (const std::string& name : threads) names += " " + name;
    EXPECT_EQ(threads.size(), player.threadsBeforeRun()) << "left after the run:" << names;

    // The second start: the count read back and raised; no offer. The
    // server now reports a newer version, which this start only stores.
    player.server.setDefaultReply(versionReply("99.0.0", "http://127.0.0.1/download"));
    StartSeen second;
    EXPECT_EQ(startAndLeave(player, second), 0);
    EXPECT_TRUE(second.ready);
    EXPECT_EQ(player.dialogNames().size(), 1u) << "nothing offered at the second start";
    EXPECT_EQ(player.storedInt("NumberTimesStarted"), 2);
    EXPECT_EQ(player.storedText("LatestVersion"), "99.0.0");

    // The third start offers the upgrade (declined; the player goes on).
    StartSeen third;
    EXPECT_EQ(startAndLeave(player, third), 0);
    EXPECT_TRUE(third.ready);
    EXPECT_TRUE(offered(player, "version"));
    EXPECT_EQ(player.storedInt("NumberTimesStarted"), 3);
}

namespace {

// Opens the sign-up form from the menu, fills it in and signs up; answers
// the text of the message box that follows.
std::string signUpFromTheMenu(PlayerHarness& player, const std::string& firstName) {
    const size_t boxesBefore = [&] {
        size_t count = 0;
        player.gui([&] { count = player.recorder.messageBoxes.size(); });
        return count;
    }();
    player.gui([&] { player.view()->menuCommand(9); });
    QWidget* form = nullptr;
    player.waitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (std::string(widget->metaObject()->className()) == "registrationbox" && widget->isVisible()) {
                form = widget;
            }
        }
        return form != nullptr;
    });
    if (form == nullptr) return "no form";
    player.gui([&] {
        form->findChild<QLineEdit*>("firstNameTextField")->setText(QString::fromStdString(firstName));
        form->findChild<QLineEdit*>("lastNameTextField")->setText("Smith");
        form->findChild<QLineEdit*>("emailTextField")->setText("ann@example.org");
        form->findChild<QPushButton*>("signUpButton")->click();
    });
    std::string text = "no message";
    player.waitFor([&] {
        if (player.recorder.messageBoxes.size() <= boxesBefore) return false;
        text = player.recorder.messageBoxes.back().text.toStdString();
        return true;
    });
    return text;
}

}  // namespace

// The sign-up from the menu, after a start at which it was declined: the
// form reaches the sign-up server and the user hears how it went, as at
// start-up; a server that fails is reported, and the next start offers the
// sign-up again.
TEST(PlayerStart, TheMenuSignUpReachesTheServerAndTheUser) {
    PlayerHarness player;
    std::string thanks;
    std::string failure;
    std::vector<std::string> targets;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        ASSERT_TRUE(player.server.waitForRequests(1, 10s)) << "the version check";
        player.gui([&] { player.declineSignUp = false; });
        LoopbackHttpServer::Reply page = LoopbackHttpServer::reply(200, "<html>welcome</html>");
        page.contentType = "text/html";
        player.server.enqueue(page);
        thanks = signUpFromTheMenu(player, "Ann");
        player.server.enqueue(LoopbackHttpServer::reply(500, "down"));
        failure = signUpFromTheMenu(player, "Bea");
        targets.clear();
        for (const auto& request : player.server.requests()) targets.push_back(request.target);
    }), 0);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_NE(targets[1].find("fname=Ann"), std::string::npos) << targets[1];
    EXPECT_NE(targets[1].find("lname=Smith"), std::string::npos) << targets[1];
    EXPECT_NE(targets[2].find("fname=Bea"), std::string::npos) << targets[2];
    EXPECT_NE(thanks.find("Thanks for signing up!"), std::string::npos) << thanks;
    EXPECT_NE(failure.find("Failed to contact the registration server."), std::string::npos) << failure;
    EXPECT_EQ(player.storedInt("NumberTimesStarted"), 0) << "a failed sign-up is offered again at the next start";
}

namespace {

// Drags the movie from another program onto the middle of the main window
// and drops it there, through the X server's drag and drop; answers the
// dropper's exit status (0: the window took the drop).
int dropFromAnotherProgram(PlayerHarness& player, const std::string& movie) {
    unsigned long window = 0;
    QPoint at;
    player.gui([&] {
        UIWindow* main = player.view()->getVideoWindow();
        window = static_cast<unsigned long>(main->winId());
        at = main->mapToGlobal(QPoint(main->width() / 2, main->height() / 2));
    });
    return test_support::runProgram({ZEMB_BINARY_DIR "/tools/xdnd-drop/xdnd-drop", std::to_string(window),
                                     std::to_string(at.x()), std::to_string(at.y()), movie},
                                    nullptr);
}

// Whether the movie of that file plays, its name on the main window.
bool playsWithItsName(PlayerHarness& player, const std::string& movie) {
    const std::string name = std::filesystem::path(movie).filename().string();
    return player.waitFor(
        [&] { return player.playbackState() == "PlayPlayingState" && labelText(*player.view(), "FILENAME") == name; },
        40s);
}

}  // namespace

// A movie dropped on the main window while the player is still starting
// plays once it has started, as one dropped later does: dropped as the
// window comes up (a drop as the toolkit hands it to the window, before the
// player has finished starting, at the first start, whose sign-up form is
// then declined) and 0.2 s after the window appeared (from another program,
// through the X server's drag and drop, at the second start: the player
// may have started by then, or not).
TEST(PlayerStart, AMovieDroppedAsTheWindowAppearsPlaysOnceThePlayerHasStarted) {
    const std::string early = aviWithSound();
    const std::string later = playerMovie("numbers-bf.avi");
    ASSERT_FALSE(early.empty());
    ASSERT_FALSE(later.empty());
    PlayerHarness player;
    bool readyAtTheFirstDrop = true;
    player.whenMainWindowShown = [&] {
        readyAtTheFirstDrop = player.view()->isReady();
        dropOnMainWindow(*player.view(), early);
    };
    EXPECT_EQ(player.run([&] {
        EXPECT_TRUE(playsWithItsName(player, early)) << "playing: " << player.playbackState();
    }),
              0);
    EXPECT_FALSE(readyAtTheFirstDrop) << "the player had started before the drop";
    player.whenMainWindowShown = nullptr;
    bool readyBeforeTheDrop = true;
    EXPECT_EQ(player.run([&] {
        std::this_thread::sleep_until(player.mainWindowShown() + 200ms);
        player.gui([&] { readyBeforeTheDrop = player.view()->isReady(); });
        EXPECT_EQ(dropFromAnotherProgram(player, later), 0) << "the window refused the drop";
        EXPECT_TRUE(playsWithItsName(player, later)) << "playing: " << player.playbackState();
    }),
              0);
    std::printf("0.2 s after the window appeared, the player %s ready\n", readyBeforeTheDrop ? "was" : "was not yet");
}
