// The chunk filter over hand-written files: the order of chunks with and
// without the jump to the index, padding, junk, tails, and files that are
// damaged, cut short or lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AviTestMedia.h"
#include "RiffWriter.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "players/media/FileSourceFilter.h"
#include "players/media/ReadRequest.h"
#include "players/media/StreamSourceThreadedFilter.h"
#include "tools/MemoryBuffer.h"

using namespace riff_test;
using namespace avi_test;

namespace {

struct Seen {
    std::string type;
    int32_t size;
    int32_t totalSize;
    std::string bytes;  // the buffer's bytes up to the total size (or less when it holds less)
};

// Every chunk the chunk filter delivers from the file start.
std::vector<Seen> readChunks(Chain& chain, size_t limit = 1000) {
    std::vector<Seen> seen;
    while (seen.size() < limit) {
        std::unique_ptr<AVIChunk> chunk = chain.next();
        if (!chunk) break;
        std::string bytes;
        if (chunk->getMemoryBuffer() != nullptr) {
            const size_t held = std::min<size_t>(chunk->getMemoryBuffer()->getSize(),
                                                 static_cast<size_t>(std::max(chunk->getTotalSize(), 0)));
            bytes.assign(reinterpret_cast<const char*>(chunk->getData()), held);
        }
        seen.push_back({chunk->getType(), chunk->getSize(), chunk->getTotalSize(), bytes});
        chain.release(chunk.release());
    }
    return seen;
}

std::vector<std::string> typesOf(const std::vector<Seen>& seen) {
    std::vector<std::string> types;
    for (const Seen& s : seen) types.push_back(s.type);
    return types;
}

std::vector<std::string> repeat(const std::string& type, size_t count) { return std::vector<std::string>(count, type); }

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kHeader = {"headerChunk"};

// The message of the program's exception a call throws; empty when none.
template <typename Call>
std::string failureOf(Call call) {
    try {
        call();
    } catch (const ZembException& e) {
        return e.getMessage();
    }
    return std::string();
}

}  // namespace

TEST(AviChunkFilter, HeaderThenIndexThenTheEnd) {
    const AviFile file = buildAvi(plainMovie(5));
    auto chain = bytesChain(file.bytes);
    const std::vector<Seen> seen = readChunks(*chain);
    EXPECT_EQ(typesOf(seen), (std::vector<std::string>{"headerChunk", "indexChunk"}));
    EXPECT_EQ(seen[0].totalSize, file.moviDataStart);
    EXPECT_EQ(seen[1].size, 5 * 16);
    EXPECT_EQ(chain->chunks.getMoviPosition(), file.moviDataStart - 4);
    // The stream position counts the chunks delivered since the last reset.
    EXPECT_EQ(chain->chunks.getStreamPosition(), file.moviDataStart + 8 + 5 * 16);
    chain->chunks.seekFromBeginning(file.positions[2]);
    EXPECT_EQ(chain->chunks.getStreamPosition(), 0);
    std::unique_ptr<AVIChunk> video = chain->next();
    EXPECT_EQ(video->getType(), AVIChunk::videoChunk);
    chain->release(video.release());
    EXPECT_EQ(chain->chunks.getStreamPosition(), 8 + 24);
}

// Writers pad the header to leave room for later indexes or to align the
// movie data: the header chunk reads on to the movi list, whatever the
// source's block size, and the movie reads as any other.
TEST(AviChunkFilter, AHeaderPaddedBeyondTheFirstReadIsReadToTheMoviList) {
    struct Case {
        const char* what;
        size_t headerJunk;
        size_t moviJunk;
    };
    const Case cases[] = {{"120000 bytes of JUNK before movi", 0, 120000},
                          {"120000 bytes of JUNK in the header list", 120000, 0},
                          {"just past the first read", 0, AviChunkFilter::headerReadSize - 300},
                          {"3 MB of JUNK before movi", 0, 3 << 20}};
    for (const Case& c : cases) {
        AviLayout layout = plainMovie(6, 40, 3, 1, 20);
        layout.headerJunk = c.headerJunk;
        layout.moviJunk = c.moviJunk;
        const AviFile file = buildAvi(layout);
        for (int32_t block : {1000, 65536}) {
            SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
            auto chain = bytesChain(file.bytes, block, block == 65536);
            EXPECT_EQ(chain->indexPass(), (std::vector<std::string>{"headerChunk", "indexChunk"}));
            ASSERT_NE(chain->header, nullptr);
            EXPECT_EQ(chain->header->getTotalSize(), file.moviDataStart);
            EXPECT_EQ(chain->header->getVideoStreamCount(), 1);
            EXPECT_EQ(chain->header->getAudioStreamCount(), 1);
            EXPECT_EQ(chain->index.getVideoCount(), 6);
            EXPECT_EQ(chain->index.getAudioCount(), 6);
            std::vector<int64_t> positions;
            chain->playPass([&](AVIChunk&, int64_t position) { positions.push_back(position); });
            // The data chunks, then the index chunk: the data read since the
            // reset is shorter than the header.
            ASSERT_FALSE(positions.empty());
            positions.pop_back();
            EXPECT_EQ(positions, file.positions);
        }
    }
}

