// The index filter filling the frame index from the header, from an "idx1"
// chunk or from the data chunks, and the MPEG-4 key-frame test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AviTestMedia.h"
#include "MediaTestSupport.h"
#include "RiffWriter.h"
#include "framework/ZembException.h"
#include "players/media/FrameList.h"
#include "players/media/LeadingPictureCounter.h"
#include "players/media/Mpeg4KeyframeIndicator.h"
#include "players/media/PackingDelay.h"
#include "players/media/ReadRequest.h"
#include "players/media/RiffBytes.h"
#include "tools/MemoryBuffer.h"

using namespace riff_test;
using namespace avi_test;

namespace {

int32_t readOne(IndexFilter& filter, Chain& chain) {
    ReadRequest request(CHUNK, 1);
    filter.read(request);
    if (request.getChunk() != nullptr) {
        auto* chunk = static_cast<AVIChunk*>(request.getChunk());
        if (auto* header = dynamic_cast<HeaderChunk*>(chunk)) {
            chain.pool.pool.release(header->getMemoryBuffer());
            header->setMemoryBuffer(nullptr);
            chain.header.reset(header);
        } else {
            chain.release(chunk);
        }
    }
    return request.getReturnedSize();
}

// An upstream that hands out the chunks given, then the end.
class ChunkList : public Filter {
public:
    void add(AVIChunk* chunk) { chunks_.push_back(chunk); }
    ~ChunkList() override {
        for (AVIChunk* chunk : chunks_) releaseChunk(chunk, nullptr);
    }
    void read(ReadRequest& request) override {
        if (chunks_.empty()) return;
        request.setChunk(chunks_.front());
        request.setReturnedSize(1);
        chunks_.erase(chunks_.begin());
    }

private:
    std::vector<AVIChunk*> chunks_;
};

// A chunk of a kind no filter makes.
class ForeignChunk : public AVIChunk {
public:
    ForeignChunk() : AVIChunk("foreignChunk") {}
};

// A chunk owning a buffer that holds the chunk as it stands in a file.
template <typename Kind>
AVIChunk* makeChunk(const std::string& fourCC, const std::string& payload) {
    const std::string bytes = chunk(fourCC, payload) + std::string(8, '\0');
    auto* buffer = new MemoryBuffer();
    buffer->set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    auto* made = new Kind();
    made->setMemoryBuffer(buffer);
    made->setSize(static_cast<int32_t>(payload.size()));
    return made;
}

std::string idx1Entry(const std::string& id, uint32_t flags, uint32_t offset, uint32_t size) {
    return id + le32(flags) + le32(offset) + le32(size);
}

}  // namespace

TEST(IndexFilter, IndexChunkFillsTheIndexAtOnce) {
    AviLayout layout;
    layout.withAudio = true;
    layout.movi = {{"00dc", mpeg4Picture(true, 30), 16}, {"01wb", std::string(11, 'a'), 16},
                   {"00db", mpeg4Picture(false, 20), 0}, {"01WB", std::string(7, 'a'), 16},
                   {"00dc", mpeg4Picture(true, 10), 0x11}};
    const AviFile file = buildAvi(layout);
    auto chain = bytesChain(file.bytes);
    EXPECT_EQ(chain->indexPass(), (std::vector<std::string>{"headerChunk", "indexChunk"}));
    IndexAVI& index = chain->index;
    EXPECT_EQ(chain->indexFilter.getFrameList(), nullptr);
    EXPECT_TRUE(chain->indexFilter.isIndexComplete());
    EXPECT_EQ(index.getMoviOffset(), file.moviDataStart);
    EXPECT_EQ(index.getRelativeOffsets(), 1);
    ASSERT_EQ(index.getVideoCount(), 3);
    ASSERT_EQ(index.getAudioCount(), 2);
    EXPECT_EQ(index.getVideoFlags(0), 16u);
    EXPECT_EQ(index.getVideoFlags(1), 0u);
    EXPECT_EQ(index.getVideoFlags(2), 0x11u);
    EXPECT_EQ(index.getVideoSize(2, 1), 10);
    EXPECT_EQ(index.getAudioStart(1), 11);
    EXPECT_EQ(index.getAudioTotalBytes(), 18);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(index.getVideoOffset(i) + index.getMoviOffset() - 12, file.positions[static_cast<size_t>(2 * i)]);
    }
    // The header's properties.
    EXPECT_EQ(index.getFrameRate(), 25.0);
    EXPECT_EQ(index.getVideoFrameCount(), 3);
    EXPECT_EQ(index.getVideoWidth(), 64);
    EXPECT_EQ(index.getVideoHeight(), 48);
    EXPECT_EQ(index.getVideoCodec(), "ZB50");
    EXPECT_EQ(index.getVideoFormat(), chain->header->getVideoFormat(0));
    EXPECT_EQ(index.getAudioFormat(), chain->header->getAudioFormat(0));
    EXPECT_EQ(index.getAudioSampleRate(), 44100);
    EXPECT_EQ(index.getAudioLength(), 2);
}

