/*
 * Checks the settings database from two sides: through its typed getters and setters, and through
 * the bytes on disk, which the support helpers decipher without it. A set or remove reaches the
 * file at once, so tests compare fileText or plainText while the database is still open, or open a
 * second one on the same path to see what a load gives. Inner blocks end one database before the
 * next step looks at the folder or file. The tests without the fixture work in memory on the tub
 * size calculation and on ZembDatabase, the root that holds the values. The XML text of the whole
 * root, with its order and escapes, is the usual yardstick.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../security/CipherStreamReader.h"
#include "SettingsFileSupport.h"
#include "framework/GraphFactory.h"
#include "framework/NameValue.h"
#include "framework/NameValueFactory.h"
#include "framework/RestrictedGraphFactory.h"
#include "framework/XmlUtility.h"
#include "framework/StringNameValueElementConstants.h"
#include "framework/TypedNameValueElements.h"
#include "framework/ZembException.h"
#include "tools/ZembDatabase.h"
#include "tools/ZembFlatFileDb.h"

namespace {

using ZembFlatFileDbTest = SettingsFolderTest;

// Turns an expected exception into its message so that one comparison checks both type and text.
// An exception of another type is not caught here and fails the test, and a call that throws
// nothing gives the placeholder, which matches no expected message.
template <class E, class F>
std::string messageOf(F&& call) {
    try {
        call();
    } catch (const E& e) {
        return e.getMessage();
    }
    return "(nothing thrown)";
}

TEST_F(ZembFlatFileDbTest, MissingFileGivesAnEmptyDatabaseAndCreatesNothing) {
    {
        // The block closes this database before the folder is listed, so the check covers its
        // destructor as well as its opening: neither may leave a file behind.
        ZembFlatFileDb db(path_);
        EXPECT_TRUE(db.isEmpty());
        EXPECT_EQ(db.count(), 0);
        EXPECT_FALSE(db.hasLoadError());
        EXPECT_EQ(db.getPlainText(), "<ZembDatabase name=\"FlatFileDb\"/>");
    }
    EXPECT_EQ(entriesOf(folder_), std::vector<std::string>{});

    writeFile("");  // an empty file is an empty database as well
    ZembFlatFileDb db(path_);
    EXPECT_TRUE(db.isEmpty());
    EXPECT_FALSE(db.hasLoadError());
}

TEST_F(ZembFlatFileDbTest, ValuesSurviveReopeningAndTheFileIsThePrivateEncipheredXml) {
    {
        ZembFlatFileDb db(path_);
        // The characters are picked for the escapes: in the file &, < and the quote become
        // entities while > stays as it is, and reading back must undo exactly that.
        db.setString("MovieDirectory", "/home/a & b <c> \"q\"");
        db.setBool("AlwaysOnTop", true);
        db.setInt("Volume", 80);
        db.setLong("StartCount", -5);
        // 0.25 has an exact binary form and fits into the six decimals written, so no rounding
        // disturbs the comparison of the text.
        db.setFloat("Brightness", 0.25f);
        EXPECT_FALSE(db.isEmpty());
    }
    EXPECT_EQ(modeOf(path_), 0600u);
    EXPECT_EQ(entriesOf(folder_), std::vector<std::string>{"ZembPlayer.dbf"});
    EXPECT_EQ(plainText(),
              "<ZembDatabase name=\"FlatFileDb\">"
              "<StringNameValue name=\"MovieDirectory\" value=\"/home/a &amp; b &lt;c> &quot;q&quot;\"/>"
              "<BoolNameValue name=\"AlwaysOnTop\" value=\"true\"/>"
              "<IntNameValue name=\"Volume\" value=\"80\"/>"
              "<LongNameValue name=\"StartCount\" value=\"-5\"/>"
              "<FloatNameValue name=\"Brightness\" value=\"0.250000\"/>"
              "</ZembDatabase>");

    {
        ZembFlatFileDb db(path_);
        EXPECT_EQ(db.count(), 5);
        EXPECT_EQ(db.getString("MovieDirectory"), "/home/a & b <c> \"q\"");
        EXPECT_TRUE(db.getBool("AlwaysOnTop"));
        EXPECT_EQ(db.getInt("Volume"), 80);
        EXPECT_EQ(db.getLong("StartCount"), -5);
        EXPECT_FLOAT_EQ(db.getFloat("Brightness"), 0.25f);

        // A change keeps the value's place; a removal closes the gap.
        db.setInt("Volume", 35);
        db.remove("AlwaysOnTop");
    }
    // A third opening proves that the change and the removal reached the file, not just the memory
    // of the database that made them.
    ZembFlatFileDb db(path_);
    EXPECT_EQ(db.getInt("Volume"), 35);
    EXPECT_THROW(db.getBool("AlwaysOnTop"), MvcNotFoundException);
    EXPECT_EQ(db.getPlainText(),
              "<ZembDatabase name=\"FlatFileDb\">"
              "<StringNameValue name=\"MovieDirectory\" value=\"/home/a &amp; b &lt;c> &quot;q&quot;\"/>"
              "<IntNameValue name=\"Volume\" value=\"35\"/>"
              "<LongNameValue name=\"StartCount\" value=\"-5\"/>"
              "<FloatNameValue name=\"Brightness\" value=\"0.250000\"/>"
              "</ZembDatabase>");
}

TEST_F(ZembFlatFileDbTest, MissingNamesAndWrongTypesAreReportedWithTheirMessages) {
    ZembFlatFileDb db(path_);
    db.setBool("Registered", false);
    // The enciphered bytes are compared here, not the text. Each write gives different bytes even
    // for the same text, so equal bytes mean that no write took place.
    const std::string before = fileText();

    EXPECT_EQ(messageOf<MvcNotFoundException>([&] { db.getString("MovieDirectory"); }),
              "Failed to locate MovieDirectory");
    EXPECT_EQ(messageOf<MvcInvalidTypeException>([&] { db.setInt("Registered", 1); }),
              "Requested element is not valid");
    EXPECT_EQ(fileText(), before);  // a refused set writes nothing
    EXPECT_FALSE(db.getBool("Registered"));
    // Each getter for another type must refuse the stored Bool; none converts it, not even to
    // text.
    for (auto get : std::vector<std::function<void()>>{[&] { db.getString("Registered"); },
                                                       [&] { db.getInt("Registered"); },
                                                       [&] { db.getLong("Registered"); },
                                                       [&] { db.getFloat("Registered"); }}) {
        EXPECT_EQ(messageOf<MvcInvalidTypeException>(get), "Requested element is not valid");
    }
    // No element at all counts as a wrong type, so checkType throws on null instead of reading
    // through it.
    EXPECT_THROW(ZembFlatFileDb::checkType(NameValueTypeCode::Int, nullptr), MvcInvalidTypeException);

    // Names compare exactly.
    db.setInt("Volume", 1);
    db.setInt("volume", 2);
    EXPECT_EQ(db.getInt("Volume"), 1);
    EXPECT_EQ(db.getInt("volume"), 2);
}

TEST_F(ZembFlatFileDbTest, AddKeepsAStoredValueAndRemovingAnAbsentNameRewritesTheSameText) {
    ZembFlatFileDb db(path_);
    db.addInt("Volume", 80);
    // An add under a taken name does nothing, whatever the type: it neither replaces the 80 nor
    // throws, whereas a set with the wrong type throws.
    db.addString("Volume", "loud");
    db.addInt("Volume", 10);
    EXPECT_EQ(db.getInt("Volume"), 80);
    EXPECT_EQ(db.count(), 1);

    // Both forms are kept because the removal below must change one and not the other: a new
    // encipherment of the same text.
    const std::string plainBefore = plainText();
    const std::string fileBefore = fileText();
    db.remove("NoSuchName");
    // Every write enciphers afresh, so the file changes while its text does not.
    EXPECT_NE(fileText(), fileBefore);
    EXPECT_EQ(plainText(), plainBefore);
    db.addBool("Volume", true);
    EXPECT_EQ(plainText(), plainBefore);

    db.save();
    EXPECT_EQ(plainText(), plainBefore);
}

TEST_F(ZembFlatFileDbTest, ALoadedFileKeepsTheFirstOfTwoValuesWithOneName) {
    // The second Volume has another type but the same name, and the name alone decides: three
    // elements in the file give two values, and the load reports no error.
    writeFile(encipherSettings("<ZembDatabase name=\"Mine\">"
                               "<IntNameValue name=\"Volume\" value=\"7\"/>"
                               "<StringNameValue name=\"Volume\" value=\"x\"/>"
                               "<BoolNameValue name=\"Mute\" value=\"true\"/>"
                               "</ZembDatabase>"));
    ZembFlatFileDb db(path_);
    EXPECT_FALSE(db.hasLoadError());
    EXPECT_EQ(db.count(), 2);
    EXPECT_EQ(db.getInt("Volume"), 7);
    // The set rewrites the whole file from the loaded root, so the dropped duplicate is gone from
    // it for good, while the root's own name, Mine, is kept.
    db.setBool("Mute", false);
    EXPECT_EQ(plainText(),
              "<ZembDatabase name=\"Mine\">"
              "<IntNameValue name=\"Volume\" value=\"7\"/>"
              "<BoolNameValue name=\"Mute\" value=\"false\"/>"
              "</ZembDatabase>");
}

// A file of many values with names repeated among them: the first value of
// each name stays, in the order of the file, and later changes keep that
// order (a removed value comes back at the end).
TEST_F(ZembFlatFileDbTest, AFileOfManyValuesKeepsTheFirstOfEachNameInItsPlace) {
    auto value = [](int i, const std::string& v) {
        return "<IntNameValue name=\"v" + std::to_string(i) + "\" value=\"" + v + "\"/>";
    };
    std::string file = "<ZembDatabase name=\"Many\">";
    std::vector<std::string> kept;
    // Every third step also repeats the name with number i / 2, which was stored in this step or
    // earlier: i = 0 repeats v0, i = 3 repeats v1, i = 6 repeats v3. The file thus has 4000
    // elements, of which the 1000 repeats must vanish.
    for (int i = 0; i < 3000; ++i) {
        kept.push_back(value(i, std::to_string(i)));
        file += kept.back();
        // A name stored already, as another type: dropped.
        if (i % 3 == 0) file += "<StringNameValue name=\"v" + std::to_string(i / 2) + "\" value=\"again\"/>";
    }
    writeFile(encipherSettings(file + "</ZembDatabase>"));
    ZembFlatFileDb db(path_);
    ASSERT_FALSE(db.hasLoadError());
    EXPECT_EQ(db.count(), 3000);
    EXPECT_EQ(db.getInt("v1500"), 1500);
    // The repeat of v0 was a string, so a getString that succeeded would mean that the later
    // element had replaced the first.
    EXPECT_THROW(db.getString("v0"), MvcInvalidTypeException);

    db.remove("v10");
    db.setInt("v10", -1);
    db.setInt("v20", -2);
    // The expected list follows the same steps as the database. Erasing index 10 moves v20 from
    // index 20 to 19, where its new value goes, and v10 returns as the last entry.
    kept.erase(kept.begin() + 10);
    kept[19] = value(20, "-2");
    kept.push_back(value(10, "-1"));
    std::string expected = "<ZembDatabase name=\"Many\">";
    for (const std::string& v : kept) expected += v;
    EXPECT_EQ(plainText(), expected + "</ZembDatabase>");
}

// The file comes from outside the program: it can describe settings, never
// objects or links.
TEST_F(ZembFlatFileDbTest, AFileCanHoldOnlyLiteralNamedValues) {
    // A leading * or # stays part of the text, and the instantiate attribute is not written back.
    // Elements of the other classes are left out together with their children, without a load
    // error. Volume itself is kept, but the value nested in it is not.
    writeFile(encipherSettings("<ZembDatabase name=\"FlatFileDb\">"
                               "<StringNameValue name=\"Link\" value=\"*Other\"/>"
                               "<StringNameValue name=\"Build\" value=\"#Other\"/>"
                               "<StringNameValue name=\"Other\" value=\"o\" instantiate=\"false\"/>"
                               "<StringNameValueElement name=\"Element\" value=\"e\"/>"
                               "<StringNameValueElementConstants name=\"Constants\">"
                               "<StringNameValue name=\"c\" value=\"1\"/></StringNameValueElementConstants>"
                               "<IntNameValue name=\"Volume\" value=\"3\"><IntNameValue name=\"Inner\" value=\"4\"/>"
                               "</IntNameValue>"
                               "</ZembDatabase>"));
    ZembFlatFileDb db(path_);
    EXPECT_FALSE(db.hasLoadError());
    EXPECT_EQ(db.getString("Link"), "*Other");
    EXPECT_EQ(db.getString("Build"), "#Other");
    EXPECT_EQ(db.getString("Other"), "o");
    EXPECT_THROW(db.getString("Element"), MvcNotFoundException);
    EXPECT_THROW(db.getString("Constants"), MvcNotFoundException);
    EXPECT_THROW(db.getInt("Inner"), MvcNotFoundException);
    EXPECT_EQ(db.getPlainText(),
              "<ZembDatabase name=\"FlatFileDb\">"
              "<StringNameValue name=\"Link\" value=\"*Other\"/>"
              "<StringNameValue name=\"Build\" value=\"#Other\"/>"
              "<StringNameValue name=\"Other\" value=\"o\"/>"
              "<IntNameValue name=\"Volume\" value=\"3\"/>"
              "</ZembDatabase>");
}

// The database reads its file while it parses it, keeps the values as text
// and fills one object again for each value: it stores what a load of the
// same text through a tree into a root of objects gives, whatever the values
// before a value left behind.
TEST_F(ZembFlatFileDbTest, TheLoadKeepsWhatALoadThroughATreeGives) {
    // Makes the ordinary root of objects for the root's class name and returns null for the rest,
    // which are left to the value factory listed after it in the loader.
    class ObjectRoots : public GraphNodeFactory {
    public:
        GraphNodePattern* create(const std::string& className) override {
            return className == ZembDatabase::classType ? new ZembDatabase() : nullptr;
        }
    };
    // The order of the elements matters. One with a value comes before one of the same type
    // without: s1 before s2, i1 before i2, b1 before b2, f1 before f2. If the reused object kept
    // its old content, s2 would show the text of s1 instead of an empty string, and b2 would be
    // true. The rest covers a missing name, malformed and oversized numbers, an unknown attribute,
    // a prefix, a repeated name and nested elements.
    const std::string values =
        "<StringNameValue name=\"s1\" value=\"a &amp; b &lt; &quot;c&quot;&#9;&#10;\xC3\xA9\"/>"
        "<StringNameValue name=\"s2\"/>"
        "<StringNameValue value=\"no name\"/>"
        "<IntNameValue name=\"i1\" value=\" 12abc\"/><IntNameValue name=\"i2\"/>"
        "<IntNameValue name=\"i3\" value=\"99999999999\"/>"
        "<LongNameValue name=\"l1\" value=\"-5\" extra=\"ignored\"/><LongNameValue name=\"l2\" value=\"x\"/>"
        "<BoolNameValue name=\"b1\" value=\"TRUE\"/><BoolNameValue name=\"b2\"/>"
        "<FloatNameValue name=\"f1\" value=\"1e-7\"/><FloatNameValue name=\"f2\"/>"
        "<z:IntNameValue name=\"prefixed\" value=\"4\"/>"
        "<IntNameValue name=\"s1\" value=\"1\"/>"
        "<IntNameValue name=\"nest\" value=\"2\"><StringNameValue name=\"inner\" value=\"i\"/></IntNameValue>"
        "<ZembDatabase name=\"inside\"><IntNameValue name=\"deeper\" value=\"3\"/></ZembDatabase>"
        "<StringNameValue name=\"after\"/><IntNameValue name=\"after2\"/>";
    // The first value is written with character references, one hexadecimal and one decimal: 0x26
    // is & and 101 is e, so it must read as "&e".
    const std::string text = "<ZembDatabase name=\"Mine\"><StringNameValue name=\"ent\" value=\"&#x26;&#101;\"/>" +
                             values + "</ZembDatabase>";

    NameValueFactory valueFactory;
    ObjectRoots roots;
    RestrictedGraphFactory loader({&roots, &valueFactory});
    std::unique_ptr<GraphNodePattern> throughTree(loader.loadString(text));
    ASSERT_NE(throughTree, nullptr);
    // The expected text comes from the tree load rather than from a literal. For odd input such as
    // " 12abc" or 99999999999 the test therefore asks for the same result on both ways, whatever
    // that result is.
    const std::string expected = loader.buildElement(throughTree.get());

    writeFile(encipherSettings(text));
    ZembFlatFileDb db(path_);
    ASSERT_FALSE(db.hasLoadError()) << db.getLoadError();
    EXPECT_EQ(db.getPlainText(), expected);
    EXPECT_EQ(db.count(), static_cast<ZembDatabase*>(throughTree.get())->count());
    EXPECT_EQ(db.getString("s2"), "");
    EXPECT_EQ(db.getInt("i2"), 0);
    EXPECT_FALSE(db.getBool("b2"));
    // Compared exactly on purpose: six decimals, the form in which 0.25 is written, would turn
    // 1e-7 into 0.
    EXPECT_EQ(db.getFloat("f1"), 1e-7f);
    // An element without a name is stored all the same, under this default name.
    EXPECT_EQ(db.getString("NAME NOT SET"), "no name");
    EXPECT_EQ(db.getString("ent"), "&e");
    EXPECT_THROW(db.getString("inner"), MvcNotFoundException);
    // The getters above must have left the root unchanged, so the saved text still equals the one
    // from the tree load.
    db.save();
    EXPECT_EQ(plainText(), expected);
}

// The result must lie above the length, not at it: 2 gives 4, and 99 gives 100. From 65534 on the
// next even number would be 65536, more than a 16-bit field holds, so the odd 65535 is the
// ceiling. The last case guards against narrowing: 1 << 40 cut to 32 bits would be 0 and give 2.
TEST(ZembFlatFileDbTubs, TheTubSizeIsTheSmallestEvenNumberAboveTheLengthWithinTheField) {
    const std::vector<std::pair<std::size_t, int>> cases = {
        {0, 2}, {1, 2}, {2, 4}, {99, 100}, {100, 102}, {65532, 65534}, {65533, 65534},
        {65534, 65535}, {65535, 65535}, {70000, 65535}, {std::size_t(1) << 40, 65535}};
    for (const auto& [length, tub] : cases) EXPECT_EQ(ZembFlatFileDb::tubSizeFor(length), tub) << length;
}

TEST_F(ZembFlatFileDbTest, TheWholeTextIsOneTubUnlessItExceedsTheLengthField) {
    {
        ZembFlatFileDb db(path_);
        db.setInt("Volume", 80);
        // Read while the database is still open, since the set has already written the file. The
        // single tub holds the plain text and nothing else, hence the equal length.
        const CipherStreamLayout layout = readCipherText(fileText());
        ASSERT_TRUE(layout.complete);
        ASSERT_EQ(layout.tubs.size(), 1u);
        EXPECT_EQ(layout.tubs[0].length, db.getPlainText().size());

        db.setString("History", std::string(140000, 'h'));
    }
    const CipherStreamLayout layout = readCipherText(fileText());
    ASSERT_TRUE(layout.complete);
    // Two full tubs take 131070 bytes. The 140000 characters and the XML around them leave a
    // remainder of more than 8930, which fits into a third tub. Reopening then shows that the
    // pieces join without loss.
    ASSERT_EQ(layout.tubs.size(), 3u);
    EXPECT_EQ(layout.tubs[0].length, 65535u);
    EXPECT_EQ(layout.tubs[1].length, 65535u);
    ZembFlatFileDb db(path_);
    EXPECT_EQ(db.getString("History"), std::string(140000, 'h'));
    EXPECT_EQ(db.getInt("Volume"), 80);
}

TEST(ZembDatabaseTest, ChildrenAreNamedValuesFoundByName) {
    ZembDatabase root;
    EXPECT_EQ(root.getClassType(), "ZembDatabase");
    // The root takes over each object passed to addGraphNode and deletes those it refuses, so a
    // refused pointer must not be used afterwards. The name is set first because the root checks
    // it on adding.
    auto* volume = new IntNameValue();
    volume->setName("Volume");
    root.addGraphNode(volume);
    auto* mute = new BoolNameValue();
    mute->setName("Mute");
    root.addGraphNode(mute);
    auto* again = new StringNameValue();
    again->setName("Volume");
    root.addGraphNode(again);                          // deleted: the name is taken
    root.addGraphNode(new StringNameValueElement());   // deleted: no named value
    root.addGraphNode(nullptr);

    EXPECT_EQ(root.count(), 2);
    EXPECT_EQ(root.getGraphNode("Volume"), volume);
    EXPECT_EQ(root.indexOf("Mute"), 1);
    // Names compare with case here too, and an absent name gives -1. Likewise findValue returns
    // null where getGraphNode throws.
    EXPECT_EQ(root.indexOf("mute"), -1);
    EXPECT_EQ(root.findValue("Nothing"), nullptr);
    EXPECT_EQ(messageOf<MvcNotFoundException>([&] { root.getGraphNode("Nothing"); }), "Failed to locate Nothing");

    // The very value again: it stays as it is, stored once.
    root.addGraphNode(volume);
    EXPECT_EQ(root.count(), 2);
    // Reads from the object itself: had the second add treated it as a duplicate and deleted it,
    // this would touch freed memory.
    EXPECT_EQ(root.getGraphNode("Volume")->getName(), "Volume");

    EXPECT_TRUE(root.remove("Volume"));
    EXPECT_FALSE(root.remove("Volume"));
    // The removal moves the later values down, so Mute goes from index 1 to 0.
    EXPECT_EQ(root.indexOf("Mute"), 0);
    EXPECT_EQ(root.count(), 1);

    // Handed back through the graph interface, a value is no longer found,
    // and its name is free again.
    root.removeGraphNode(mute);
    EXPECT_EQ(root.findValue("Mute"), nullptr);
    EXPECT_EQ(root.indexOf("Mute"), -1);
    // removeGraphNode gives the object back to the caller, who has to delete it.
    delete mute;
    auto* other = new IntNameValue();
    other->setName("Mute");
    root.addGraphNode(other);
    EXPECT_EQ(root.findValue("Mute"), other);
}

// The database's own root keeps plain values as text: through the graph
// interface it behaves as a root of objects, and it writes the text that the
// graph factory writes of the same values, escapes included.
TEST(ZembDatabaseTest, ARootKeepingValuesAsTextBehavesAndWritesAsOneOfObjects) {
    // The explicit length carries the text past the embedded zero byte: 35 characters up to "end",
    // the zero, and the "c" after it make 37. Without it the string would stop at "end". The
    // control characters, the multi-byte sequences and the lone 0xFF, which is not valid UTF-8,
    // must come out the same from both kinds of root.
    const std::string odd = std::string("a & b <c> \"q\" 'x'\t\n\r\x01 \xC3\xA9 \xF0\x9F\x8E\xAC \xFF end\0cut", 37);
    // Each call makes new objects, because a root owns what it is given and the two roots cannot
    // share them.
    auto fill = [&](ZembDatabase& root) {
        auto add = [&root](NameValue* value, const std::string& name) {
            value->setName(name);
            root.addGraphNode(value);
        };
        auto* text = new StringNameValue();
        text->set(odd);
        add(text, "Text");
        auto* number = new IntNameValue();
        number->set(-7);
        add(number, "Int");
        auto* wide = new LongNameValue();
        wide->set(2147483647);
        add(wide, "Long");
        auto* truth = new BoolNameValue();
        truth->set(true);
        add(truth, "Bool");
        auto* real = new FloatNameValue();
        real->set(1e-7f);
        add(real, "Float");
        // A tag is something a value has besides its type, name and content. The root that stores
        // texts must not lose it, as the getTag check below shows.
        auto* tagged = new IntNameValue();
        tagged->setTag(3);
        add(tagged, "Tagged");
        add(new StringNameValue(), "Text");  // a stored name: dropped
    };
    ZembDatabase objects;
    ZembDatabase texts(ZembDatabase::Storage::texts);
    objects.setName("Root & <co>");
    texts.setName("Root & <co>");
    fill(objects);
    fill(texts);

    GraphFactory factory;
    const std::string expected = factory.buildElement(&objects);
    // Each root writes itself, and the factory then writes the second one too, so both ways of
    // writing are held to the same text. The loop runs before the lookups below ask the text root
    // for objects, so it writes what fill stored.
    for (ZembDatabase* root : {&objects, &texts}) {
        XmlElementWriter writer;
        root->write(writer);
        EXPECT_EQ(writer.take(), expected);
    }
    EXPECT_EQ(factory.buildElement(&texts), expected);

    EXPECT_EQ(texts.count(), 6);
    EXPECT_EQ(texts.indexOf("Bool"), 3);
    GraphNodePattern* real = texts.getGraphNode("Float");
    EXPECT_EQ(texts.getGraphNode("Float"), real);  // made once, then kept
    EXPECT_EQ(texts.findGraphNode("Float"), real);
    // Exact again: the object made from the stored value must hold 1e-7f itself, not a value
    // rounded to six decimals.
    EXPECT_EQ(dynamic_cast<FloatNameValue*>(real)->get(), 1e-7f);
    EXPECT_EQ(dynamic_cast<StringNameValue*>(texts.findValue("Text"))->get(), odd);
    EXPECT_EQ(dynamic_cast<NameValue*>(texts.getGraphNode("Tagged"))->getTag(), 3);
    // A caller may change the object it was handed. The root must then write the 5 and not the -7
    // it stored earlier, just as the root of objects does.
    dynamic_cast<IntNameValue*>(texts.getGraphNode("Int"))->set(5);
    dynamic_cast<IntNameValue*>(objects.getGraphNode("Int"))->set(5);
    EXPECT_EQ(factory.buildElement(&texts), factory.buildElement(&objects));

    texts.removeGraphNode(real);
    EXPECT_EQ(texts.findValue("Float"), nullptr);
    delete real;
    EXPECT_TRUE(texts.remove("Long"));
    // The order was Text, Int, Long, Bool, Float, Tagged. Without Long, Bool moves from 3 to 2;
    // the removal of Float behind it has no effect on that index.
    EXPECT_EQ(texts.indexOf("Bool"), 2);
    GraphNodeList children = texts.getGraphNodes();
    // Six values less Float and Long leave Text, Int, Bool and Tagged, in that order. The list
    // must hand out the same objects as a lookup by name.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[3]->getName(), "Tagged");
    EXPECT_EQ(children[0], texts.getGraphNode("Text"));
}

// As a factory the database answers to its root's exact class name and gives null for others, a
// value class or a different case included. The caller owns the root it gets, and deleting that
// root does not change the answers.
TEST_F(ZembFlatFileDbTest, TheDatabaseMakesOnlyItsRoot) {
    ZembFlatFileDb db(path_);
    std::unique_ptr<GraphNodePattern> root(db.create("ZembDatabase"));
    ASSERT_NE(dynamic_cast<ZembDatabase*>(root.get()), nullptr);
    EXPECT_EQ(db.create("IntNameValue"), nullptr);
    root.reset();
    EXPECT_EQ(db.create("IntNameValue"), nullptr);
    EXPECT_EQ(db.create("zembdatabase"), nullptr);
}

}  // namespace
