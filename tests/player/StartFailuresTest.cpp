#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PlayerHarness.h"
#include "program/PlayerProgram.h"

namespace {

std::string readTemplate() { return TempFolder::read(ZEMB_PLAYER_TEST_CONFIGURATION); }

}  // namespace

// What stops the start before any window shows: each is told in the error
// box, the program ends with 0 and the main window never comes up. The
// per-user folder is made, private, before the configuration is read.
TEST(PlayerStartFailures, EachIsToldInTheErrorBoxAndEndsTheProgram) {
    struct Case {
        const char* what;
        std::string enciphered;
        std::string message;  // the start of the box's text
    };
    std::string unknownClass = readTemplate();
    unknownClass.replace(unknownClass.find("<zb:PlayerModel "), 16, "<zb:PlayerModle ");
    // The view one level down: the builder looks among the root's children.
    std::string noView = readTemplate();
    noView.replace(noView.find("<zb:UIHandler "), 14, "<zb:GraphNode name=\"views\"><zb:UIHandler ");
    noView.replace(noView.find("</zb:UIHandler>"), 15, "</zb:UIHandler></zb:GraphNode>");
    // Damage in the stream key: the cipher text carries no check of its body,
    // where a changed character only changes a character of the XML, which
    // may well still read (a letter in a value), so the start would go on.
    std::string damaged = PlayerHarness::encipher(readTemplate());
    damaged[8] = damaged[8] == 'A' ? 'B' : 'A';
    const std::vector<Case> cases = {
        {"empty", "", PlayerProgram::emptyConfiguration},
        {"not a cipher text", "%%%%", ""},
        {"damaged cipher text", damaged, ""},
        {"not XML", PlayerHarness::encipher("this is no XML"), ""},
        {"a class nobody makes", PlayerHarness::encipher(unknownClass),
         "GraphFactory::getGraphNodePattern() Unhandled Object Type : PlayerModle"},
        {"no view", PlayerHarness::encipher(noView), "LinuxPlayerBuilder: the configuration has no view"},
    };
    for (const Case& failure : cases) {
        PlayerHarness player;
        bool started = false;
        EXPECT_EQ(player.run(failure.enciphered, [&] { started = true; }), 0) << failure.what;
        EXPECT_FALSE(started) << failure.what;
        ASSERT_EQ(player.recorder.messageBoxes.size(), 1u) << failure.what;
        EXPECT_EQ(player.recorder.messageBoxes[0].title.toStdString(), "Zemb Player: Error.") << failure.what;
        const std::string text = player.recorder.messageBoxes[0].text.toStdString();
        EXPECT_EQ(text.rfind(failure.message, 0), 0u) << failure.what << ": " << text;
        EXPECT_FALSE(text.empty()) << failure.what;
        struct stat folder {};
        ASSERT_EQ(::stat(player.home.file(".zembPlayer").c_str(), &folder), 0) << failure.what;
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << failure.what;
        EXPECT_FALSE(player.hasSettingsFile()) << failure.what;
    }
}

// Without any skin the player says so and ends before the event loop.
TEST(PlayerStartFailures, NoSkinEndsTheStartWithTheSkinBox) {
    PlayerHarness player;
    const std::string emptySkins = player.home.file("no-skins");
    std::filesystem::create_directory(emptySkins);
    ::setenv("ZEMB_SKIN_DIR", emptySkins.c_str(), 1);
    bool started = false;
    EXPECT_EQ(player.run([&] { started = true; }), 0);
    EXPECT_FALSE(started);
    const std::vector<std::string> texts = player.messageTexts();
    ASSERT_EQ(texts.size(), 1u) << "one box says it";
    EXPECT_EQ(texts.back(), PlayerProgram::skinFailure);
    EXPECT_EQ(playerThreadsLeftBeyond(player.threadsBeforeRun()), "");
}