// Without an index first, every data chunk adds its entry at the start of
// the read after it; the read that ends the stream adds the last.
TEST(IndexFilter, DataChunksAddTheirEntriesOneReadLater) {
    AviLayout layout = plainMovie(3, 24, 2, 1, 10);
    layout.index = IndexForm::none;
    layout.movi.insert(layout.movi.begin() + 2, {"JUNK", "junk", 0, false});
    const AviFile file = buildAvi(layout);
    auto chain = bytesChain(file.bytes);
    chain->chunks.setReadIndexFirst(false);
    IndexAVI& index = chain->index;
    std::vector<int32_t> counts;
    while (readOne(chain->indexFilter, *chain) == 1) counts.push_back(index.getVideoCount() + index.getAudioCount());
    // header, video, audio, junk, video, audio, video, audio, then the end
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 1, 2, 2, 3, 4, 5}));
    EXPECT_EQ(index.getVideoCount() + index.getAudioCount(), 6);
    EXPECT_FALSE(chain->indexFilter.isIndexComplete());
    // File positions, stored in the same form as "idx1" offsets.
    EXPECT_EQ(index.getRelativeOffsets(), 0);
    const std::vector<size_t> videoAt = {0, 3, 5};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(index.getVideoOffset(i) + index.getMoviOffset() - 12, file.positions[videoAt[static_cast<size_t>(i)]]);
        EXPECT_EQ(index.getVideoFlags(i), i % 2 == 0 ? 16u : 0u);  // by the key-frame test
    }
    EXPECT_EQ(index.getAudioStart(2), 20);
}

// A truncated index: entries come from the data chunks of the pass that
// follows, with the key-frame test.
TEST(IndexFilter, TruncatedIndexIsRebuiltFromTheData) {
    AviLayout layout = plainMovie(7, 40, 3, 1, 9);
    layout.index = IndexForm::truncated;
    auto chain = bytesChain(buildAvi(layout).bytes);
    const std::vector<std::string> types = chain->indexPass();
    EXPECT_EQ(types.size(), 2u + 14u);
    EXPECT_EQ(chain->index.getVideoCount(), 7);
    EXPECT_EQ(chain->index.getAudioCount(), 7);
    EXPECT_EQ(chain->index.findNextKeyFrame(1), 3);
    EXPECT_EQ(chain->index.findPreviousKeyFrame(5), 3);
}