// Beyond the largest header the file is refused at once, with its reason,
// whether the padding is in the file or only in a size field.
TEST(AviChunkFilter, AHeaderPastTheLargestIsRefused) {
    const std::string tooLong = "The AVI file's header runs past 8 MB without reaching the movie data.";
    AviLayout padded = plainMovie(2);
    padded.moviJunk = AviChunkFilter::largestHeaderSize;
    const std::string declared = "RIFF" + le32(0x7FFFFFF0) + "AVI " + chunkHeader("JUNK", 9 << 20) +
                                 std::string(AviChunkFilter::headerReadSize, 'J');
    for (const std::string& bytes : {buildAvi(padded).bytes, declared}) {
        auto chain = bytesChain(bytes, 65536, true);
        EXPECT_EQ(failureOf([&] { chain->next(); }), tooLong);
    }
    // A file that ends before its movi list keeps its bytes and no streams.
    AviLayout longer = plainMovie(2);
    longer.moviJunk = 400000;
    auto cut = bytesChain(buildAvi(longer).bytes.substr(0, 300000), 65536, true);
    std::unique_ptr<AVIChunk> header = cut->next();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->getType(), AVIChunk::headerChunk);
    EXPECT_EQ(header->getSize(), 300000);
    EXPECT_NE(header->getPayload(), nullptr);
    EXPECT_EQ(dynamic_cast<HeaderChunk&>(*header).getVideoStreamCount(), 0);
    cut->release(header.release());
}

// An odd-sized video chunk carries its pad byte from the file and 8 zero
// bytes after it for the decoder's bit reader.
TEST(AviChunkFilter, OddVideoChunkIsPaddedAndFollowedByZeros) {
    AviLayout layout;
    layout.movi.push_back({"00dc", mpeg4Picture(true, 4095, 'x'), 16});
    layout.movi.push_back({"01wb", std::string(3, 'a'), 0});
    const AviFile file = buildAvi(layout);
    auto chain = bytesChain(file.bytes);
    chain->chunks.setReadIndexFirst(false);
    std::unique_ptr<AVIChunk> header = chain->next();
    std::unique_ptr<AVIChunk> video = chain->next();
    ASSERT_EQ(video->getType(), AVIChunk::videoChunk);
    EXPECT_EQ(video->getSize(), 4095);
    EXPECT_EQ(video->getTotalSize(), 4104);
    ASSERT_GE(video->getMemoryBuffer()->getSize(), 4104u + 8u);
    const std::string held(reinterpret_cast<const char*>(video->getData()), 4104 + 8);
    EXPECT_EQ(held.substr(0, 4104), file.bytes.substr(static_cast<size_t>(file.positions[0]), 4104));
    EXPECT_EQ(held.substr(4104), std::string(8, '\0'));
    std::unique_ptr<AVIChunk> audio = chain->next();
    EXPECT_EQ(audio->getSize(), 3);
    EXPECT_EQ(audio->getTotalSize(), 12);
    for (AVIChunk* chunk : {header.release(), video.release(), audio.release()}) chain->release(chunk);
}

