/*
 * Tests a record of named, typed fields: looking fields up, writing and reading the record in two
 * text forms, and copying it. Both forms carry values without names, so reading fills the fields a
 * record already has, by position. The tests therefore prepare a target with the right number of
 * fields before reading into it. Fields are made on the heap and handed to the record, which gives
 * one back only through removal.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "RecordingEnvironment.h"
#include "framework/MetaData.h"
#include "framework/NameValue.h"
#include "framework/ZembException.h"

namespace {

StringNameValue* text(const std::string& name, const std::string& value) {
    auto* field = new StringNameValue();
    field->setName(name);
    field->set(value);
    return field;
}

// A record "movieInfo" with the fields title = "My Movie" and year = 2002.
class MovieRecord : public ::testing::Test {
protected:
    MovieRecord() {
        record.setName("movieInfo");
        record.addField(text("title", "My Movie"));
        auto* year = new IntNameValue();
        year->setName("year");
        year->set(2002);
        record.addField(year);
    }


    MetaData record;
};

// The value "old" makes it visible whether a read replaced or emptied a field. Names run f0, f1
// and so on.
void addBlankFields(MetaData& record, int count) {
    for (int i = 0; i < count; ++i) record.addField(text("f" + std::to_string(i), "old"));
}

}  // namespace

TEST_F(MovieRecord, LookupAndRetrieve) {
    EXPECT_EQ(record.getClassType(), "MetaData");
    ASSERT_NE(record.findField("year"), nullptr);
    EXPECT_EQ(record.retrieveFieldStringValue("year"), "2002");
    EXPECT_EQ(record.findField("Year"), nullptr);

    // A second field of the same name is accepted, and lookup keeps answering with the one added
    // first.
    record.addField(text("title", "second"));
    EXPECT_EQ(record.retrieveFieldStringValue("title"), "My Movie");

    // Must exist before the exception is made, because its logger collects the message that is
    // checked at the end of the test.
    RecordingEnvironment environment;
    try {
        record.retrieveFieldStringValue("length");
        FAIL() << "no exception";
    } catch (const NameValueException& e) {
        EXPECT_EQ(e.getId(), "metaDataFieldNotFound");
        EXPECT_EQ(e.getType(), "errorStop");
        EXPECT_EQ(e.getClassType(), "NameValueException");
        EXPECT_EQ(e.getMessage(), "MetaData::retrieveFieldStringValue( length ) not found in : movieInfo");
    }
    ASSERT_FALSE(environment.logger.messages.empty());
}

TEST_F(MovieRecord, TextLineRoundTrip) {
    std::stringstream line;
    line << record;
    // A blank separates fields in this form, so the blank inside "My Movie" is written as ^. Every
    // field is followed by a blank, the last one too, and a line break ends the record.
    EXPECT_EQ(line.str(), "My^Movie 2002 \n");

    MetaData copy;
    // The names differ from those of the source on purpose: the first value goes to the first
    // field, whatever it is called.
    copy.addField(text("a", ""));
    copy.addField(new IntNameValue());
    line >> copy;
    EXPECT_EQ(copy.retrieveFieldStringValue("a"), "My Movie");
    EXPECT_EQ(dynamic_cast<IntNameValue*>(copy.getGraphNodes()[1])->get(), 2002);

    // A "^" of the value itself comes back as a blank; an early end leaves
    // the remaining text fields empty.
    MetaData caret;
    caret.addField(text("a", "x^y"));
    std::stringstream caretLine;
    caretLine << caret;
    MetaData three;
    addBlankFields(three, 3);
    caretLine >> three;
    EXPECT_EQ(three.retrieveFieldStringValue("f0"), "x y");
    EXPECT_EQ(three.retrieveFieldStringValue("f1"), "");
    EXPECT_EQ(three.retrieveFieldStringValue("f2"), "");
}

TEST_F(MovieRecord, FileRecordRoundTrip) {
    std::stringstream file;
    MetaData::writeFields(file, record);
    // Here a tab stands between the fields and a carriage return ends the record, so blanks need
    // no replacement.
    EXPECT_EQ(file.str(), "My Movie\t2002\r");

    MetaData copy;
    addBlankFields(copy, 2);
    MetaData::readFields(file, copy);
    // Both targets are text fields, so the year arrives as the text "2002".
    EXPECT_EQ(copy.retrieveFieldStringValue("f0"), "My Movie");
    EXPECT_EQ(copy.retrieveFieldStringValue("f1"), "2002");

    // CR LF reads back as CR alone; a tab inside a value splits it.
    std::stringstream crlf("a\tb\r\n");
    MetaData two;
    addBlankFields(two, 2);
    MetaData::readFields(crlf, two);
    EXPECT_EQ(two.retrieveFieldStringValue("f1"), "b");

    MetaData tabbed;
    tabbed.addField(text("x", "left\tright"));
    tabbed.addField(text("y", "last"));
    std::stringstream tabFile;
    MetaData::writeFields(tabFile, tabbed);
    // The file holds left, right and last, separated by tabs. The first field stops at the first
    // tab, while the last field takes all up to the carriage return, including the second tab.
    MetaData::readFields(tabFile, tabbed);
    EXPECT_EQ(tabbed.retrieveFieldStringValue("x"), "left");
    EXPECT_EQ(tabbed.retrieveFieldStringValue("y"), "right\tlast");
}

TEST(MetaData, EmptyRecordForms) {
    MetaData record;
    std::stringstream line;
    line << record;
    // An empty record still ends its line in this form, whereas the file form below writes
    // nothing, not even the carriage return.
    EXPECT_EQ(line.str(), "\n");
    std::stringstream file;
    MetaData::writeFields(file, record);
    EXPECT_EQ(file.str(), "");
}

TEST_F(MovieRecord, CopyFromAppendsClonesAndTakesTheName) {
    MetaData target;
    target.copyFrom(record);
    // The second copy adds to the first without replacing or merging equal names, so two fields
    // become four, in the order title, year, title, year.
    target.copyFrom(record);
    EXPECT_EQ(target.getName(), "movieInfo");
    GraphNodeList fields = target.getGraphNodes();
    ASSERT_EQ(fields.size(), 4u);
    const char* names[] = {"title", "year", "title", "year"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fields[i]->getName(), names[i]);
    EXPECT_NE(fields[0], record.getGraphNodes()[0]);
    // Changing the copy must leave the source alone, which proves that the fields are not shared.
    dynamic_cast<NameValue*>(fields[0])->setValueText("changed");
    EXPECT_EQ(record.retrieveFieldStringValue("title"), "My Movie");

    // removeField hands the field back.
    auto* removed = dynamic_cast<NameValue*>(fields[3]);
    target.removeField(removed);
    EXPECT_EQ(target.getGraphNodes().size(), 3u);
    // After removal the record no longer deletes the field, so the test has to.
    delete removed;
}