// The index arriving after the data chunks is rewritten with where the
// data chunks really lay.
TEST(IndexFilter, LateIndexIsRewrittenFromTheFrameList) {
    AviLayout layout = plainMovie(3, 24, 1, 1, 10);
    const AviFile file = buildAvi(layout);
    auto chain = bytesChain(file.bytes);
    chain->chunks.setReadIndexFirst(false);
    std::string rewritten;
    for (;;) {
        ReadRequest request(CHUNK, 1);
        chain->indexFilter.read(request);
        if (request.getReturnedSize() != 1) break;
        auto* chunk = static_cast<AVIChunk*>(request.getChunk());
        if (chunk->getType() == AVIChunk::indexChunk) {
            rewritten.assign(reinterpret_cast<const char*>(chunk->getPayload()), static_cast<size_t>(chunk->getSize()));
        }
        chain->release(chunk);
    }
    ASSERT_EQ(rewritten.size(), 6u * 16u);
    for (size_t k = 0; k < 6; ++k) {
        const auto* entry = reinterpret_cast<const unsigned char*>(rewritten.data() + 16 * k);
        EXPECT_EQ(riff::read32(entry + 8), static_cast<uint32_t>(file.positions[k]));
        EXPECT_EQ(riff::read32(entry + 12), k % 2 == 0 ? 24u : 10u);
    }
    EXPECT_EQ(chain->index.getVideoCount(), 3);  // from the data chunks, not again from the index
}

TEST(IndexFilter, IndexEntriesByTheirIds) {
    const std::string entries = idx1Entry("00dc", 16, 4, 10) + idx1Entry("01wb", 0, 22, 5) +
                                idx1Entry("01WB", 0, 36, 6) + idx1Entry("00db", 0, 50, 7) +
                                idx1Entry("02tx", 0, 66, 8) + idx1Entry("01wB", 0, 80, 0xFFFFFFF0) + "stray!!!";
    media_test::TestPool pool;
    ChunkList input;
    input.add(makeChunk<IndexChunk>("idx1", entries));
    IndexFilter filter;
    filter.setInputFilter(&input);
    filter.setPool(&pool.pool);
    IndexAVI index;
    filter.setIndexAVI(&index);
    ReadRequest request(CHUNK, 1);
    filter.read(request);
    releaseChunk(request.getChunk(), nullptr);
    EXPECT_EQ(index.getVideoCount(), 3);  // "dc", "db" and any other id
    EXPECT_EQ(index.getAudioCount(), 3);  // "wb" in any case
    EXPECT_EQ(index.getAudioSize(2), INT32_MAX);  // a size field beyond 2 GiB stays the largest size
    EXPECT_EQ(index.getAudioStart(2), 11);
}

TEST(IndexFilter, MemoryBufferRequestsGetTheChunkBytes) {
    media_test::TestPool pool;
    ChunkList input;
    input.add(makeChunk<VideoChunk>("00dc", std::string(100, 'v')));
    auto* tail = makeChunk<TailChunk>("\0\0\0\0", std::string(4, '\0'));
    std::memset(tail->getData(), 0, tail->getMemoryBuffer()->getSize());
    tail->setTotalSize(5000);  // a tail counts more bytes than its buffer holds
    input.add(tail);
    IndexFilter filter;
    filter.setInputFilter(&input);
    IndexAVI index;
    filter.setIndexAVI(&index);
    MemoryBuffer destination;
    ReadRequest request(MEMORY_BUFFER, 1);
    request.setMemoryBuffer(&destination);
    filter.read(request);
    EXPECT_EQ(request.getReturnedSize(), 108);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(destination.getData()), 108) ==
                chunk("00dc", std::string(100, 'v')));
    filter.read(request);
    EXPECT_EQ(request.getReturnedSize(), 5000);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(destination.getData()), 5000) == std::string(5000, '\0'));
    filter.read(request);
    EXPECT_EQ(request.getReturnedSize(), 0);
}

// The flag of a filled index survives a reset (reading single frames adds
// nothing), and the next movie's header starts afresh.
TEST(IndexFilter, CompleteIndexSurvivesResetsUntilTheNextMovie) {
    const AviFile withIndex = buildAvi(plainMovie(4));
    auto chain = bytesChain(withIndex.bytes);
    chain->indexPass();
    ASSERT_TRUE(chain->indexFilter.isIndexComplete());
    chain->indexFilter.reset();
    EXPECT_TRUE(chain->indexFilter.isIndexComplete());
    chain->source->seekFromBeginning(withIndex.positions[0]);
    chain->chunks.reset();
    while (readOne(chain->indexFilter, *chain) == 1) {
    }
    EXPECT_EQ(chain->index.getVideoCount(), 4);

    // A second movie without a readable index through the same filter.
    AviLayout second = plainMovie(3);
    second.index = IndexForm::truncated;
    auto next = bytesChain(buildAvi(second).bytes);
    chain->indexFilter.setInputFilter(&next->chunks);
    next->chunks.setPool(&chain->pool.pool);
    chain->indexFilter.reset();
    chain->index.clear();
    while (readOne(chain->indexFilter, *chain) == 1) {
    }
    EXPECT_EQ(chain->index.getVideoCount(), 3);
}

