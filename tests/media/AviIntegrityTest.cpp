// The integrity check over files with and without an index, single frames
// read at their entries (also past 2 GiB), and the header-only chunk reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "AviTestMedia.h"
#include "RiffWriter.h"
#include "TempFolder.h"
#include "players/media/AviChunkMetaDataFilter.h"
#include "players/media/AviException.h"
#include "players/media/AviMetaData.h"
#include "players/media/FileSourceFilter.h"
#include "players/media/ReadRequest.h"
#include "players/media/SourceFilterException.h"
#include "players/media/StreamSourceFilter.h"
#include "tools/MemoryBuffer.h"

using namespace riff_test;

namespace {

// The check wired to its chain, as a configuration wires it.
struct Checker {
    Checker() {
        chunks.setInputFilter(&source);
        indexFilter.setInputFilter(&chunks);
        indexFilter.setIndexAVI(&index);
        check.addObjectPointer("sourceFilter", &source);
        check.addObjectPointer("chunkFilter", &chunks);
        check.addObjectPointer("indexFilter", &indexFilter);
        check.addObjectPointer("indexAvi", &index);
    }
    ~Checker() { check.close(); }

    FileSourceFilter source;
    AviChunkFilter chunks;
    IndexFilter indexFilter;
    IndexAVI index;
    AviMetaData check;
};

template <typename Call>
AviException aviFailure(Call call) {
    try {
        call();
    } catch (const AviException& e) {
        return e;
    }
    ADD_FAILURE() << "no AviException";
    return AviException("", "", "");
}

}  // namespace

TEST(AviIntegrity, GoodFileAndItsFrames) {
    TempFolder folder;
    AviLayout layout = plainMovie(9, 24, 4, 1, 10);
    layout.movi[4].payload = mpeg4Picture(true, 301);  // an odd-sized frame
    const AviFile file = buildAvi(layout);
    const std::string path = folder.write("good.avi", file.bytes);
    Checker checker;
    const AviException early = aviFailure([&] { checker.check.readFrame(0); });
    EXPECT_EQ(early.getMessage(), "AviIntegrityCheck::readFrame() faild, readMetaData was not executed successfully ");
    EXPECT_EQ(early.getId(), AviException::frameSeekError);
    EXPECT_EQ(early.getType(), ExceptionType::errorStop);
    EXPECT_EQ(early.getClassType(), "AviException");

    checker.check.checkFile(path);
    EXPECT_EQ(checker.check.getFrameCount(), 9);
    EXPECT_TRUE(checker.check.isIndexChunkFound());
    for (int32_t frame : {0, 2, 8, 1}) {
        std::unique_ptr<AVIChunk> chunk = checker.check.readFrame(frame);
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->getType(), AVIChunk::videoChunk);
        EXPECT_EQ(chunk->getSize(), frame == 2 ? 301 : 24);
        EXPECT_EQ(chunk->getMemoryBuffer(), nullptr);  // back in the pool
    }
    const AviException outside = aviFailure([&] { checker.check.readFrame(9); });
    EXPECT_EQ(outside.getMessage(), "AviIntegrityCheck::readFrame() frame out of range: 9");
}

