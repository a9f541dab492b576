/*
 * Checks how PersistentDataAccess reads, writes and removes named values in a database file, and
 * which default it gives when no usable value is stored. The helpers wrap a name and a value in a
 * typed object and pass it to read or write. Tests that must prove a value reached the file open a
 * second access on the same path, because the first could answer from memory. Later tests cover
 * damaged files, failed writes, setup from XML and locking between threads.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "ControlTestSupport.h"
#include "StartupTestSupport.h"
#include "framework/GraphFactory.h"
#include "framework/GraphNodeFactory.h"
#include "framework/NameValueFactory.h"
#include "players/control/PersistentDataAccess.h"
#include "tools/ZembDatabaseException.h"
#include "tools/ZembFlatFileDb.h"

namespace {

std::string readText(PersistentDataAccess& access, const std::string& name) {
    StringNameValue value;
    value.setName(name);
    // The preset shows that read really assigns: a missing name must come back as the default, not
    // as this text.
    value.set("untouched");
    access.read(&value);
    return value.get();
}

// A flag with neither a stored value nor a configured default reads as true, so tests that expect
// false prove that one of the two was used.
bool readFlag(PersistentDataAccess& access, const std::string& name) {
    BoolNameValue value;
    value.setName(name);
    access.read(&value);
    return value.get();
}

int32_t readNumber(PersistentDataAccess& access, const std::string& name) {
    IntNameValue value;
    value.setName(name);
    // Differs from the built-in default 0, so a read that left the value alone would be noticed.
    value.set(-99);
    access.read(&value);
    return value.get();
}

void writeNumber(PersistentDataAccess& access, const std::string& name, int32_t number) {
    IntNameValue value;
    value.setName(name);
    value.set(number);
    access.write(&value);
}

class PersistentDataAccessTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object, and with it a new home, for each test.
    TemporaryHome home;
};

// Makes PersistentDataAccess and the named values, as the player's factory does.
class AccessFactory : public GraphNodeFactory {
public:
    // Handles the access class itself and passes other names on, so that the nested BoolNameValue
    // and StringNameValue elements of the XML can be built too.
    GraphNodePattern* create(const std::string& className) override {
        if (className == "PersistentDataAccess") return new PersistentDataAccess();
        return values_.create(className);
    }

private:
    NameValueFactory values_;
};

}  // namespace

TEST_F(PersistentDataAccessTest, MissingValuesTakeTheConfiguredDefaultElseTheBuiltInOne) {
    PersistentDataAccess access;
    // Child nodes added to the access act as its configured defaults, matched by name.
    // SkinDirectory, AlwaysOnTop, StartUpMode and Other have none here and fall back to the
    // built-in empty text, true, 0 and 0.0.
    access.addGraphNode(makeValue<StringNameValue>("MovieDirectory", std::string("/configured/movies")));
    access.addGraphNode(makeValue<BoolNameValue>("Registered", false));
    access.addGraphNode(makeValue<FloatNameValue>("Gain", 0.25f));
    access.init();

    EXPECT_EQ(readText(access, "MovieDirectory"), "/configured/movies");
    EXPECT_EQ(readText(access, "SkinDirectory"), "");
    EXPECT_FALSE(readFlag(access, "Registered"));
    EXPECT_TRUE(readFlag(access, "AlwaysOnTop"));
    EXPECT_EQ(readNumber(access, "StartUpMode"), 0);
    FloatNameValue gain;
    gain.setName("Gain");
    access.read(&gain);
    EXPECT_FLOAT_EQ(gain.get(), 0.25f);
    FloatNameValue other;
    other.setName("Other");
    other.set(3.0f);
    access.read(&other);
    EXPECT_FLOAT_EQ(other.get(), 0.0f);

    // Defaults are used, never written.
    EXPECT_FALSE(std::filesystem::exists(home.databasePath()));
}

TEST_F(PersistentDataAccessTest, TheDatabaseLivesInThePlayerFolderOfHome) {
    PersistentDataAccess access;
    access.init();
    EXPECT_EQ(access.getDatabasePath(), home.databasePath());
    // The first write creates the file; reading defaults alone does not.
    writeNumber(access, "StartUpMode", 2);
    EXPECT_TRUE(std::filesystem::exists(home.databasePath()));
}

TEST_F(PersistentDataAccessTest, WrittenValuesReachTheFileAtOnce) {
    {
        PersistentDataAccess access(home.databasePath());
        writeNumber(access, "NumberTimesStarted", 4);
        StringNameValue folder;
        folder.setName("SkinDirectory");
        // Spaces, "#", "&" and "*" must come back unchanged from the file.
        folder.set("#skins & *more*");
        access.write(&folder);
        BoolNameValue flag;
        flag.setName("Registered");
        flag.set(false);
        access.write(&flag);
    }
    PersistentDataAccess reopened(home.databasePath());
    EXPECT_EQ(readNumber(reopened, "NumberTimesStarted"), 4);
    EXPECT_EQ(readText(reopened, "SkinDirectory"), "#skins & *more*");
    EXPECT_FALSE(readFlag(reopened, "Registered"));

    reopened.remove("NumberTimesStarted");
    // Opened while the previous access still exists, so the removal must already be in the file
    // and not wait for a destructor.
    PersistentDataAccess again(home.databasePath());
    EXPECT_EQ(readNumber(again, "NumberTimesStarted"), 0);
}

TEST_F(PersistentDataAccessTest, OtherClassesAreRefused) {
    PersistentDataAccess access(home.databasePath());
    // LongNameValue is not among the supported value classes. Both directions must refuse it, and
    // a refused read must leave the 17 in place.
    LongNameValue value;
    value.setName("Big");
    value.set(17);
    try {
        access.read(&value);
        // Reached only if read did not throw; FAIL then returns from the test.
        FAIL() << "no exception";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "PersistentDataAccess does not support object type:  LongNameValue");
    }
    EXPECT_EQ(value.get(), 17);
    EXPECT_THROW(access.write(&value), ZembException);
}

TEST_F(PersistentDataAccessTest, AnyLinkIsAcceptedAndNothingIsKept) {
    PersistentDataAccess access(home.databasePath());
    PersistentDataAccess other(home.databasePath() + ".other");
    // An object of the same class and a null pointer are both accepted, whatever the link name.
    EXPECT_NO_THROW(access.addObjectPointer("context", &other));
    EXPECT_NO_THROW(access.addObjectPointer("anything", nullptr));
}

// A hand-edited or damaged file may hold a value of another type under a
// known name: reading it gives the default, writing replaces it.
TEST_F(PersistentDataAccessTest, AStoredValueOfAnotherTypeFallsBackToTheDefaultAndIsReplacedOnWrite) {
    {
        // Stores a text where a number is read, a number where a flag is read, and a flag where a
        // text is read. The block closes this database before the access opens the file.
        ZembFlatFileDb database(home.databasePath());
        database.setString("NumberTimesStarted", "twelve");
        database.setInt("Registered", 1);
        database.setBool("LatestVersion", true);
    }
    PersistentDataAccess access(home.databasePath());
    access.addGraphNode(makeValue<BoolNameValue>("Registered", false));
    EXPECT_EQ(readNumber(access, "NumberTimesStarted"), 0);
    // The stored number 1 is not converted to true, and the configured false wins over the
    // built-in true.
    EXPECT_FALSE(readFlag(access, "Registered"));
    EXPECT_EQ(readText(access, "LatestVersion"), "");

    writeNumber(access, "NumberTimesStarted", 3);
    PersistentDataAccess reopened(home.databasePath());
    EXPECT_EQ(readNumber(reopened, "NumberTimesStarted"), 3);
}

TEST_F(PersistentDataAccessTest, ADamagedFileGivesTheDefaultsAndIsReplacedByTheNextWrite) {
    {
        std::ofstream out(home.databasePath(), std::ios::binary);
        // The content cannot be read as a database, yet reading must not throw: the flag gives its
        // configured default and the number 0. The write that follows must leave a file that a new
        // access can read.
        out << "this is not a settings file";
    }
    PersistentDataAccess access(home.databasePath());
    access.addGraphNode(makeValue<BoolNameValue>("Registered", false));
    EXPECT_FALSE(readFlag(access, "Registered"));
    EXPECT_EQ(readNumber(access, "NumberTimesStarted"), 0);
    writeNumber(access, "NumberTimesStarted", 1);
    PersistentDataAccess reopened(home.databasePath());
    EXPECT_EQ(readNumber(reopened, "NumberTimesStarted"), 1);
}

TEST_F(PersistentDataAccessTest, AFailedWriteIsReportedAndTheValueKeptInMemory) {
    // The folder "missing" is never created, so the file cannot be written. The caller gets the
    // exception, but the same access still answers 5 afterwards.
    PersistentDataAccess access(home.playerFolder() + "/missing/ZembPlayer.dbf");
    IntNameValue value;
    value.setName("StartUpMode");
    value.set(5);
    EXPECT_THROW(access.write(&value), ZembDatabaseException);
    EXPECT_EQ(readNumber(access, "StartUpMode"), 5);
}

TEST_F(PersistentDataAccessTest, TheConfigurationSetsThePathAndTheDefaults) {
    const std::string path = home.playerFolder() + "/configured.dbf";
    AccessFactory classes;
    GraphFactory factory;
    factory.addFactory(&classes);
    // The databaseName attribute replaces the default path, and the nested value elements become
    // the defaults. No init call is needed here before reading.
    std::unique_ptr<GraphNodePattern> root(factory.loadString(
        "<PersistentDataAccess name=\"persistentDataAccess\" databaseName=\"" + path +
        "\">"
        "<BoolNameValue name=\"Registered\" value=\"false\"/>"
        "<StringNameValue name=\"PlaybackQuality\" value=\"50\"/>"
        "</PersistentDataAccess>"));
    auto* access = dynamic_cast<PersistentDataAccess*>(root.get());
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->getDatabasePath(), path);
    EXPECT_FALSE(readFlag(*access, "Registered"));
    EXPECT_EQ(readText(*access, "PlaybackQuality"), "50");
    writeNumber(*access, "StartUpMode", 1);
    EXPECT_TRUE(std::filesystem::exists(path));
}

// A model that keeps the lock for a read and a write that belong together
// keeps every other user of the database out in between.
TEST_F(PersistentDataAccessTest, HoldKeepsOtherThreadsOut) {
    Watchdog watchdog("HoldKeepsOtherThreadsOut", 30);
    PersistentDataAccess access(home.databasePath());
    std::atomic<bool> written{false};
    // Declared outside the block so that it can be joined after the hold has ended. Joining inside
    // would deadlock, as the writer waits for the lock that this thread keeps.
    std::thread writer;
    {
        // The lock is kept until held is destroyed at the end of the block.
        PersistentDataAccess::Hold held = access.hold();
        writeNumber(access, "NumberTimesStarted", 1);
        writer = std::thread([&] {
            writeNumber(access, "NumberTimesStarted", 100);
            written = true;
        });
        // Gives the writer time to start and run into the lock. If it starts later than that, the
        // check below still passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(written.load());
        // The holder may read and write again: the lock is its own.
        writeNumber(access, "NumberTimesStarted", readNumber(access, "NumberTimesStarted") + 1);
        // The values go from 1 to 2. Had the writer got in between, its 100 would show up here as
        // 100 or 101.
        EXPECT_EQ(readNumber(access, "NumberTimesStarted"), 2);
    }
    writer.join();
    EXPECT_TRUE(written.load());
    // The writer's value is the last one stored, since its write could only go through after the
    // hold was released.
    EXPECT_EQ(readNumber(access, "NumberTimesStarted"), 100);
}