// The chunk orders a consumer sees, over files of every shape the corpus
// of malformed movies holds.
TEST(AviChunkFilter, ChunkOrdersOverTheCorpus) {
    AviLayout junk = plainMovie(3);
    junk.movi.insert(junk.movi.begin() + 1, {"JUNK", std::string(10, 'j'), 0, false});
    junk.movi.insert(junk.movi.begin() + 3, {"ix00", std::string(6, 'i'), 0, false});
    AviLayout palette = plainMovie(3);
    palette.movi.insert(palette.movi.begin() + 2, {"00pc", std::string(8, 'p'), 0, false});
    AviLayout record = plainMovie(3);
    record.movi.insert(record.movi.begin() + 2, {"", list("rec ", chunk("00dc", mpeg4Picture(false, 24))), 0, true, true});
    AviLayout after = plainMovie(3);
    after.afterIndex = std::string(20, 'z');
    AviLayout secondRiff = plainMovie(3);
    secondRiff.afterIndex = "RIFF" + le32(12) + "AVIX" + list("movi", "");
    AviLayout noIndex = plainMovie(3);
    noIndex.index = IndexForm::none;
    AviLayout truncated = plainMovie(3);
    truncated.index = IndexForm::truncated;
    AviLayout tooLong = plainMovie(3);
    tooLong.index = IndexForm::longerThanFile;

    struct Case {
        const char* what;
        AviLayout layout;
        std::vector<std::string> indexFirst;  // from the file start with the jump to the index
        std::vector<std::string> inOrder;     // from the file start without it
        std::string failure;                  // what reading in file order fails with
    };
    const auto data3 = repeat("videoChunk", 3);
    const Case cases[] = {
        {"plain", plainMovie(3), kHeader + std::vector<std::string>{"indexChunk"},
         kHeader + data3 + std::vector<std::string>{"indexChunk"}, ""},
        {"JUNK and ix00 in the movi list", junk, kHeader + std::vector<std::string>{"indexChunk"},
         kHeader + std::vector<std::string>{"videoChunk", "junkChunk", "videoChunk", "junkChunk", "videoChunk",
                                            "indexChunk"}, ""},
        // Passed as junk, its bytes unread.
        {"a palette change", palette, kHeader + std::vector<std::string>{"indexChunk"},
         kHeader + std::vector<std::string>{"videoChunk", "videoChunk", "junkChunk", "videoChunk", "indexChunk"}, ""},
        // Its list header passes as junk, the chunk it holds as itself.
        {"a record list", record, kHeader + std::vector<std::string>{"indexChunk"},
         kHeader + std::vector<std::string>{"videoChunk", "videoChunk", "junkChunk", "videoChunk", "videoChunk",
                                            "indexChunk"}, ""},
        {"bytes after the index", after, kHeader + std::vector<std::string>{"indexChunk", "tailChunk"},
         kHeader + data3 + std::vector<std::string>{"indexChunk", "tailChunk"}, ""},
        {"a second RIFF form after the index", secondRiff, kHeader + std::vector<std::string>{"indexChunk", "tailChunk"},
         kHeader + data3 + std::vector<std::string>{"indexChunk", "tailChunk"}, ""},
        // Without an index after the movi list the chunks are read instead.
        {"no index", noIndex, kHeader + data3, kHeader + data3, ""},
        {"a truncated index", truncated, kHeader + std::vector<std::string>{"junkChunk"} + data3, kHeader + data3, ""},
        {"an index longer than the file", tooLong, kHeader + std::vector<std::string>{"junkChunk"} + data3,
         kHeader + data3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AviFile file = buildAvi(c.layout);
        auto first = bytesChain(file.bytes);
        EXPECT_EQ(typesOf(readChunks(*first)), c.indexFirst);
        auto inOrder = bytesChain(file.bytes);
        inOrder->chunks.setReadIndexFirst(false);
        std::vector<Seen> seen;
        EXPECT_EQ(failureOf([&] { seen = readChunks(*inOrder); }), c.failure);
        if (c.failure.empty()) {
            EXPECT_EQ(typesOf(seen), c.inOrder);
        }
    }
}

// Junk arrives with its bytes; a tail counts what follows the index but
// holds only zeros: 20 bytes after the index are a header of 8 and a tail
// of 12.
TEST(AviChunkFilter, JunkBytesAndTailLength) {
    AviLayout layout = plainMovie(1);
    layout.movi.push_back({"ix01", "abcdef", 0, false});
    layout.afterIndex = std::string(20, 'z');
    const AviFile file = buildAvi(layout);
    auto chain = bytesChain(file.bytes);
    chain->chunks.setReadIndexFirst(false);
    const std::vector<Seen> seen = readChunks(*chain);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[2].type, AVIChunk::junkChunk);
    EXPECT_EQ(seen[2].bytes, chunk("ix01", "abcdef"));
    EXPECT_EQ(seen[4].type, AVIChunk::tailChunk);
    EXPECT_EQ(seen[4].totalSize, 12);
    EXPECT_EQ(seen[4].bytes, std::string(12, '\0'));
}

