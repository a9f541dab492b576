#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SettingsFileSupport.h"
#include "support/FifoGuard.h"
#include "support/PeakMemory.h"
#include "framework/RecordingEnvironment.h"
#include "framework/XmlUtility.h"
#include "framework/ZembException.h"
#include "tools/ZembDatabaseException.h"
#include "tools/ZembFlatFileDb.h"

namespace {

class SettingsFileSafetyTest : public SettingsFolderTest {
protected:
    // Writes the plain text as the file and opens it as the player does: the
    // file must be refused for the reason, within the bound on the rise of
    // the peak memory (KiB, before the sanitizers' factor), and stay as it
    // was. Answers the database.
    std::unique_ptr<ZembFlatFileDb> expectRefused(const std::string& plainText, const std::string& reason,
                                                  long boundKib);
};

constexpr uid_t nobody = 65534;

struct ChildOutcome {
    int exitCode = -1;
    std::string standardError;
};

// Runs the body in a child process (its standard error captured) so that it
// can give up root or lower its limits without touching the test program.
// The body answers 0 when all went as expected, another number to say what
// did not.
ChildOutcome runInChild(const std::function<int()>& body) {
    ChildOutcome outcome;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return outcome;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        int code = 100;
        try {
            code = body();
        } catch (...) {
            code = 101;
        }
        ::_exit(code);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0) outcome.standardError.append(buffer, got);
    ::close(pipeEnds[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

// Root writes into any folder; the child must be an ordinary user for a
// read-only folder to mean anything.
bool becomeOrdinaryUser() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

// The change that fails to reach the disk: it throws, tells standard error,
// and stays in memory for the next write.
int expectFailedSet(const std::string& path, const std::function<void(ZembFlatFileDb&)> change,
                    const std::function<bool(ZembFlatFileDb&)> changed) {
    ZembFlatFileDb db(path);
    if (db.hasLoadError() || db.getInt("Volume") != 80) return 2;
    try {
        change(db);
        return 3;
    } catch (const ZembDatabaseException& e) {
        if (e.getId() != ZembDatabaseException::fileNotWritten) return 4;
        if (e.getMessage().rfind("Cant write : " + path, 0) != 0) return 5;
    }
    return changed(db) ? 0 : 6;
}

TEST_F(SettingsFileSafetyTest, AWriteIntoAReadOnlyFolderKeepsTheOldFileAndReports) {
    {
        ZembFlatFileDb db(path_);
        db.setInt("Volume", 80);
    }
    const std::string before = fileText();
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(home_.path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(path_.c_str(), nobody, nobody), 0);
    }

    const ChildOutcome outcome = runInChild([&] {
        if (!becomeOrdinaryUser()) return 1;
        return expectFailedSet(
            path_, [](ZembFlatFileDb& db) { db.setInt("Volume", 20); },
            [](ZembFlatFileDb& db) { return db.getInt("Volume") == 20; });
    });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    EXPECT_NE(outcome.standardError.find("Cant write : " + path_ + "\n"), std::string::npos) << outcome.standardError;
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(entriesOf(folder_), std::vector<std::string>{"ZembPlayer.dbf"});
}

TEST_F(SettingsFileSafetyTest, AWriteCutShortLeavesNeitherATornFileNorATemporaryOne) {
    {
        ZembFlatFileDb db(path_);
        db.setInt("Volume", 80);
    }
    const std::string before = fileText();

    const ChildOutcome outcome = runInChild([&] {
        // The new file may grow to 64 bytes only: its write fails halfway.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
        return expectFailedSet(
            path_, [](ZembFlatFileDb& db) { db.setString("History", std::string(500, 'h')); },
            [](ZembFlatFileDb& db) { return db.getString("History").size() == 500; });
    });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(entriesOf(folder_), std::vector<std::string>{"ZembPlayer.dbf"});
    ZembFlatFileDb db(path_);
    EXPECT_EQ(db.getInt("Volume"), 80);
}

TEST_F(SettingsFileSafetyTest, TheFileIsPrivateWhateverTheUmask) {
    const mode_t previous = ::umask(0);
    {
        ZembFlatFileDb db(path_);
        db.setInt("Volume", 80);
    }
    ::umask(0777);
    {
        ZembFlatFileDb db(path_);
        db.setInt("Volume", 81);
    }
    ::umask(previous);
    EXPECT_EQ(modeOf(path_), 0600u);
    ZembFlatFileDb db(path_);
    EXPECT_EQ(db.getInt("Volume"), 81);
}

// A file that is there but unusable: the player starts with empty settings,
// says so, and keeps the file's bytes until a change saves them aside.
TEST_F(SettingsFileSafetyTest, ADamagedFileIsReportedAndKeptAside) {
    const std::string otherKey = KeyUtility().newKey(607, "other")->toText();
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"not base64url", "%%% not a settings file %%%"},
        {"header cut short", encipherSettings("<ZembDatabase name=\"x\"/>").substr(0, 20)},
        {"another key", encipherSettings("<ZembDatabase name=\"x\"/>", otherKey)},
        {"not XML", encipherSettings("Volume=80")},
        {"another root", encipherSettings("<IntNameValue name=\"Volume\" value=\"80\"/>")},
        {"a class no file may make", encipherSettings("<ZembDatabase name=\"x\"><EventSupport name=\"e\"/>"
                                                      "</ZembDatabase>")},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        ::unlink((path_ + ZembFlatFileDb::damagedSuffix).c_str());
        writeFile(bytes);
        RecordingEnvironment environment;

        testing::internal::CaptureStderr();
        ZembFlatFileDb db(path_);
        const std::string standardError = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(db.hasLoadError());
        EXPECT_TRUE(db.isEmpty());
        EXPECT_EQ(db.getPlainText(), "<ZembDatabase name=\"FlatFileDb\"/>");
        EXPECT_NE(standardError.find("Settings file " + path_ + " is not usable"), std::string::npos) << standardError;
        EXPECT_EQ(standardError.find('\n'), standardError.size() - 1) << "one line";
        EXPECT_EQ(standardError.find("Volume"), std::string::npos) << "no deciphered text is shown";
        bool logged = false;
        for (const std::string& message : environment.logger.messages) {
            logged = logged || message.find(ZembDatabaseException::fileNotRead) != std::string::npos;
        }
        EXPECT_TRUE(logged);
        EXPECT_EQ(fileText(), bytes);  // opening changes nothing

        db.setInt("Volume", 80);
        EXPECT_EQ(TempFolder::read(db.getDamagedCopyPath()), bytes);
        EXPECT_EQ(plainText(), "<ZembDatabase name=\"FlatFileDb\"><IntNameValue name=\"Volume\" value=\"80\"/>"
                               "</ZembDatabase>");
        db.setInt("Volume", 81);  // only the first write moves the old file
        EXPECT_EQ(TempFolder::read(db.getDamagedCopyPath()), bytes);
    }
}