TEST(AviIntegrity, FilesThatFailTheCheck) {
    TempFolder folder;
    AviLayout noIndex = plainMovie(3);
    noIndex.index = IndexForm::none;
    const std::string good = folder.write("good.avi", buildAvi(plainMovie(3)).bytes);
    const std::string bad = folder.write("noindex.avi", buildAvi(noIndex).bytes);
    const std::string notAvi = folder.write("text.avi", "just some text, no RIFF");
    Checker checker;
    checker.check.checkFile(good);
    // The same object, then a file without "idx1": the second check fails and closes.
    const AviException missing = aviFailure([&] { checker.check.checkFile(bad); });
    EXPECT_EQ(missing.getMessage(), "AviIntegrityCheck::checkFile() IndexChunk not found in file : " + bad);
    EXPECT_EQ(missing.getId(), AviException::headerChunkNotFound);
    EXPECT_EQ(checker.check.getHeaderChunk(), nullptr);
    EXPECT_EQ(checker.index.getVideoFormat(), nullptr);
    EXPECT_THROW(checker.check.readFrame(0), AviException);
    // Anything else first is no AVI header; the filter's own failure closes the file too.
    EXPECT_THROW(checker.check.checkFile(notAvi), ZembException);
    EXPECT_FALSE(checker.source.isOpen());
    const AviException nothing = aviFailure([&] { checker.check.checkFile(folder.file("absent.avi")); });
    EXPECT_EQ(nothing.getMessage(),
              "AviIntegrityCheck::checkFile() HeaderChunk not found in file : " + folder.file("absent.avi"));
    checker.check.checkFile(good);
    EXPECT_EQ(checker.check.getFrameCount(), 3);

    AviMetaData unlinked;
    EXPECT_EQ(aviFailure([&] { unlinked.getFrameCount(); }).getMessage(),
              "AviMetaData::getFrameCount() this->indexAvi == NULL ");
    EXPECT_THROW(unlinked.checkFile(good), ConfigurationException);
    EXPECT_THROW(unlinked.addObjectPointer("chunkFilter", &checker.index), ConfigurationException);
    EXPECT_THROW(unlinked.addObjectPointer("other", &checker.index), ConfigurationException);
}

// An entry whose chunk does not match its index: pointing outside the file,
// or at a chunk of another size.
TEST(AviIntegrity, EntriesThatDoNotMatchTheFile) {
    TempFolder folder;
    AviLayout layout = plainMovie(3);
    AviFile file = buildAvi(layout);
    // Entry 1 points past the end of the file; entry 2 says 25 bytes.
    const size_t index = file.bytes.rfind("idx1") + 8;
    file.bytes.replace(index + 16 + 8, 4, le32(0x7FFF0000));
    file.bytes.replace(index + 32 + 12, 4, le32(25));
    const std::string path = folder.write("lying.avi", file.bytes);
    Checker checker;
    checker.check.checkFile(path);
    EXPECT_THROW(checker.check.readFrame(1), SourceFilterException);
    const AviException size = aviFailure([&] { checker.check.readFrame(2); });
    EXPECT_EQ(size.getMessage(),
              "AviIntegrityCheck::readFrame() seek railed frame: 2 requested size: 25 returned size: 24");
    EXPECT_EQ(checker.check.readFrame(0)->getSize(), 24);
}

// A frame whose chunk's name is damaged is read as its index entry says, as
// playback reads it: one named "idx1" came back as an index chunk, one
// named "RIFF" as a header read from the picture's bytes.
TEST(AviIntegrity, AFrameWhoseChunkNameIsDamagedIsReadByItsEntry) {
    TempFolder folder;
    const AviFile file = buildAvi(plainMovie(3));
    for (const char* name : {"idx1", "RIFF", "\0\0\0\0"}) {
        SCOPED_TRACE(name);
        std::string bytes = file.bytes;
        bytes.replace(static_cast<size_t>(file.positions[1]), 4, std::string(name, 4));
        const std::string path = folder.write("renamed.avi", bytes);
        Checker checker;
        checker.check.checkFile(path);
        for (int32_t frame : {1, 2, 0}) {
            std::unique_ptr<AVIChunk> chunk = checker.check.readFrame(frame);
            ASSERT_TRUE(chunk);
            EXPECT_EQ(chunk->getType(), AVIChunk::videoChunk) << frame;
            EXPECT_EQ(chunk->getSize(), 24) << frame;
        }
    }
}

TEST(AviIntegrity, DurationInWholeMinutes) {
    TempFolder folder;
    AviLayout layout = plainMovie(3);
    layout.video.length = 4500;
    Checker checker;
    checker.check.checkFile(folder.write("long.avi", buildAvi(layout).bytes));
    EXPECT_EQ(checker.check.getFrameCount(), 4500);
    EXPECT_EQ(checker.check.getDurationMinutes(), 3);
    layout.video.length = 1499;
    checker.check.checkFile(folder.write("short.avi", buildAvi(layout).bytes));
    EXPECT_EQ(checker.check.getDurationMinutes(), 0);
}

