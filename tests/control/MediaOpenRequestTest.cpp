/*
 * Checks how a MediaOpenRequest is written as text and read back, and what a MediaException
 * carries. The text is the file type, a space, the file name with its spaces turned into question
 * marks, then a space and a newline. Reading reverses this, which is exact only for some names, so
 * the table of cases lists the name expected back beside the text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "framework/RecordingEnvironment.h"
#include "framework/ZembException.h"
#include "players/media/MediaException.h"
#include "players/media/MediaOpenRequest.h"

namespace {

MediaOpenRequest request(int32_t type, const std::string& name) {
    MediaOpenRequest r;
    r.setFileType(type);
    r.setFileName(name);
    return r;
}

}  // namespace

TEST(MediaOpenRequest, NewRequestIsEmpty) {
    MediaOpenRequest r;
    EXPECT_EQ(r.getFileName(), "");
    EXPECT_EQ(r.getFileType(), 0);
}

TEST(MediaOpenRequest, TextForms) {
    // A name survives the round trip unless it holds a question mark, a tab or a newline.
    // "/m/what?.avi" is written unchanged and comes back as "/m/what .avi", while
    // "/m/tab\there.avi" ends at the tab and comes back as "/m/tab".
    struct Case {
        int32_t type;
        std::string name;
        std::string text;
        std::string readName;  // what the text reads back as
    };
    const Case cases[] = {
        {0, "/movies/my film.avi", "0 /movies/my?film.avi \n", "/movies/my film.avi"},
        {0, "a b c.avi", "0 a?b?c.avi \n", "a b c.avi"},
        {2, "/m/clip.mp4", "2 /m/clip.mp4 \n", "/m/clip.mp4"},
        {0, "/m/what?.avi", "0 /m/what?.avi \n", "/m/what .avi"},
        {0, "/m/tab\there.avi", "0 /m/tab\there.avi \n", "/m/tab"},
        {0, "/m/line\nbreak.avi", "0 /m/line\nbreak.avi \n", "/m/line"},
        {0, "", "0  \n", ""},
        {2, "", "2  \n", ""},
        {0, " lead and trail ", "0 ?lead?and?trail? \n", " lead and trail "},
    };
    for (const Case& c : cases) {
        const MediaOpenRequest written = request(c.type, c.name);
        EXPECT_EQ(written.toText(), c.text) << c.name;

        // Starts from values no case uses, so a field that fromText failed to set would show,
        // above all with the empty names.
        MediaOpenRequest read = request(7, "old name");
        read.fromText(written.toText());
        EXPECT_EQ(read.getFileType(), c.type) << c.name;
        EXPECT_EQ(read.getFileName(), c.readName) << c.name;
    }
}

TEST(MediaOpenRequest, ReadsOneRequestPerCall) {
    // Both requests share one stream: the first read must stop after its own line for the second
    // to find "2 /c.mp4".
    std::istringstream in("0 /a?b.avi \n2 /c.mp4 \n");
    MediaOpenRequest first, second;
    in >> first >> second;
    EXPECT_EQ(first, request(0, "/a b.avi"));
    EXPECT_EQ(second, request(2, "/c.mp4"));
}

// A kind that is no number would otherwise read as AVI with an empty name.
TEST(MediaOpenRequest, BadKindLeavesRequestUnchangedAndThrows) {
    // In order: no text, a bare newline, letters, a digit followed by a letter, and a number too
    // large for 32 bits. Each must throw, set the stream's fail state and leave both fields as
    // they were.
    const std::string bad[] = {"", "\n", "avi /m/x.avi \n", "0x /m/x.avi \n", "99999999999 /m/x.avi \n"};
    for (const std::string& text : bad) {
        MediaOpenRequest r = request(2, "/kept.mp4");
        std::istringstream in(text);
        EXPECT_THROW(in >> r, FieldParseException) << text;
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(r, request(2, "/kept.mp4")) << text;
    }
}

TEST(MediaException, CarriesItsTextsAndClassType) {
    // Must exist before the throw, since its logger receives the line checked at the end.
    RecordingEnvironment environment;
    EXPECT_EQ(MediaException::fileTypeNotSupported, "fileTypeNotSupported");
    try {
        throw MediaException(ExceptionType::errorStop, MediaException::fileTypeNotSupported,
                             "MediaModelContext::open file type 3");
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getClassType(), "MediaException");
        EXPECT_EQ(e.getType(), "errorStop");
        EXPECT_EQ(e.getId(), "fileTypeNotSupported");
        EXPECT_EQ(e.getMessage(), "MediaModelContext::open file type 3");
        // The text form puts the id before the type and writes spaces in the message as "^"; the
        // log line starts with the message and puts the type before the id.
        EXPECT_EQ(e.toText(), "MediaException fileTypeNotSupported errorStop MediaModelContext::open^file^type^3 \n");
    }
    ASSERT_EQ(environment.logger.messages.size(), 1u);
    EXPECT_EQ(environment.logger.messages[0], "MediaModelContext::open file type 3\terrorStop\tfileTypeNotSupported");
}
