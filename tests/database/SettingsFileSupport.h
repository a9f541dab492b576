/*
 * Gives the settings tests their file tools and a private HOME to work in. The free functions go
 * through the key and cipher utilities directly, so a test can check or forge a settings file
 * without the database under test. SetUp redirects HOME, creates the settings folder and sets
 * path_, which the fixture's file helpers read and write; TearDown puts the environment back.
 */
#ifndef ZEMB_TESTS_DATABASE_SETTINGSFILESUPPORT_H
#define ZEMB_TESTS_DATABASE_SETTINGSFILESUPPORT_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "ZembCipherSettings.h"
#include "tools/FileUtility.h"
#include "tools/security/CryptUtility.h"
#include "tools/security/KeyUtility.h"

// The plain text of a settings file, deciphered with the database key of the
// build, independently of the database.
inline std::string decipherSettings(const std::string& cipherText) {
    KeyUtility keys;
    std::unique_ptr<rpk::Key> key = keys.makeKey(ZembCipherSettings::databaseKeyText);
    CryptUtility cipher;
    return cipher.decryptText(cipherText, *key, "SHARK");
}

// The counterpart of decipherSettings: both must name the same key text and algorithm, or the text
// does not come back.
inline std::string encipherSettings(const std::string& plainText,
                                    const std::string& keyText = ZembCipherSettings::databaseKeyText) {
    KeyUtility keys;
    std::unique_ptr<rpk::Key> key = keys.makeKey(keyText);
    CryptUtility cipher;
    return cipher.encryptString(*key, plainText, "seed", "SHARK", 1000);
}

// The mask drops the file type bits, so a regular file's 0100600 gives 0600. A path that cannot be
// examined gives 0.
inline unsigned modeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Directory iteration has no fixed order, so the names are sorted before a test compares them with
// a literal list.
inline std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The player's own folder under a private temporary HOME: the database lives
// where the program keeps it, "ZembPlayer.dbf" in HOME + "/.zembPlayer".
class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(home_.path().empty());
        const char* previous = std::getenv("HOME");
        hadHome_ = previous != nullptr;
        // Copied before setenv, which may invalidate the pointer from getenv. hadHome_ keeps an
        // unset HOME apart from an empty one.
        if (hadHome_) previousHome_ = previous;
        ::setenv("HOME", home_.path().c_str(), 1);
        folder_ = FileUtility::getHomeDirectory();
        // Stops the test before anything is written if the folder did not follow the new HOME.
        ASSERT_EQ(folder_, home_.path() + "/.zembPlayer");
        ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
        path_ = folder_ + "/ZembPlayer.dbf";
    }
    void TearDown() override {
        ::chmod(folder_.c_str(), 0700);
        if (hadHome_) {
            ::setenv("HOME", previousHome_.c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

    std::string fileText() const { return TempFolder::read(path_); }
    std::string plainText() const { return decipherSettings(fileText()); }
    void writeFile(const std::string& bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    TempFolder home_;
    std::string folder_;
    std::string path_;

private:
    bool hadHome_ = false;
    std::string previousHome_;
};

#endif
