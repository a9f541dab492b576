// The standard indexes of an extended AVI file, read from hostile files
// through a reader that counts what it is asked for: the bytes read grow
// with the file, not with its square, however often the super index names
// a damaged index and however many small parts the coverage check looks
// into; and a super index entry that cannot be used never leaves a part
// taken as indexed with chunks missing from its middle.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "players/media/AviExtendedIndex.h"
#include "players/media/HeaderChunk.h"

namespace {

std::string le32(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    return out;
}

std::string le64(uint64_t value) { return le32(static_cast<uint32_t>(value)) + le32(static_cast<uint32_t>(value >> 32)); }

// A standard index of the video stream over pictures at `positions`, each
// of `size` bytes, counted from base 0.
std::string videoIndex(const std::vector<int64_t>& positions, uint32_t size, uint32_t flags = 0) {
    std::string index = std::string("\x02\x00\x00\x01", 4) + le32(static_cast<uint32_t>(positions.size())) + "00dc" +
                        le64(0) + le32(0);
    for (int64_t position : positions) index += le32(static_cast<uint32_t>(position + 8)) + le32(size | flags);
    return "ix00" + le32(static_cast<uint32_t>(index.size())) + index;
}

// A file in memory, read through a reader that counts.
struct CountedFile {
    std::string bytes;
    int64_t reads = 0;
    int64_t bytesRead = 0;

    AviByteReader reader() {
        return [this](int64_t at, unsigned char* out, int64_t count) {
            ++reads;
            bytesRead += count;
            if (at < 0 || count < 0 || at > static_cast<int64_t>(bytes.size()) - count) return false;
            std::memcpy(out, bytes.data() + at, static_cast<size_t>(count));
            return true;
        };
    }
    int64_t size() const { return static_cast<int64_t>(bytes.size()); }
};

void nameIndexes(HeaderChunk& header, const std::vector<int64_t>& positions) {
    header.addVideoStream();
    for (int64_t position : positions) {
        AviSuperIndexEntry entry{};
        entry.position = position;
        header.getVideoStream(0).superIndex.push_back(entry);
    }
}

}  // namespace

TEST(AviExtendedIndex, ADamagedIndexNamedOverAndOverIsReadOnce) {
    // One standard index of 20,000 entries whose last picture is not where
    // it says, named 20,000 times by the super index (a file under 1 MB).
    constexpr int entries = 20000;
    CountedFile file;
    file.bytes = std::string(24, '\0');
    const int64_t indexAt = file.size();
    const int64_t picturesAt = indexAt + 8 + 24 + 8 * entries;
    std::vector<int64_t> pictures;
    for (int k = 0; k < entries; ++k) pictures.push_back(picturesAt + 8 * k);
    file.bytes += videoIndex(pictures, 0);
    for (int k = 0; k < entries; ++k) file.bytes += (k == entries - 1 ? "JUNK" : "00dc") + le32(0);
    file.bytes += std::string(100, '\0');
    HeaderChunk header;
    nameIndexes(header, std::vector<int64_t>(entries, indexAt));

    AviExtendedIndex index(file.reader(), file.size(), {{24, file.size() - 80}, {file.size() - 60, file.size()}});
    index.read(header);
    EXPECT_FALSE(index.indexes(0));
    EXPECT_NE(index.damageOf(0).find("names chunks that are not there"), std::string::npos) << index.damageOf(0);
    // Once the index itself, and a few looks around.
    EXPECT_LT(file.bytesRead, 4 * file.size()) << file.reads << " reads";
}

TEST(AviExtendedIndex, TheCoverageOfThousandsOfSmallPartsIsReadABlockAtATime) {
    // 4,000 parts of 16 empty chunks each, the video's one standard index
    // named past the end of the file: every part is looked into.
    constexpr int partCount = 4000;
    CountedFile file;
    file.bytes = std::string(24, '\0');
    std::vector<AviMoviPart> parts;
    for (int p = 0; p < partCount; ++p) {
        file.bytes += "RIFF" + le32(0) + "AVIX" + "LIST" + le32(0) + "movi";
        const int64_t start = file.size();
        for (int k = 0; k < 16; ++k) file.bytes += "JUNK" + le32(0);
        parts.push_back({start, file.size()});
    }
    HeaderChunk header;
    nameIndexes(header, {file.size() + 100});

    AviExtendedIndex index(file.reader(), file.size(), parts);
    index.read(header);
    EXPECT_TRUE(index.indexes(1));
    // A few reads for each block of the file, not one for each chunk header.
    EXPECT_LT(file.reads, file.size() / 1024 + 100);
    EXPECT_LT(file.bytesRead, 4 * file.size());
}

TEST(AviExtendedIndex, AnUnusableIndexBetweenTwoOfOnePartLeavesThePartToItsChunks) {
    // One part of 30 pictures with a standard index after each ten; the
    // super index names the middle one far past the end of the file, or in
    // the next part.
    CountedFile file;
    file.bytes = std::string(24, '\0');
    std::vector<int64_t> indexes;
    for (int g = 0; g < 3; ++g) {
        std::vector<int64_t> group;
        for (int k = 0; k < 10; ++k) {
            group.push_back(file.size());
            file.bytes += "00dc" + le32(4) + "abcd";
        }
        indexes.push_back(file.size());
        file.bytes += videoIndex(group, 4);
    }
    const int64_t firstEnd = file.size();
    file.bytes += std::string(24, '\0') + "00dc" + le32(0);
    for (const int64_t named : {int64_t{1} << 40, firstEnd + 24}) {
        SCOPED_TRACE(named);
        HeaderChunk header;
        nameIndexes(header, {indexes[0], named, indexes[2]});
        AviExtendedIndex index(file.reader(), file.size(), {{24, firstEnd}, {firstEnd + 24, file.size()}});
        index.read(header);
        // Taken as indexed it would hold 20 of its 30 pictures.
        EXPECT_FALSE(index.indexes(0)) << index.chunksOf(0).pictures.size() << " pictures";
    }
}

TEST(AviExtendedIndex, ASuperIndexEntryPastTheLargestPositionTaintsNoPart) {
    // One part of 10 pictures and its standard index, named by a super index
    // whose second entry is 0xFFFFFFFFFFFFFFFF (taken as the largest
    // position there is): the sum past it wrapped round and the intact part
    // was taken as damaged, or the sanitizer stopped on it.
    CountedFile file;
    file.bytes = std::string(24, '\0');
    std::vector<int64_t> pictures;
    for (int k = 0; k < 10; ++k) {
        pictures.push_back(file.size());
        file.bytes += "00dc" + le32(4) + "abcd";
    }
    const int64_t indexAt = file.size();
    file.bytes += videoIndex(pictures, 4);
    const std::string super = std::string("\x04\x00\x00\x00", 4) + le32(2) + "00dc" + std::string(12, '\0') +
                              le64(static_cast<uint64_t>(indexAt)) + le32(0) + le32(10) +
                              le64(0xFFFFFFFFFFFFFFFFull) + le32(0) + le32(10);
    HeaderChunk header;
    header.addVideoStream();
    header.getVideoStream(0).superIndex =
        AviExtendedIndex::superIndexEntries(reinterpret_cast<const unsigned char*>(super.data()),
                                            static_cast<int64_t>(super.size()));
    ASSERT_EQ(header.getVideoStream(0).superIndex.size(), 2u);
    AviExtendedIndex index(file.reader(), file.size(), {{24, file.size()}});
    index.read(header);
    EXPECT_TRUE(index.indexes(0)) << index.damageOf(0);
    EXPECT_EQ(index.chunksOf(0).pictures.size(), 10u);
}