// An index that cannot be read: a junk chunk of total size 0, then the data
// chunks from the movi data start; after the reset of the play pass the
// stream ends at that index again.
TEST(AviChunkFilter, UnreadableIndexSendsBackToTheMoviData) {
    AviLayout layout = plainMovie(4);
    layout.index = IndexForm::truncated;
    const AviFile file = buildAvi(layout);
    auto chain = bytesChain(file.bytes);
    const std::vector<Seen> seen = readChunks(*chain);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[1].type, AVIChunk::junkChunk);
    EXPECT_EQ(seen[1].totalSize, 0);
    EXPECT_EQ(seen[2].bytes, file.bytes.substr(static_cast<size_t>(file.positions[0]), 32));
    // Without the jump, an unreadable index ends the stream: no going round.
    AviLayout empty;
    empty.index = IndexForm::truncated;
    empty.movi.push_back({"00dc", mpeg4Picture(true, 24), 16});
    auto inOrder = bytesChain(buildAvi(empty).bytes);
    inOrder->chunks.setReadIndexFirst(false);
    EXPECT_EQ(typesOf(readChunks(*inOrder, 50)), kHeader + std::vector<std::string>{"videoChunk"});
    // An empty movi list with an unreadable index goes back once.
    AviLayout nothing;
    nothing.index = IndexForm::longerThanFile;
    auto once = bytesChain(buildAvi(nothing).bytes);
    EXPECT_EQ(typesOf(readChunks(*once, 50)), kHeader + std::vector<std::string>{"junkChunk"});
}

// Sizes that lie: each chunk is checked against what the file still holds
// before a buffer is sized for it, and a chunk cut short ends the stream.
TEST(AviChunkFilter, LyingSizesEndTheStreamWithoutAllocating) {
    struct Case {
        const char* what;
        uint32_t size;
    };
    for (const Case& c : {Case{"near 4 GiB", 0xFFFFFFF7u}, Case{"negative as 32 bits", 0x80000000u},
                          Case{"just past the end", 25u}, Case{"2 GiB less one", 0x7FFFFFFFu}}) {
        SCOPED_TRACE(c.what);
        AviLayout layout = plainMovie(2);
        layout.index = IndexForm::none;
        layout.movi.push_back({"", chunkHeader("00dc", c.size) + std::string(24, 'x'), 0, false, true});
        const AviFile file = buildAvi(layout);
        for (const char* fourCC : {"00dc", "01wb", "JUNK"}) {
            std::string bytes = file.bytes;
            bytes.replace(static_cast<size_t>(file.positions[2]), 4, fourCC);
            auto chain = bytesChain(bytes);
            chain->chunks.setReadIndexFirst(false);
            EXPECT_EQ(typesOf(readChunks(*chain)), kHeader + repeat("videoChunk", 2)) << fourCC;
            for (int i = 0; i < 3; ++i) {
                auto* buffer = static_cast<MemoryBuffer*>(chain->pool.pool.acquire());
                EXPECT_LE(buffer->getSize(), 200000u);
                chain->pool.pool.release(buffer);
            }
        }
    }
}