TEST(IndexFilter, FailuresAndForeignChunks) {
    media_test::TestPool pool;
    media_test::ScriptedChunkFilter script(&pool.pool);
    script.add(media_test::ScriptedChunkFilter::Fail);
    IndexFilter filter;
    filter.setInputFilter(&script);
    filter.setPool(&pool.pool);
    IndexAVI index;
    filter.setIndexAVI(&index);
    ReadRequest request(CHUNK, 1);
    try {
        filter.read(request);
        ADD_FAILURE() << "no exception";
    } catch (const ExecutionException& e) {
        EXPECT_EQ(e.getMessage(), "IndexFilter::read unknown exception");
    }
    // A chunk of a kind the filter does not know ends the stream and goes back.
    ChunkList input;
    input.add(makeChunk<ForeignChunk>("xxxx", "abc"));
    filter.setInputFilter(&input);
    filter.read(request);
    EXPECT_EQ(request.getReturnedSize(), 0);
    // Without an index to fill there is nothing to do.
    IndexFilter unlinked;
    ChunkList one;
    one.add(makeChunk<VideoChunk>("00dc", "abc"));
    unlinked.setInputFilter(&one);
    EXPECT_THROW(unlinked.read(request), ZembException);
    EXPECT_THROW(unlinked.addObjectPointer("indexAVI", &filter), ConfigurationException);
    unlinked.addObjectPointer("indexAVI", &index);
    EXPECT_EQ(unlinked.getIndexAVI(), &index);
}

TEST(Mpeg4KeyframeIndicator, FirstPlaneStartCodeDecides) {
    const std::string code("\0\0\x01\xB6", 4);
    struct Case {
        const char* what;
        std::string bytes;
        bool key;
    };
    const Case cases[] = {
        {"intra", code + "\x10rest", true},
        {"predicted", code + "\x50rest", false},
        {"bidirectional", code + "\x90", false},
        {"no start code", "\x10\x20\x30\x40\x50", false},
        {"start code at the end", "xyz" + code, false},
        {"leading zero bytes", std::string(6, '\0') + code + '\x3F', true},
        {"only the first counts", code + "\x50" + code + "\x10", false},
        {"a volume header first", std::string("\0\0\x01\xB0\x01\0\0\x01\xB5", 9) + code + std::string(1, '\0'), true},
        {"empty", "", false},
    };
    Mpeg4KeyframeIndicator test;
    for (const Case& c : cases) {
        EXPECT_EQ(test.isKeyFrame(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                  static_cast<int64_t>(c.bytes.size())),
                  c.key)
            << c.what;
    }
    EXPECT_FALSE(test.isKeyFrame(nullptr, 10));
}