namespace {

// Opens the database as the player does, what it says on standard error
// swallowed; answers how far the load raised the peak memory, in KiB.
long openMeasured(const std::string& path, std::unique_ptr<ZembFlatFileDb>& db) {
    testing::internal::CaptureStderr();
    const long riseKib = test_support::peakRiseKib([&] { db = std::make_unique<ZembFlatFileDb>(path); });
    testing::internal::GetCapturedStderr();
    return riseKib;
}

std::string settingsOf(std::size_t values) {
    std::string text = "<ZembDatabase name=\"FlatFileDb\">";
    for (std::size_t i = 0; i < values; ++i) {
        text += "<StringNameValue name=\"n" + std::to_string(i) + "\" value=\"v" + std::to_string(i) + "\"/>";
    }
    return text + "</ZembDatabase>";
}

}  // namespace

std::unique_ptr<ZembFlatFileDb> SettingsFileSafetyTest::expectRefused(const std::string& plainText,
                                                                      const std::string& reason, long boundKib) {
    const std::string bytes = encipherSettings(plainText);
    writeFile(bytes);
    std::unique_ptr<ZembFlatFileDb> db;
    const long riseKib = openMeasured(path_, db);
    EXPECT_TRUE(db->isEmpty());
    EXPECT_NE(db->getLoadError().find(reason), std::string::npos) << db->getLoadError();
    EXPECT_LT(riseKib, boundKib * test_support::sanitizerPeakFactor);
    EXPECT_EQ(fileText(), bytes);
    return db;
}