// Bytes where a chunk should start that cannot be read as one (a damaged
// name, zeros a download left, a size past the file) are stepped over: by
// the index where it names the chunk (its name alone damaged: read as the
// entry says; else an empty chunk of the entry's kind in its place), else to
// the next readable chunk header, an empty chunk of the kind its name gives
// (junk when it gives none) standing for what was stepped over. The chunks
// after it keep their positions; where nothing readable follows the stream
// ends, with the damage told.
TEST(AviChunkFilter, UnreadableBytesAreSteppedOverToTheNextReadableChunk) {
    struct Delivered {
        std::string type;
        int64_t position;
        int32_t size;
        bool operator==(const Delivered& o) const {
            return type == o.type && position == o.position && size == o.size;
        }
    };
    const AviLayout layout = plainMovie(8, 40, 4, 1, 16);
    AviLayout unindexed = layout;
    unindexed.index = IndexForm::none;
    const AviFile file = buildAvi(layout);
    const AviFile bare = buildAvi(unindexed);
    // The same with each sound chunk a frame of MP3 at the stream's rate
    // (MPEG-1 layer III, 128 kbit/s, 44.1 kHz).
    AviLayout framed = unindexed;
    for (MoviPiece& piece : framed.movi) {
        if (piece.fourCC == "01wb") piece.payload = std::string("\xFF\xFB\x90\x64", 4) + std::string(12, 's');
    }
    const AviFile mp3 = buildAvi(framed);
    const auto renamed = [](std::string bytes, int64_t at, const char* name) { return bytes.replace(size_t(at), 4, name); };
    const auto& at = file.positions;
    // The pieces from `first` as they stand in the file.
    const auto asFiled = [&](size_t first, size_t last) {
        std::vector<Delivered> out;
        for (size_t i = first; i < last; ++i) {
            out.push_back({i % 2 == 0 ? "videoChunk" : "audioChunk", at[i], i % 2 == 0 ? 40 : 16});
        }
        return out;
    };
    const auto plus = [](std::vector<Delivered> a, const std::vector<Delivered>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto zeroed = [](std::string bytes, int64_t from, int64_t to) {
        bytes.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), std::string(static_cast<size_t>(to - from), '\0'));
        return bytes;
    };
    std::string farSize = bare.bytes;
    farSize.replace(static_cast<size_t>(at[4]) + 4, 4, le32(0x7FFFFFF0));
    // A hole that ends inside a picture whose bytes after it read as a
    // picture header, whose size leads into the next chunk: no chunk.
    std::string falseHeader = zeroed(bare.bytes, at[4], at[4] + 18);
    falseHeader.replace(static_cast<size_t>(at[4]) + 18, 8, "00dc" + le32(20));
    const int64_t moviEnd = at[15] + 16 + 8;
    struct Case {
        const char* what;
        std::string bytes;
        bool withIndex;
        std::vector<Delivered> expected;
        bool damageTold;
    };
    const Case cases[] = {
        {"a picture's name zeroed, with its index", zeroed(file.bytes, at[4], at[4] + 4), true, asFiled(0, 16), false},
        // Without an index a chunk whose name is damaged, whose size leads
        // to the next chunk, is told by its bytes: a picture by its start
        // code, sound by its frame header; else it is passed over.
        {"a picture's name zeroed, without an index", zeroed(bare.bytes, at[4], at[4] + 4), false, asFiled(0, 16),
         true},
        {"a picture named idx1, without an index", renamed(bare.bytes, at[4], "idx1"), false, asFiled(0, 16), false},
        {"a sound chunk named RIFF, its bytes a frame's, without an index", renamed(mp3.bytes, at[5], "RIFF"), false,
         asFiled(0, 16), false},
        {"a sound chunk named idx1, its bytes no frame's, without an index", renamed(bare.bytes, at[5], "idx1"), false,
         plus(plus(asFiled(0, 5), {{"junkChunk", at[5], 0}}), asFiled(6, 16)), false},
        {"zeros over a picture and its sound, with the index", zeroed(file.bytes, at[4], at[6]), true,
         plus(plus(asFiled(0, 4), {{"videoChunk", at[4], 0}, {"audioChunk", at[5], 0}}), asFiled(6, 16)), true},
        {"zeros over a picture and its sound, without an index", zeroed(bare.bytes, at[4], at[6]), false,
         plus(plus(asFiled(0, 4), {{"junkChunk", at[4], 0}}), asFiled(6, 16)), true},
        {"a picture's size past the file, without an index", farSize, false,
         plus(plus(asFiled(0, 4), {{"videoChunk", at[4], 0}}), asFiled(5, 16)), true},
        {"zeros up to the end of the movie data", zeroed(bare.bytes, at[12], moviEnd), false, asFiled(0, 12), true},
        {"zeros into a picture whose bytes then read as a picture header, without an index", falseHeader, false,
         plus(plus(asFiled(0, 4), {{"junkChunk", at[4], 0}}), asFiled(5, 16)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto chain = bytesChain(c.bytes);
        chain->indexPass();
        if (c.withIndex) chain->chunks.setIndex(&chain->index);
        std::vector<Delivered> delivered;
        chain->playPass([&](AVIChunk& chunk, int64_t position) {
            delivered.push_back({chunk.getType(), position, chunk.getSize()});
            // What a chunk delivers is what the file holds there.
            if (chunk.getSize() > 0) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.getPayload()), size_t(chunk.getSize())),
                          c.bytes.substr(static_cast<size_t>(position) + 8, size_t(chunk.getSize())));
            }
        });
        EXPECT_EQ(delivered.size(), c.expected.size());
        for (size_t i = 0; i < std::min(delivered.size(), c.expected.size()); ++i) {
            EXPECT_TRUE(delivered[i] == c.expected[i]) << i << ": " << delivered[i].type << " at "
                                                        << delivered[i].position << " of " << delivered[i].size;
        }
        EXPECT_EQ(chain->chunks.getDamage().empty(), !c.damageTold) << chain->chunks.getDamage();
    }
}

