/*
 * Checks how a skin path is turned into a folder holding the skin's files. An archive is unpacked
 * into a fresh folder that lives as long as the returned SkinFolder, a real folder is used in
 * place, and a path that is neither gives null. The tests work on the real file system and on
 * ZEMB_SKIN_DIR, which is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ViewTestSupport.h"
#include "players/playerUI/SkinFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(SkinFolderTest, ArchiveNamesAreTheFourEndingsExactly) {
    struct Case {
        const char* name;
        bool archive;
    };
    // The endings are compared exactly: "a.ZIP" passes but "a.Zip" does not. A bare ".vsk" counts,
    // as no stem is needed, while "vsk" lacks the dot.
    for (const Case& c : {Case{"Default.vsk", true}, Case{"Default.VSK", true}, Case{"a.zip", true},
                          Case{"a.ZIP", true}, Case{"a.Zip", false}, Case{"a.Vsk", false}, Case{"MySkin", false},
                          Case{".vsk", true}, Case{"vsk", false}, Case{"", false}}) {
        EXPECT_EQ(SkinFolder::hasArchiveName(c.name), c.archive) << c.name;
    }
}

TEST(SkinFolderTest, TheSkinBaseComesFromTheEnvironmentEachTime) {
    unsetenv("ZEMB_SKIN_DIR");
    EXPECT_EQ(SkinFolder::skinBase(), "./Skins/");
    setenv("ZEMB_SKIN_DIR", "/opt/skins", 1);
    EXPECT_EQ(SkinFolder::skinBase() + "Default.vsk", "/opt/skins/Default.vsk");
    // Set but empty differs from unset: a slash is added to the empty value, and the "./Skins/"
    // default is not used.
    setenv("ZEMB_SKIN_DIR", "", 1);
    EXPECT_EQ(SkinFolder::skinBase(), "/");
    unsetenv("ZEMB_SKIN_DIR");
}

TEST(SkinFolderTest, ArchivesUnpackIntoAPrivateFolderThatGoesWithTheSkin) {
    const std::string archive = defaultSkinFolder() + "/Default.vsk";
    std::string folder;
    {
        std::unique_ptr<SkinFolder> prepared = SkinFolder::prepare(archive);
        ASSERT_NE(prepared, nullptr);
        folder = prepared->getFolder();
        EXPECT_TRUE(prepared->isUnpacked());
        EXPECT_NE(folder, "/tmp/Default");
        EXPECT_TRUE(fs::exists(folder + "/skin.zeml"));
        // The mask drops the file type bits, leaving 0700: access for the owner alone.
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // A second preparation gets a folder of its own.
        std::unique_ptr<SkinFolder> second = SkinFolder::prepare(archive);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second->getFolder(), folder);
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST(SkinFolderTest, FoldersAreUsedAsTheyStandWhateverTheirName) {
    const fs::path base = fs::temp_directory_path() / ("skin-folder-test-" + std::to_string(::getpid()));
    fs::create_directories(base / "Folder.vsk");
    fs::create_directories(base / "MySkin");
    for (const char* name : {"Folder.vsk", "MySkin"}) {
        const std::string path = (base / name).string();
        std::unique_ptr<SkinFolder> prepared = SkinFolder::prepare(path);
        ASSERT_NE(prepared, nullptr) << name;
        EXPECT_EQ(prepared->getFolder(), path);
        EXPECT_FALSE(prepared->isUnpacked());
    }
    // Both SkinFolder objects are gone by now, so a folder used in place must outlive them, unlike
    // an unpacked one.
    EXPECT_TRUE(fs::exists(base / "Folder.vsk"));
    // Neither a folder nor a readable archive: no skin.
    std::ofstream(base / "Broken.vsk") << "not a zip archive";
    EXPECT_EQ(SkinFolder::prepare((base / "Broken.vsk").string()), nullptr);
    EXPECT_EQ(SkinFolder::prepare((base / "Missing.vsk").string()), nullptr);
    EXPECT_EQ(SkinFolder::prepare((base / "Missing").string()), nullptr);
    fs::remove_all(base);
}

}  // namespace