// The B pictures that follow a key picture in the file, in its own chunk
// (packed frames) or in the chunks after it, up to the next other picture.
TEST(LeadingPictureCounter, CountsTheBPicturesAfterTheKeyPicture) {
    const auto plane = [](char type) { return std::string("\0\0\x01\xB6", 4) + type + "data"; };
    const std::string intra = plane('\x10');
    const std::string predicted = plane('\x50');
    const std::string bidirectional = plane('\x90');
    const std::string volHeader("\0\0\x01\x20\x08", 5);
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        int32_t leading;
        // Chunks the counter still wants after all of them.
        bool open;
    };
    const Case cases[] = {
        {"open group", {volHeader + intra, bidirectional, bidirectional, predicted, bidirectional}, 2, false},
        {"closed group", {intra, predicted, bidirectional, bidirectional}, 0, false},
        {"packed frames", {intra + bidirectional, bidirectional, predicted}, 2, false},
        {"a B picture sought", {bidirectional, bidirectional, predicted}, 0, false},
        {"a dropped picture", {intra, bidirectional, "", bidirectional}, 1, false},
        {"no start code (version 311)", {"\x12\x34\x56", bidirectional}, 0, false},
        {"the chunks end first", {intra, bidirectional}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LeadingPictureCounter counter;
        for (const std::string& chunk : c.chunks) {
            counter.add(reinterpret_cast<const unsigned char*>(chunk.data()), static_cast<int64_t>(chunk.size()));
        }
        EXPECT_EQ(counter.count(), c.leading);
        EXPECT_EQ(counter.isDone(), !c.open);
    }
    LeadingPictureCounter longRun;
    longRun.add(reinterpret_cast<const unsigned char*>(intra.data()), static_cast<int64_t>(intra.size()));
    for (int i = 0; i < 40 && !longRun.isDone(); ++i) {
        longRun.add(reinterpret_cast<const unsigned char*>(bidirectional.data()),
                    static_cast<int64_t>(bidirectional.size()));
    }
    EXPECT_EQ(longRun.count(), LeadingPictureCounter::mostLeading);
}