// Padding between the movi list and its index is stepped over on the jump
// to the index, which is read as it stands (the movie was read as one
// without an index).
TEST(AviChunkFilter, PaddingBeforeTheIndexIsSteppedOver) {
    const AviFile file = buildAvi(plainMovie(3));
    std::string bytes = file.bytes;
    bytes.insert(bytes.rfind("idx1"), chunk("JUNK", std::string(300, '\0')) + chunk("JUNK", std::string(7, 'j')));
    bytes.replace(4, 4, le32(static_cast<uint32_t>(bytes.size() - 8)));
    auto chain = bytesChain(bytes);
    EXPECT_EQ(typesOf(readChunks(*chain)), kHeader + std::vector<std::string>{"indexChunk"});
}

// A hole is looked past for resyncDistance bytes, no further: the chunks
// after a longer one are not searched for, and the stream ends at it.
TEST(AviChunkFilter, TheSearchPastAHoleIsBounded) {
    for (const int64_t hole : {AviChunkFilter::resyncDistance - 64, AviChunkFilter::resyncDistance + 64}) {
        AviLayout layout = plainMovie(4, 40, 4, 0);
        layout.index = IndexForm::none;
        layout.movi.insert(layout.movi.begin() + 2, {"", std::string(static_cast<size_t>(hole), '\0'), 0, false, true});
        auto chain = bytesChain(buildAvi(layout).bytes);
        int pictures = 0;
        chain->playPass([&](AVIChunk& chunk, int64_t) { pictures += chunk.getType() == AVIChunk::videoChunk ? 1 : 0; });
        EXPECT_EQ(pictures, hole < AviChunkFilter::resyncDistance ? 4 : 2) << hole;
    }
}

// A movi list that claims more than the file holds (a file cut short): the
// jump to the index is refused, and the data chunks are read as they come
// up to the cut.
TEST(AviChunkFilter, CutFileIsReadUpToTheCut) {
    const AviFile file = buildAvi(plainMovie(6));
    const std::string cut = file.bytes.substr(0, static_cast<size_t>(file.positions[4]) + 10);
    auto chain = bytesChain(cut);
    EXPECT_EQ(typesOf(readChunks(*chain)), kHeader + repeat("videoChunk", 4));
    // Without its last pad byte the last chunk of a file is whole.
    AviLayout odd;
    odd.index = IndexForm::none;
    odd.movi.push_back({"00dc", mpeg4Picture(true, 25), 16});
    const AviFile oddFile = buildAvi(odd);
    auto padless = bytesChain(oddFile.bytes.substr(0, oddFile.bytes.size() - 1));
    const std::vector<Seen> seen = readChunks(*padless);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].size, 25);
    EXPECT_EQ(seen[1].bytes.substr(8, 25), mpeg4Picture(true, 25));
}