// A movie past 2 GiB (a sparse file): the jump to its index, offsets above
// 2^31, and a frame read back from beyond 2 GiB.
TEST(AviIntegrity, MoviesLargerThanTwoGigabytes) {
    TempFolder folder;
    const uint32_t gap = 0x90000000u;  // 2.25 GiB of junk between two pictures
    AviLayout head = plainMovie(1);
    head.index = IndexForm::none;
    const AviFile start = buildAvi(head);
    const int64_t moviFourCC = start.moviDataStart - 4;
    const std::string first = chunk("00dc", mpeg4Picture(true, 24));
    const std::string second = chunk("00dc", mpeg4Picture(false, 40, 's'));
    const int64_t secondAt = start.moviDataStart + static_cast<int64_t>(first.size()) + 8 + gap;
    const int64_t moviEnd = secondAt + static_cast<int64_t>(second.size());
    const std::string index = chunk("idx1", "00dc" + le32(16) + le32(4) + le32(24) + "00dc" + le32(0) +
                                                le32(static_cast<uint32_t>(secondAt - moviFourCC)) + le32(40));
    const int64_t fileSize = moviEnd + static_cast<int64_t>(index.size());

    const std::string path = folder.file("large.avi");
    {
        std::ofstream out(path, std::ios::binary);
        std::string bytes = start.bytes.substr(0, static_cast<size_t>(start.moviDataStart));
        bytes.replace(4, 4, le32(static_cast<uint32_t>(fileSize - 8)));
        bytes.replace(static_cast<size_t>(moviFourCC) - 4, 4, le32(static_cast<uint32_t>(moviEnd - moviFourCC)));
        out << bytes << first << chunkHeader("JUNK", gap);
        out.seekp(secondAt);
        out << second << index;
    }
    Checker checker;
    checker.check.checkFile(path);
    EXPECT_EQ(checker.index.getVideoCount(), 2);
    EXPECT_GT(checker.index.getVideoOffset(1), int64_t{1} << 31);
    std::unique_ptr<AVIChunk> far = checker.check.readFrame(1);
    EXPECT_EQ(far->getSize(), 40);

    // The header chunk holds the 64-bit positions.
    HeaderChunk* header = checker.check.getHeaderChunk();
    EXPECT_EQ(header->getMoviPosition(), moviFourCC);
    EXPECT_EQ(header->getIndexPosition() + 4, moviEnd);
}

// The header-only reader takes a chunk's 8 header bytes and skips its
// payload, unless the chunk reaches past the end of the input.
TEST(AviChunkMetaDataFilter, HeaderBytesOnly) {
    class HeaderWalker : public AviChunkMetaDataFilter {
    public:
        using AviChunkMetaDataFilter::AviChunkMetaDataFilter;
        using AviChunkFilter::readChunkHeader;
    };
    const std::string bytes = chunk("00dc", std::string(101, 'p')) + chunk("01wb", "abcd") +
                              chunkHeader("00dc", 5000) + "short";
    StreamSourceFilter source(nullptr, std::make_unique<std::istringstream>(bytes), 1000, false);
    HeaderWalker walker(&source);
    EXPECT_EQ(walker.getClassType(), "AviChunkMetaDataFilter");
    MemoryBuffer buffer;
    struct Step {
        const char* fourCC;
        uint32_t size;
        int64_t answer;
    };
    for (const Step& step : {Step{"00dc", 101, 110}, Step{"01wb", 4, 12}, Step{"00dc", 5000, -1}}) {
        ASSERT_TRUE(walker.readChunkHeader());
        uint32_t size = 0;
        EXPECT_EQ(walker.resolveChunk(&size, buffer), step.answer) << step.fourCC;
        EXPECT_EQ(size, step.size);
        if (step.answer > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.getData()), 4), step.fourCC);
            EXPECT_GE(buffer.getSize(), static_cast<uint32_t>(step.answer));
        }
    }
    EXPECT_LT(buffer.getSize(), 5000u);  // never sized for the chunk that claims more than the input holds
}
