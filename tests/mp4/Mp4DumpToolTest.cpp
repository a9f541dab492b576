/*
 * Runs the dump program on a path and checks its result and parts of its text: 0 for a whole file,
 * 1 for a damaged one, 2 for a missing path or a folder. Parts are matched as substrings, so
 * values the tests don't fix are left out of them.
 */
#include <gtest/gtest.h>

#include "BoxWriter.h"
#include "Mp4TestSupport.h"
#include "RunProgram.h"
#include "TempFolder.h"

namespace {

using namespace mp4_test;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Mp4DumpToolTest, PrintsTheTreeWithFieldsAndTracks) {
    const std::string path = clipPath("mp4-44k-faststart.mp4");
    ASSERT_FALSE(path.empty());
    std::string output;
    EXPECT_EQ(test_support::runProgram({MP4_DUMP, path}, &output), 0);
    EXPECT_TRUE(contains(output, "ftyp UnknownAtom offset 0 size 28 header 8\n")) << output;
    // The 28 bytes of ftyp and the 8 of the moov header put mvhd at 36; the newline and two spaces
    // in front pin its depth in the tree.
    EXPECT_TRUE(contains(output, "\n  mvhd MovieHeaderAtom offset 36 size 108 header 8\n    version = 0\n")) << output;
    EXPECT_TRUE(contains(output, "handlerType = \"vide\"")) << output;
    EXPECT_TRUE(contains(output, "[track] handlerType vide trackId 1 language und width 176 height 144")) << output;
    EXPECT_TRUE(contains(output, "objectTypeIndication 0x6b audioFormatTag 0x55 avgBitrate ")) << output;
    EXPECT_TRUE(contains(output, "      DecoderSpecificDescriptor tag 0x05 offset ")) << output;
    EXPECT_FALSE(contains(output, "error:")) << output;
}

TEST(Mp4DumpToolTest, ADamagedFilePrintsWhatWasReadAndTheError) {
    TempFolder folder;
    // ftyp takes 12 bytes and moov 16, so the free box starts at 28 and claims 64 bytes where 16
    // remain.
    const std::string damaged = folder.write("damaged.mp4", box("ftyp", "isom") + box("moov", box("udta", "")) +
                                                                u32(64) + "free" + zeros(8));
    std::string output;
    EXPECT_EQ(test_support::runProgram({MP4_DUMP, damaged}, &output), 1);
    EXPECT_TRUE(contains(output, "moov MovieAtom offset 12 size 16 header 8\n  udta UserDataAtom offset 20")) << output;
    EXPECT_TRUE(contains(output, "error: errorWarning mpeg4DataAlignmentError: Mpeg4AtomFactory::parseAtom() dataSize 64"))
        << output;
    EXPECT_EQ(test_support::runProgram({MP4_DUMP, folder.file("missing.mp4")}, &output), 2);
    EXPECT_EQ(test_support::runProgram({MP4_DUMP, folder.path()}, &output), 2);
}

}  // namespace