// Every prefix of a movie with sound, read with and without the jump. A
// prefix that holds the whole header plays every data chunk that lies whole
// in it, in file order, and then ends, also for the reads after the end (a
// chunk cut short must not leave its payload to be read as the next chunk
// header). A shorter prefix ends cleanly or with the program's own
// exception.
TEST(AviChunkFilter, EveryPrefixEndsCleanly) {
    AviLayout layout = plainMovie(6, 21, 3, 1, 13);
    layout.afterIndex = "JUNK" + le32(4) + "jjjj";
    const AviFile file = buildAvi(layout);
    const std::string& bytes = file.bytes;
    for (size_t length = 0; length <= bytes.size(); ++length) {
        // The data chunks whose payload the prefix holds (a missing pad byte
        // after the last one is no loss).
        std::vector<int64_t> whole;
        for (size_t i = 0; i < layout.movi.size(); ++i) {
            const int64_t end = file.positions[i] + 8 + static_cast<int64_t>(layout.movi[i].payload.size());
            if (end <= static_cast<int64_t>(length)) whole.push_back(file.positions[i]);
        }
        const bool headerWhole = static_cast<int64_t>(length) >= file.moviDataStart;
        for (bool indexFirst : {true, false}) {
            SCOPED_TRACE("length " + std::to_string(length) + (indexFirst ? " index first" : " in file order"));
            auto chain = bytesChain(bytes.substr(0, length), 7, length % 2 == 0);
            chain->chunks.setReadIndexFirst(indexFirst);
            std::vector<int64_t> played;
            try {
                chain->indexPass();
                chain->playPass([&](AVIChunk& chunk, int64_t position) {
                    if (chunk.getType() == AVIChunk::videoChunk || chunk.getType() == AVIChunk::audioChunk) {
                        played.push_back(position);
                    }
                });
                std::unique_ptr<AVIChunk> after = chain->next();
                EXPECT_FALSE(after) << after->getType();
                if (after) chain->release(after.release());
            } catch (const ZembException& e) {
                if (headerWhole) {
                    ADD_FAILURE() << e.getMessage();
                }
                continue;
            }
            if (headerWhole) {
                EXPECT_EQ(played, whole);
            }
        }
    }
}

// Chunks reach the consumer whole from a read-ahead source and from a
// buffered file source in small blocks.
TEST(AviChunkFilter, SameChunksFromEverySource) {
    AviLayout layout = plainMovie(40, 3001, 7, 2, 417);
    layout.afterIndex = std::string(33, 't');
    const AviFile file = buildAvi(layout);
    TempFolder folder;
    const std::string path = folder.write("movie.avi", file.bytes);
    auto reference = bytesChain(file.bytes);
    reference->chunks.setReadIndexFirst(false);
    const std::vector<Seen> expected = readChunks(*reference);
    ASSERT_EQ(expected.size(), 1 + 120 + 2u);

    std::vector<std::unique_ptr<SourceFilter>> sources;
    sources.push_back(std::make_unique<FileSourceFilter>(nullptr, 512, true));
    auto threaded = std::make_unique<StreamSourceThreadedFilter>();
    threaded->setMaxBufferSize(65536);
    threaded->init();
    sources.push_back(std::move(threaded));
    for (std::unique_ptr<SourceFilter>& source : sources) {
        source->open(path);
        Chain chain(std::move(source));
        chain.chunks.setReadIndexFirst(false);
        const std::vector<Seen> seen = readChunks(chain);
        ASSERT_EQ(seen.size(), expected.size()) << chain.source->getClassType();
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].type, expected[i].type) << i;
            EXPECT_EQ(seen[i].bytes, expected[i].bytes) << i;
        }
    }
}

TEST(AviChunkFilter, FailuresOfTheInput) {
    const AviFile file = buildAvi(plainMovie(3, 60000));
    const std::vector<unsigned char> bytes(file.bytes.begin(), file.bytes.end());
    struct Case {
        int64_t failAt;
        const char* message;
    };
    // Past the bytes read for the header: in a chunk header, in a payload.
    for (const Case& c : {Case{file.positions[2] + 2, "AviChunkFilter::read unknown exception"},
                          Case{file.positions[2] + 20, "AviChunkFilter::resolveChunk unknown exception"}}) {
        auto failing = std::make_unique<StreamSourceFilter>(
            nullptr, std::make_unique<media_test::FailingStream>(bytes, c.failAt), 1000, false);
        Chain chain(std::move(failing));
        chain.chunks.setReadIndexFirst(false);
        EXPECT_EQ(failureOf([&] { readChunks(chain); }), c.message);
        // The chunks delivered before went back; nothing was lost from the pool.
        EXPECT_EQ(chain.pool.pool.getIdleCount(), 1u);
    }
    // Without a pool or a byte source there is nothing to read into.
    auto noPool = bytesChain(file.bytes);
    noPool->chunks.setPool(nullptr);
    EXPECT_EQ(failureOf([&] { noPool->next(); }), "AviChunkFilter has no buffer pool to read into");
    AviChunkFilter alone;
    ReadRequest request(CHUNK, 1);
    EXPECT_EQ(failureOf([&] { alone.read(request); }), "AviChunkFilter needs a byte source as its input filter");
}