// How far a packed stream's file holds its pictures back: the place of the
// first packed frame (a reference, then a B picture) less the pictures
// coded before it. B pictures sent as coded, or none packed, give 0. A B
// picture counts only with room for its header after its start code (at a
// time increment resolution of 25, 25 bits): a stray start code at a
// frame's end, which the decoder does not take for a picture, made the
// stream packed there.
TEST(PackingDelay, FromTheFirstPackedFrame) {
    const auto plane = [](char type) { return std::string("\0\0\x01\xB6", 4) + type + "data"; };
    const std::string intra = plane('\x10');
    const std::string predicted = plane('\x50');
    const std::string bidirectional = plane('\x90');
    // Three bytes after the start code: 24 bits.
    const std::string stray = std::string("\0\0\x01\xB6", 4) + "\x90xy";
    struct Case {
        const char* what;
        // Each frame at its place; an empty one stands for a picture of the delay.
        std::vector<std::pair<int64_t, std::string>> frames;
        int32_t delay;
        bool done;
    };
    const Case cases[] = {
        {"two B pictures", {{0, intra}, {1, ""}, {2, ""}, {3, predicted + bidirectional}}, 2, true},
        {"one empty frame more (sound interleaved)",
         {{0, intra}, {1, ""}, {2, ""}, {3, ""}, {4, predicted + bidirectional}},
         3,
         true},
        {"a gap in the decode times (MP4)", {{0, intra}, {3, predicted + bidirectional}}, 2, true},
        {"references first", {{0, intra}, {1, predicted}, {2, ""}, {3, predicted + bidirectional}}, 1, true},
        {"B pictures as coded", {{0, intra}, {1, predicted}, {2, bidirectional}, {3, predicted + bidirectional}}, 0, true},
        {"no packed frame yet", {{0, intra}, {1, predicted}}, 0, false},
        {"a stray B start code",
         {{0, intra}, {1, predicted + stray}, {2, ""}, {3, predicted + bidirectional}},
         1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackingDelay finder(25);
        for (const auto& [place, bytes] : c.frames) {
            finder.add(place, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int64_t>(bytes.size()));
        }
        EXPECT_EQ(finder.delay(), c.delay);
        EXPECT_EQ(finder.isDone(), c.done);
        EXPECT_EQ(finder.isPacked(), c.done && c.delay > 0);
    }
    const auto packed = [](const std::string& frame) {
        return PackingDelay::isPackedFrame(reinterpret_cast<const unsigned char*>(frame.data()),
                                           static_cast<int64_t>(frame.size()), 25);
    };
    EXPECT_TRUE(packed(predicted + bidirectional));
    EXPECT_TRUE(packed(predicted + stray + "z"));
    EXPECT_FALSE(packed(predicted + stray));
    EXPECT_FALSE(packed(bidirectional + predicted));
    EXPECT_FALSE(packed(predicted));
}

// Through the filter the test covers the chunk header and stops 8 bytes
// before the payload ends.
TEST(Mpeg4KeyframeIndicator, ScanOfAChunkStopsEightBytesBeforeItsEnd) {
    const std::string code("\0\0\x01\xB6\x10", 5);
    struct Case {
        std::string payload;
        bool key;
    };
    for (const Case& c : {Case{code + std::string(8, 'x'), true}, Case{code + std::string(3, 'x'), false},
                          Case{std::string(10, 'x') + code + std::string(4, 'x'), false},
                          Case{std::string(10, 'x') + code + std::string(9, 'x'), true}}) {
        media_test::TestPool pool;
        ChunkList input;
        input.add(makeChunk<VideoChunk>("00dc", c.payload));
        IndexFilter filter;
        filter.setInputFilter(&input);
        IndexAVI index;
        filter.setIndexAVI(&index);
        ReadRequest request(CHUNK, 1);
        filter.read(request);
        releaseChunk(request.getChunk(), nullptr);
        filter.read(request);  // adds the entry
        ASSERT_EQ(index.getVideoCount(), 1);
        EXPECT_EQ(index.getVideoFlags(0), c.key ? 16u : 0u) << c.payload.size();
    }
}

TEST(FrameList, DoublesWhenFullAndKeepsItsPairs) {
    FrameList list(16);
    list.append(100, 1);
    list.append(200, 2);
    EXPECT_EQ(list.getCapacity(), 16u);
    list.append(0xFFFFFFF0, 3);  // a position up to 4 GiB fits its field
    EXPECT_EQ(list.getCapacity(), 32u);
    int32_t used = 0;
    const unsigned char* pairs = list.getData(&used);
    ASSERT_EQ(used, 24);
    EXPECT_EQ(riff::read32(pairs), 100u);
    EXPECT_EQ(riff::read32(pairs + 12), 2u);
    EXPECT_EQ(riff::read32(pairs + 16), 0xFFFFFFF0u);
    // A position past 4 GiB does not fit an index entry: recording stops.
    list.append(int64_t{1} << 32, 4);
    list.append(300, 5);
    EXPECT_TRUE(list.isCut());
    EXPECT_EQ(list.getUsed(), 24);
    FrameList standard;
    EXPECT_EQ(standard.getCapacity(), 10000000u);
}

// A movie without "idx1": the opening pass goes on from the header to the
// data chunks, which fill the index (key frames by the picture test), and
// they come in file order from the movi data start.
TEST(IndexFilter, MovieWithoutIndexIsIndexedByItsChunks) {
    AviLayout layout = plainMovie(5, 24, 2, 1, 10);
    layout.index = IndexForm::none;
    const AviFile file = buildAvi(layout);
    auto chain = bytesChain(file.bytes);
    std::vector<std::string> pass = {"headerChunk"};
    for (int i = 0; i < 5; ++i) pass.insert(pass.end(), {"videoChunk", "audioChunk"});
    EXPECT_EQ(chain->indexPass(), pass);
    IndexAVI& index = chain->index;
    ASSERT_EQ(index.getVideoCount(), 5);
    EXPECT_EQ(index.getAudioCount(), 5);
    EXPECT_FALSE(chain->indexFilter.isIndexComplete());
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(index.getMoviOffset() + index.getVideoOffset(i) - 12, file.positions[2 * static_cast<size_t>(i)]);
    }
    EXPECT_EQ(index.findNextKeyFrame(1), 2);
    EXPECT_EQ(index.findPreviousKeyFrame(3), 2);
    std::vector<int64_t> positions;
    chain->playPass([&](AVIChunk& chunk, int64_t position) {
        EXPECT_NE(chunk.getType(), AVIChunk::indexChunk);
        positions.push_back(position);
    });
    EXPECT_EQ(positions, file.positions);
}
