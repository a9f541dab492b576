/*
 * Pins down the exception family: the defaults each constructor sets, what is logged on
 * construction, and the text form used by the stream operators. Logging goes through the current
 * environment, so most logging tests create a RecordingEnvironment first and read its messages,
 * while one relies on there being none. The remaining tests check class types and that handlers
 * for base classes catch the derived ones.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "RecordingEnvironment.h"
#include "framework/ZembException.h"

TEST(ZembException, OneTextConstructorSetsDefaultsAndLogsMessageOnly) {
    RecordingEnvironment environment;
    ZembException e("Something failed");
    EXPECT_EQ(e.getClassType(), "ZembException");
    EXPECT_EQ(e.getType(), "errorStop");
    EXPECT_EQ(e.getId(), "Unknown");
    EXPECT_EQ(e.getMessage(), "Something failed");
    ASSERT_EQ(environment.logger.messages.size(), 1u);
    EXPECT_EQ(environment.logger.messages[0], "Something failed");
}

TEST(ZembException, ThreeTextConstructorLogsUnlessOk) {
    RecordingEnvironment environment;
    ZembException a("errorWarning", "someId", "a message");
    ZembException ok("okException", "visitorSucceeded", "");
    // Two exceptions were built but one line is expected: okException marks success and is not
    // logged. The logged line joins message, type and id with tabs.
    ASSERT_EQ(environment.logger.messages.size(), 1u);
    EXPECT_EQ(environment.logger.messages[0], "a message\terrorWarning\tsomeId");
    EXPECT_EQ(a.getClassType(), "");
}

TEST(ZembException, NothingLoggedWithoutEnvironment) {
    // Holds only if earlier tests left no current environment behind; with one in place the next
    // lines would not test the case without a logger.
    ASSERT_EQ(EnvironmentInterface::getInstance(), nullptr);
    EXPECT_NO_THROW(ZembException("no logger"));
    EXPECT_NO_THROW(ConfigurationException("errorStop", "x", "no logger"));
}

TEST(ZembException, ClassTypesOfTheFamily) {
    struct Case {
        std::string made;
        std::string expected;
    };
    // The class type depends on the constructor as well as the class. Several classes report their
    // own name only from the three-text form, and some one-text forms keep the base name, so both
    // forms are listed where they differ.
    const Case cases[] = {
        {ConfigurationException("m").getClassType(), "ConfigurationException"},
        {ConfigurationException("errorStop", "i", "m").getClassType(), ""},
        {EventConfigurationException("errorStop", "i", "m").getClassType(), "EventConfigurationException"},
        {EnvironmentException("errorStop", "i", "m").getClassType(), "EnvironmentException"},
        {ExecutionException("m").getClassType(), "ZembException"},
        {ExecutionException("errorStop", "i", "m").getClassType(), ""},
        {FieldParseException("errorStop", "i", "m").getClassType(), "FieldParseException"},
        {MvcNotFoundException("m").getClassType(), "MvcNotFoundException"},
        {MvcNotFoundException("errorStop", "i", "m").getClassType(), "MvcNotFoundException"},
        {MvcInvalidTypeException("m").getClassType(), "ZembException"},
        {NameValueException("errorStop", "i", "m").getClassType(), "NameValueException"},
        {VisitorConfigurationException("errorStop", "i", "m").getClassType(), "VisitorConfigurationException"},
        {XmlException("m").getClassType(), "ZembException"},
        {XmlException("errorStop", "i", "m").getClassType(), "XmlException"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.made, c.expected);
}

TEST(ZembException, EnvironmentExceptionIsNeverLogged) {
    RecordingEnvironment environment;
    EnvironmentException e("errorStop", EnvironmentException::environmentIsNotInstantiated, "m");
    EXPECT_TRUE(environment.logger.messages.empty());
    EXPECT_EQ(e.getId(), "environmentIsNotInstantiated");
}

TEST(ZembException, TextFormRoundTripsWithCaretForBlanks) {
    ConfigurationException original("errorStop", "addObjectPointerError", "Node : X bad link");
    std::stringstream stream;
    stream << original;
    // The fields are written as class type, id, type and message, separated by blanks. Blanks
    // inside the message become carets so that it can be read back as a single word;
    // NoClassTypeSet fills the first place because an empty field would shift the others.
    EXPECT_EQ(stream.str(), "NoClassTypeSet addObjectPointerError errorStop Node^:^X^bad^link \n");

    ZembException back;
    stream >> back;
    EXPECT_EQ(back.getClassType(), "NoClassTypeSet");
    EXPECT_EQ(back.getId(), "addObjectPointerError");
    EXPECT_EQ(back.getType(), "errorStop");
    EXPECT_EQ(back.getMessage(), "Node : X bad link");
}

TEST(ZembException, CaretInMessageComesBackAsBlankAndTabCutsTheMessage) {
    ZembException withCaret("errorStop", "id", "a^b");
    std::stringstream s1;
    s1 << withCaret;
    ZembException back1;
    s1 >> back1;
    // A caret already in the message cannot be told from a replaced blank, so a^b returns as a b.
    EXPECT_EQ(back1.getMessage(), "a b");

    ZembException withTab("errorStop", "id", "first\tsecond");
    std::stringstream s2;
    s2 << withTab;
    ZembException back2;
    s2 >> back2;
    // Only blanks are replaced, so the tab stays in the text and ends the word being read. The
    // remainder is left in the stream, where the next read finds it.
    EXPECT_EQ(back2.getMessage(), "first");
    std::string rest;
    s2 >> rest;
    EXPECT_EQ(rest, "second");
}

TEST(ZembException, MethodNotImplementedIsAnExecutionException) {
    try {
        throwMethodNotImplemented();
        FAIL();
    } catch (const ExecutionException& e) {
        EXPECT_EQ(e.getMessage(), "Method Not Implemented");
    }
}

TEST(ZembException, WholeFamilyCaughtThroughTheBase) {
    EXPECT_THROW(throw XmlException("x"), ZembException);
    // The middle level of the hierarchy counts too: a handler for ConfigurationException also
    // receives visitor exceptions.
    EXPECT_THROW(throw VisitorConfigurationException("errorStop", "i", "m"), ConfigurationException);
}