// A file nested too deep is refused while it is parsed, before more than the
// first levels of it are built, and kept as it is. Elements of no value class
// are refused as soon as the first is read.
TEST_F(SettingsFileSafetyTest, AFileNestedTooDeepIsRefusedWhileParsed) {
    auto nested = [](int levels, const std::string& open, const std::string& close) {
        std::string text = "<ZembDatabase name=\"FlatFileDb\">";
        for (int i = 0; i < levels; ++i) text += open;
        for (int i = 0; i < levels; ++i) text += close;
        return text + "</ZembDatabase>";
    };
    const struct {
        const char* what;
        std::string plainText;
        std::string reason;
    } cases[] = {
        {"named values", nested(20000, "<StringNameValue name=\"n\" value=\"v\">", "</StringNameValue>"),
         "elements nested deeper than 256 levels"},
        {"unknown elements", nested(90000, "<a>", "</a>"), "Unhandled Object Type : a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectRefused(c.plainText, c.reason, 8 * 1024);
    }
}

// The player never writes a document type, and one is all an entity needs
// to multiply a text. An entity of 600,000 bytes named by the values of 99
// settings (a file of 800 KB) once took over 500 MB to load, and the file
// was then rewritten with 59 MB of values, more than the next start reads:
// every setting was lost. A file that declares a document type is refused as
// the declaration begins, kept as it is, and the first change moves it aside
// and writes only the values the player holds.
TEST_F(SettingsFileSafetyTest, AFileThatDeclaresADocumentTypeIsRefusedUnreadAndKept) {
    const std::string volume = "<IntNameValue name=\"Volume\" value=\"80\"/>";
    std::string entities = "<!DOCTYPE ZembDatabase [<!ENTITY e \"" + std::string(600000, 'x') +
                           "\">]><ZembDatabase name=\"FlatFileDb\">";
    for (int i = 0; i < 99; ++i) entities += "<StringNameValue name=\"s" + std::to_string(i) + "\" value=\"&e;\"/>";
    entities += "</ZembDatabase>";
    const struct {
        const char* what;
        std::string plainText;
    } cases[] = {
        {"an entity of 600,000 bytes named by 99 values", entities},
        {"a document type alone",
         "<!DOCTYPE ZembDatabase><ZembDatabase name=\"FlatFileDb\">" + volume + "</ZembDatabase>"},
        {"a default value", "<!DOCTYPE ZembDatabase [<!ATTLIST IntNameValue value CDATA \"99\">]>"
                            "<ZembDatabase name=\"FlatFileDb\"><IntNameValue name=\"Volume\"/></ZembDatabase>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((path_ + ZembFlatFileDb::damagedSuffix).c_str());
        // The file's text and its plain text, about 1.4 MB for the largest.
        const std::unique_ptr<ZembFlatFileDb> db = expectRefused(
            c.plainText, std::string("is not usable (XmlUtility::parseDom() ") + XmlUtility::documentTypeRefusal + ")",
            8 * 1024);
        const std::string bytes = fileText();
        db->setInt("Volume", 81);
        EXPECT_EQ(TempFolder::read(db->getDamagedCopyPath()), bytes);
        EXPECT_EQ(plainText(), "<ZembDatabase name=\"FlatFileDb\"><IntNameValue name=\"Volume\" value=\"81\"/>"
                               "</ZembDatabase>");
    }
}

// The parser holds a whole start tag, and an object of a few hundred bytes
// for each of its attributes, before anyone hears of the element: one tag of
// 300,000 attributes (a file of 4 MB) once took over 100 MB to load. The
// player writes tags of two attributes and a few hundred bytes, so the tags
// of a file are measured before it is parsed, as UTF-8 whatever it declares.
TEST_F(SettingsFileSafetyTest, AFileOfOversizedTagsIsRefusedBeforeItIsParsed) {
    auto utf16 = [](const std::string& ascii) {
        std::string text = "\xFF\xFE";
        for (char c : ascii) text += std::string{c, '\0'};
        return text;
    };
    const std::string root = "<ZembDatabase name=\"FlatFileDb\">";
    std::string attributes = root + "<StringNameValue name=\"many\"";
    for (int i = 0; i < 300000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
    attributes += "/></ZembDatabase>";
    const std::string megabyte(ZembFlatFileDb::maxTagBytes, 'x');
    const struct {
        const char* what;
        std::string plainText;
        const char* reason;
    } cases[] = {
        {"300,000 attributes", attributes, "an element with more than 64 attributes"},
        {"a value of 1 MiB", root + "<StringNameValue name=\"big\" value=\"" + megabyte + "\"/></ZembDatabase>",
         "a start tag longer than 1048576 bytes"},
        {"a name of 1 MiB", root + "<StringNameValue name=\"n\" " + megabyte + "=\"v\"/></ZembDatabase>",
         "a start tag longer than 1048576 bytes"},
        // Read as UTF-8 whatever it declares: its byte-order mark is no UTF-8.
        {"another encoding", utf16(root + "<StringNameValue name=\"n\" value=\"v\"/></ZembDatabase>"),
         "Fatal Error at line 1, char 1: invalid byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file's text and its plain text: about 9 MB for the largest.
        expectRefused(c.plainText, c.reason, 20 * 1024);
    }

    // Comments, character data and quoted values hide nothing, and a value
    // just within the bound loads.
    const std::string within(ZembFlatFileDb::maxTagBytes - 64, '>');
    writeFile(encipherSettings(root + "<!-- a=1 b=2 <x " + megabyte + " --><![CDATA[" + megabyte +
                               "]]><?pi a='\"'?><StringNameValue name=\"s\" value='a=\"1\" b=\"2\"'/>" +
                               "<StringNameValue name=\"within\" value=\"" + within + "\"/></ZembDatabase>"));
    ZembFlatFileDb db(path_);
    ASSERT_FALSE(db.hasLoadError()) << db.getLoadError();
    EXPECT_EQ(db.getString("s"), "a=\"1\" b=\"2\"");
    EXPECT_EQ(db.getString("within"), within);
}

// The next start refuses a file larger than 16 MiB, or one with a larger
// tag than it reads: such a file was once written, and every setting was
// lost at the next start. The change is refused instead and the file kept.
TEST_F(SettingsFileSafetyTest, AChangeIsNeverWrittenAsAFileTheNextStartRefuses) {
    // A file of 11 values of almost 1 MiB: 15.4 MB enciphered.
    const std::string almostATag(ZembFlatFileDb::maxTagBytes - 100, 'v');
    std::string large = "<ZembDatabase name=\"FlatFileDb\"><IntNameValue name=\"Volume\" value=\"80\"/>";
    for (int i = 0; i < 11; ++i) {
        large += "<StringNameValue name=\"Filled" + std::to_string(i) + "\" value=\"" + almostATag + "\"/>";
    }
    large += "</ZembDatabase>";
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> values;
    } cases[] = {
        {"a value larger than a tag may be", "", {std::string(ZembFlatFileDb::maxTagBytes, 'v')}},
        {"values larger than a file may be", encipherSettings(large), {almostATag, almostATag}},
    };
    for (const auto& [what, file, values] : cases) {
        SCOPED_TRACE(what);
        if (file.empty()) {
            ::unlink(path_.c_str());
            ZembFlatFileDb(path_).setInt("Volume", 80);
        } else {
            writeFile(file);
        }
        const std::string before = fileText();
        ZembFlatFileDb db(path_);
        const int stored = db.count();
        std::string lastWritten = before;
        std::size_t written = 0;
        testing::internal::CaptureStderr();
        try {
            for (; written < values.size(); ++written) {
                db.setString("Big" + std::to_string(written), values[written]);
                lastWritten = fileText();
            }
            ADD_FAILURE() << "written";
        } catch (const ZembDatabaseException& e) {
            EXPECT_EQ(e.getId(), ZembDatabaseException::fileNotWritten);
            EXPECT_NE(e.getMessage().find("would not fit in a file the player reads"), std::string::npos)
                << e.getMessage();
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fileText(), lastWritten);
        ZembFlatFileDb again(path_);
        EXPECT_FALSE(again.hasLoadError()) << again.getLoadError();
        EXPECT_EQ(again.getInt("Volume"), 80);
        EXPECT_EQ(again.count(), stored + static_cast<int>(written));
    }
}

// A file of many values loads whole, within a few MiB of what its values
// hold, and takes further values. A tree of the file and an object of over a
// kilobyte per value once took about 40 MiB to load 16,000 of them, and a
// second tree 14 MiB to write them.
TEST_F(SettingsFileSafetyTest, AFileOfManyValuesLoadsInLittleMemory) {
    constexpr int values = 16000;
    const std::string plain = settingsOf(values);
    writeFile(encipherSettings(plain));
    std::unique_ptr<ZembFlatFileDb> db;
    const long riseKib = openMeasured(path_, db);
    ASSERT_FALSE(db->hasLoadError()) << db->getLoadError();
    EXPECT_EQ(db->count(), values);
    EXPECT_EQ(db->getString("n15999"), "v15999");
    EXPECT_EQ(db->getPlainText(), plain);
    // The file's text (1.2 MB), its plain text (0.9 MB) and the values: about
    // 3.5 MiB here. Each value is parsed into an object that is then freed.
    EXPECT_LT(riseKib, 8 * 1024 * test_support::sanitizerChurnPeakFactor);

    // Writing builds the plain text and enciphers it: about 2 MiB.
    const long writeRiseKib = test_support::peakRiseKib([&] { db->setInt("Volume", 80); });
    EXPECT_LT(writeRiseKib, 6 * 1024 * test_support::sanitizerPeakFactor);
    db->setString("n5", "changed");
    db.reset();
    ZembFlatFileDb again(path_);
    EXPECT_FALSE(again.hasLoadError()) << again.getLoadError();
    EXPECT_EQ(again.count(), values + 1);
    EXPECT_EQ(again.getString("n5"), "changed");
    EXPECT_EQ(again.getInt("Volume"), 80);
    EXPECT_EQ(again.getString("n15999"), "v15999");
}

// The player writes a few kilobytes; a file of more than it ever reads is
// refused before its bytes are read (a file of values costs about five times
// its size once loaded), and kept.
TEST_F(SettingsFileSafetyTest, AFileLargerThanThePlayerReadsIsRefusedUnread) {
    const std::string bytes(ZembFlatFileDb::maxFileBytes + 1, 'A');
    writeFile(bytes);
    std::unique_ptr<ZembFlatFileDb> db;
    const long riseKib = openMeasured(path_, db);
    EXPECT_TRUE(db->isEmpty());
    EXPECT_NE(db->getLoadError().find("it is larger than the 16 MiB a settings file may hold"), std::string::npos)
        << db->getLoadError();
    EXPECT_LT(riseKib, 4 * 1024 * test_support::sanitizerPeakFactor);
    EXPECT_EQ(fileText(), bytes);
}

TEST_F(SettingsFileSafetyTest, AFolderInPlaceOfTheFileIsNeitherReadNorReplaced) {
    ASSERT_EQ(::mkdir(path_.c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    ZembFlatFileDb db(path_);
    EXPECT_TRUE(db.hasLoadError());
    EXPECT_THROW(db.setInt("Volume", 80), ZembDatabaseException);
    const std::string standardError = testing::internal::GetCapturedStderr();
    EXPECT_NE(standardError.find("Cant write : " + path_), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(path_));
    EXPECT_EQ(entriesOf(folder_), std::vector<std::string>{"ZembPlayer.dbf"});
}

// What a symbolic link at the path says, or "" for no link.
std::string linkAt(const std::string& path) {
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof(target));
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

// A FIFO in the file's place, or where its link leads, is no settings file:
// it is not waited on, not read, and not replaced by a change, which fails
// and says why; the database starts empty and says so.
TEST_F(SettingsFileSafetyTest, AFifoInPlaceOfTheFileIsNeitherWaitedOnNorReplaced) {
    const std::string elsewhere = home_.path() + "/pipes";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    for (const bool behindALink : {false, true}) {
        SCOPED_TRACE(behindALink ? "behind a link" : "in place");
        const std::string fifoPath = behindALink ? elsewhere + "/settings" : path_;
        test_support::FifoGuard fifo(fifoPath);
        ASSERT_TRUE(fifo.made());
        if (behindALink) {
            ASSERT_EQ(::symlink(fifoPath.c_str(), path_.c_str()), 0);
        }

        testing::internal::CaptureStderr();
        ZembFlatFileDb db(path_);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not a regular file"), std::string::npos);
        EXPECT_TRUE(db.hasLoadError());
        EXPECT_EQ(db.count(), 0);
        const std::string loadError = db.getLoadError();
        EXPECT_NE(loadError.find(fifoPath + " is a FIFO, not a regular file"), std::string::npos) << loadError;
        EXPECT_NE(loadError.find("not saved"), std::string::npos) << loadError;
        EXPECT_EQ(loadError.find(".damaged"), std::string::npos) << loadError;

        testing::internal::CaptureStderr();
        try {
            db.setInt("Volume", 80);
            ADD_FAILURE() << "written";
        } catch (const ZembDatabaseException& e) {
            EXPECT_EQ(e.getMessage(),
                      "Cant write : " + path_ + " (" + fifoPath + " is a FIFO, not a regular file; it is left as it is)");
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(db.getInt("Volume"), 80);  // kept in memory
        struct stat info {};
        ASSERT_EQ(::lstat(fifoPath.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_EQ(linkAt(path_), behindALink ? fifoPath : "");
        EXPECT_EQ(entriesOf(folder_), std::vector<std::string>{"ZembPlayer.dbf"});
        const std::vector<std::string> beside =
            behindALink ? std::vector<std::string>{"settings"} : std::vector<std::string>{};
        EXPECT_EQ(entriesOf(elsewhere), beside);
        ::unlink(path_.c_str());
        ::unlink(fifoPath.c_str());
    }
}

// The settings file as a link to a file kept elsewhere (a dotfiles folder):
// a change replaces the file the link leads to, privately, and the link
// stays as the user made it. A link that leads to no file yet leads to the
// new file.
TEST_F(SettingsFileSafetyTest, ASettingsFileThatIsALinkIsWrittenThrough) {
    const std::string dotfiles = home_.path() + "/dotfiles";
    ASSERT_EQ(::mkdir(dotfiles.c_str(), 0755), 0);
    const std::string target = dotfiles + "/ZembPlayer.dbf";
    const std::string middle = dotfiles + "/current";
    const struct {
        const char* what;
        std::string link;  // what path_ says
        std::string middleLink;  // what dotfiles/current says, if it is made
        bool targetExists;
    } cases[] = {
        {"an absolute link", target, "", true},
        {"a relative link", "../dotfiles/ZembPlayer.dbf", "", true},
        {"a link to a link", middle, "ZembPlayer.dbf", true},
        {"a link to no file yet", target, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(path_.c_str());
        ::unlink(target.c_str());
        ::unlink(middle.c_str());
        if (c.targetExists) {
            ZembFlatFileDb(target).setInt("Volume", 80);
            ASSERT_EQ(::chmod(target.c_str(), 0644), 0);  // the user's own choice until the next write
        }
        if (!c.middleLink.empty()) {
            ASSERT_EQ(::symlink(c.middleLink.c_str(), middle.c_str()), 0);
        }
        ASSERT_EQ(::symlink(c.link.c_str(), path_.c_str()), 0);

        ZembFlatFileDb db(path_);
        EXPECT_FALSE(db.hasLoadError()) << db.getLoadError();
        EXPECT_EQ(db.count(), c.targetExists ? 1 : 0);
        db.setInt("Volume", 20);
        db.setString("Skin", "Default");

        EXPECT_EQ(linkAt(path_), c.link);
        EXPECT_EQ(linkAt(middle), c.middleLink);
        EXPECT_EQ(modeOf(target), 0600u);
        ZembFlatFileDb again(target);
        EXPECT_FALSE(again.hasLoadError()) << again.getLoadError();
        EXPECT_EQ(again.getInt("Volume"), 20);
        EXPECT_EQ(again.getString("Skin"), "Default");
        EXPECT_EQ(entriesOf(folder_), std::vector<std::string>{"ZembPlayer.dbf"});
        const std::vector<std::string> beside =
            c.middleLink.empty() ? std::vector<std::string>{"ZembPlayer.dbf"}
                                 : std::vector<std::string>{"ZembPlayer.dbf", "current"};
        EXPECT_EQ(entriesOf(dotfiles), beside);
    }
}

// A damaged file behind a link is kept beside itself, where the link leads.
TEST_F(SettingsFileSafetyTest, ADamagedFileBehindALinkIsKeptBesideIt) {
    const std::string dotfiles = home_.path() + "/dotfiles";
    ASSERT_EQ(::mkdir(dotfiles.c_str(), 0700), 0);
    const std::string bytes = "%%% not a settings file %%%";
    const std::string target = home_.write("dotfiles/settings", bytes);
    ASSERT_EQ(::symlink(target.c_str(), path_.c_str()), 0);

    testing::internal::CaptureStderr();
    ZembFlatFileDb db(path_);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(db.getLoadError().find("the file is kept as " + target + ".damaged at the next change"),
              std::string::npos)
        << db.getLoadError();
    db.setInt("Volume", 80);
    EXPECT_EQ(TempFolder::read(target + ".damaged"), bytes);
    EXPECT_EQ(linkAt(path_), target);
    EXPECT_EQ(ZembFlatFileDb(path_).getInt("Volume"), 80);
    EXPECT_EQ(entriesOf(folder_), std::vector<std::string>{"ZembPlayer.dbf"});
}

// Links that lead nowhere a file can be written, or that are not the
// user's to follow: a change fails and says why, and every link stays.
TEST_F(SettingsFileSafetyTest, ALinkThatCannotBeWrittenThroughIsKeptAndReported) {
    const std::string other = folder_ + "/other";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // path, what it says
        const char* loadError;  // "" for none: the file is missing
        std::string writeError;
    } cases[] = {
        {"links in a loop",
         {{path_, other}, {other, path_}},
         "lead round in a loop",
         "the symbolic links from " + path_ + " lead round in a loop (more than 40 links); it is left as it is"},
        {"a link into a missing folder",
         {{path_, home_.path() + "/unmounted/ZembPlayer.dbf"}},
         "",
         "through the symbolic link to " + home_.path() + "/unmounted/ZembPlayer.dbf: cannot create a temporary "
         "file in " + home_.path() + "/unmounted: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [link, says] : c.links) ASSERT_EQ(::symlink(says.c_str(), link.c_str()), 0);
        testing::internal::CaptureStderr();
        ZembFlatFileDb db(path_);
        EXPECT_EQ(db.getLoadError().find(c.loadError) != std::string::npos && db.hasLoadError(), *c.loadError != '\0')
            << db.getLoadError();
        EXPECT_EQ(db.getLoadError().find(".damaged"), std::string::npos) << db.getLoadError();
        try {
            db.setInt("Volume", 80);
            ADD_FAILURE() << "written";
        } catch (const ZembDatabaseException& e) {
            EXPECT_EQ(e.getMessage(), "Cant write : " + path_ + " (" + c.writeError + ")");
        }
        testing::internal::GetCapturedStderr();
        for (const auto& [link, says] : c.links) {
            EXPECT_EQ(linkAt(link), says);
            ::unlink(link.c_str());
        }
        EXPECT_TRUE(entriesOf(folder_).empty());
    }
}

// Only the user's own links (and root's) are followed: another user's link
// could send the settings over any file the user may write.
TEST_F(SettingsFileSafetyTest, ALinkOfAnotherUserIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    const std::string target = home_.write("victim", "the user's own file");
    ASSERT_EQ(::symlink(target.c_str(), path_.c_str()), 0);
    ASSERT_EQ(::lchown(path_.c_str(), nobody, nobody), 0);
    testing::internal::CaptureStderr();
    ZembFlatFileDb db(path_);
    EXPECT_NE(db.getLoadError().find(path_ + " is a symbolic link of another user (65534), which is not followed"),
              std::string::npos)
        << db.getLoadError();
    EXPECT_THROW(db.setInt("Volume", 80), ZembDatabaseException);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(TempFolder::read(target), "the user's own file");
    EXPECT_EQ(linkAt(path_), target);
}

TEST_F(SettingsFileSafetyTest, ThreadsSharingADatabaseLoseNoChange) {
    {
        ZembFlatFileDb db(path_);
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&db, t] {
                for (int i = 0; i < 8; ++i) {
                    const std::string name = "T" + std::to_string(t) + "-" + std::to_string(i);
                    db.setInt(name, i);
                    if (db.getInt(name) != i) ADD_FAILURE() << name;
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    ZembFlatFileDb db(path_);
    EXPECT_EQ(db.count(), 24);
    EXPECT_EQ(db.getInt("T2-7"), 7);
    EXPECT_EQ(entriesOf(folder_), std::vector<std::string>{"ZembPlayer.dbf"});
}

}  // namespace
