/*
 * Checks the read protocol between media filters from its parts: the base filter, the request
 * record that carries a read, and the chunks and buffers that travel in it. The tests build these
 * objects directly, with no media file, and look at defaults, limits and error messages. Ownership
 * runs through the chunk tests: a chunk only points at its buffer, and what a pool object created
 * goes back through that pool object.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/ObjectPool.h"
#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "players/media/AudioChunkPoolImpl.h"
#include "players/media/Chunk.h"
#include "players/media/Filter.h"
#include "players/media/MemoryBufferPoolImpl.h"
#include "players/media/ReadRequest.h"
#include "players/media/VideoChunkPoolImpl.h"
#include "tools/MemoryBuffer.h"

namespace {

// Runs the action and turns a thrown ZembException into its message for text searches. The
// fallback text holds none of the searched phrases, so an action that fails to throw fails its
// test; other exception types pass through.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ZembException& e) {
        return e.getMessage();
    }
    return "no exception";
}

}  // namespace

TEST(FilterBase, DefaultOperationsDeliverNothingAndRefuseToSeek) {
    Filter filter;
    ReadRequest request(RAW_BYTES, 100);
    filter.read(request);
    EXPECT_EQ(request.getReturnedSize(), 0);
    EXPECT_EQ(request.getChunk(), nullptr);
    EXPECT_EQ(request.getRequestedSize(), 100);
    EXPECT_EQ(filter.pushBack(8), 0);
    EXPECT_EQ(filter.getCurrentFrame(), 0);
    EXPECT_EQ(filter.getAudioPosition(), 0);
    // The base setters store nothing: after setting frame 5, the frame read back below is still 0.
    filter.setCurrentFrame(5, 1);
    filter.setAudioPosition(5000, 3);
    filter.reset();
    EXPECT_EQ(filter.getCurrentFrame(), 0);

    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // two lambdas have different types and the braced list cannot be deduced.
    for (auto seek : {+[](Filter& f) { f.seekFromBeginning(10); }, +[](Filter& f) { f.seekRelative(-10); }}) {
        try {
            seek(filter);
            FAIL() << "seek did not throw";
        } catch (const ExecutionException& e) {
            EXPECT_EQ(e.getMessage(), "Method Not Implemented");
            EXPECT_EQ(e.getType(), "errorStop");
            EXPECT_EQ(e.getId(), "Unknown");
        }
    }
}

TEST(FilterBase, WiresItsInputAndRefusesOtherLinks) {
    Filter upstream;
    Filter filter;
    EXPECT_EQ(filter.getInputFilter(), nullptr);
    EXPECT_EQ(filter.getPool(), nullptr);
    filter.addObjectPointer("inputFilter", &upstream);
    EXPECT_EQ(filter.getInputFilter(), &upstream);

    Filter second(&upstream);
    EXPECT_EQ(second.getInputFilter(), &upstream);

    // A pool object is accepted as an argument but is no Filter, so the refusal comes at run time.
    // The earlier link must survive the failed call, which the next check on the input confirms.
    MemoryBufferPoolImpl notAFilter;
    EXPECT_NE(messageOf([&] { filter.addObjectPointer("inputFilter", &notAFilter); }).find("not a filter"),
              std::string::npos);
    EXPECT_EQ(filter.getInputFilter(), &upstream);
    EXPECT_NE(messageOf([&] { filter.addObjectPointer("outputFilter", &upstream); })
                  .find(".addObjectPointer() Unhandled object : outputFilter"),
              std::string::npos);
}

TEST(ReadRequestRecord, ConstructorsClearAndCopyAllFields) {
    ReadRequest plain;
    EXPECT_EQ(plain.getMemoryBuffer(), nullptr);
    EXPECT_EQ(plain.getChunk(), nullptr);
    EXPECT_EQ(plain.getBuffer(), nullptr);
    EXPECT_EQ(plain.getRequestedSize(), 0);
    EXPECT_EQ(plain.getReturnedSize(), 0);
    EXPECT_EQ(plain.getPosition(), 0);
    // getType() returns a reference, so this assignment changes the request itself.
    plain.getType() = AVI_VIDEO_CHUNK;
    EXPECT_EQ(plain.getType(), AVI_VIDEO_CHUNK);

    ReadRequest typed(CHUNK, 1);
    EXPECT_EQ(typed.getType(), CHUNK);
    EXPECT_EQ(typed.getRequestedSize(), 1);
    EXPECT_EQ(typed.getChunk(), nullptr);
    EXPECT_EQ(typed.getBuffer(), nullptr);
    EXPECT_EQ(typed.getMemoryBuffer(), nullptr);
    EXPECT_EQ(typed.getReturnedSize(), 0);
    EXPECT_EQ(typed.getPosition(), 0);

    MemoryBuffer memory;
    unsigned char bytes[4];
    Chunk chunk;
    ReadRequest full(RAW_BYTES, 4);
    full.setMemoryBuffer(&memory);
    full.setChunk(&chunk);
    full.setBuffer(bytes);
    full.setReturnedSize(3);
    // 5 << 32 has all its low 32 bits clear, so a position cut to 32 bits anywhere would come back
    // as 0 and be noticed.
    full.setPosition(int64_t{5} << 32);
    ReadRequest copy;
    copy.copy(full);
    EXPECT_EQ(copy.getMemoryBuffer(), &memory);
    EXPECT_EQ(copy.getChunk(), &chunk);
    EXPECT_EQ(copy.getBuffer(), bytes);
    EXPECT_EQ(copy.getType(), RAW_BYTES);
    EXPECT_EQ(copy.getRequestedSize(), 4);
    EXPECT_EQ(copy.getReturnedSize(), 3);
    EXPECT_EQ(copy.getPosition(), int64_t{5} << 32);
}

TEST(ReadRequestRecord, TypeNamesAndCodes) {
    const struct {
        int32_t code;
        const char* name;
    } rows[] = {{0, "MEMORY_BUFFER"},     {1, "CHUNK"},             {2, "AVI_AUDIO_CHUNK"}, {3, "AVI_VIDEO_CHUNK"},
                {4, "MPEG4_AUDIO_CHUNK"}, {5, "MPEG4_VIDEO_CHUNK"}, {6, "RAW_BYTES"}};
    for (const auto& row : rows) {
        EXPECT_EQ(readRequestTypeName(row.code), row.name);
        EXPECT_EQ(readRequestTypeCode(row.name), row.code);
    }
    EXPECT_EQ(readRequestTypeName(7), "");
    EXPECT_EQ(readRequestTypeName(-1), "");
    // Names match by exact case, and an unknown name falls back to RAW_BYTES, while an unknown
    // code gives an empty name. An unknown name therefore cannot be told from "RAW_BYTES" by its
    // code.
    EXPECT_EQ(readRequestTypeCode("chunk"), RAW_BYTES);
    EXPECT_EQ(readRequestTypeCode(""), RAW_BYTES);
}

TEST(ChunkRecord, BufferOutlivesTheChunkAndReturnsToThePoolWithItsSize) {
    MemoryBufferPoolImpl buffers;
    buffers.setInitialMemoryBufferSize(64);
    ObjectPool pool(0, &buffers);

    auto* buffer = static_cast<MemoryBuffer*>(pool.acquire());  // the pool was empty
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getSize(), 64u);
    ASSERT_TRUE(ensureBufferSize(*buffer, 5000));
    EXPECT_EQ(buffer->getSize(), 5000u);
    EXPECT_TRUE(ensureBufferSize(*buffer, 100));  // never shrinks
    EXPECT_EQ(buffer->getSize(), 5000u);

    auto* chunk = new Chunk();
    EXPECT_EQ(chunk->getTime(), 0.0);
    EXPECT_EQ(chunk->getFlag(), 0);
    EXPECT_EQ(chunk->getOffset(), 0);
    EXPECT_EQ(chunk->getSize(), 0);
    EXPECT_EQ(chunk->getData(), nullptr);
    chunk->setMemoryBuffer(buffer);
    EXPECT_EQ(chunk->getData(), buffer->getData());
    delete chunk;
    EXPECT_NE(buffer->getData(), nullptr);  // the chunk never owned it

    chunk = new Chunk();
    chunk->setMemoryBuffer(buffer);
    // Gives the buffer back to the pool and ends the use of the chunk, which must not be touched
    // or deleted afterwards.
    releaseChunk(chunk, &pool);
    EXPECT_EQ(pool.getIdleCount(), 1u);
    auto* again = static_cast<MemoryBuffer*>(pool.acquire());
    EXPECT_EQ(again, buffer);
    // The buffer returns at its grown 5000 bytes, not the initial 64, so a reused buffer may be
    // larger than a new one.
    EXPECT_EQ(again->getSize(), 5000u);
    pool.release(again);
    releaseChunk(nullptr, &pool);
}

TEST(ChunkRecord, PayloadOnlyInsideTheBuffer) {
    MemoryBuffer buffer;
    buffer.allocate(100);
    Chunk chunk;
    chunk.setMemoryBuffer(&buffer);
    // The buffer holds 100 bytes: 8 + 92 ends exactly at its end, 8 + 93 one byte past it, and an
    // empty payload at offset 100 is still inside. In the last row a 32-bit sum would wrap to -2
    // and seem to fit, so the check must not rely on such a sum.
    const struct {
        int32_t offset;
        int32_t size;
        bool inside;
    } rows[] = {{8, 92, true}, {8, 93, false}, {0, 0, true}, {100, 0, true}, {-1, 4, false}, {8, -1, false},
                {0x7fffffff, 0x7fffffff, false}};
    for (const auto& row : rows) {
        chunk.setOffset(row.offset);
        chunk.setSize(row.size);
        unsigned char* payload = chunk.getPayload();
        if (row.inside) {
            EXPECT_EQ(payload, buffer.getData() + row.offset) << row.offset << " " << row.size;
        } else {
            EXPECT_EQ(payload, nullptr) << row.offset << " " << row.size;
        }
    }
    Chunk empty;
    EXPECT_EQ(empty.getPayload(), nullptr);
}

TEST(ChunkRecord, AviChunkKindsAndSizes) {
    AudioChunkPoolImpl audio;
    VideoChunkPoolImpl video;
    // The unique_ptr frees the chunk if a reference cast below throws. Each is released before
    // destroy(), or the chunk would be deleted twice.
    std::unique_ptr<Chunk> a(static_cast<Chunk*>(audio.create()));
    std::unique_ptr<Chunk> v(static_cast<Chunk*>(video.create()));
    EXPECT_EQ(dynamic_cast<AVIChunk&>(*a).getType(), "audioChunk");
    EXPECT_EQ(dynamic_cast<AVIChunk&>(*v).getType(), "videoChunk");
    EXPECT_EQ(a->getOffset(), 8);
    audio.destroy(a.release());
    video.destroy(v.release());
    audio.destroy(nullptr);

    EXPECT_EQ(IndexChunk().getType(), AVIChunk::indexChunk);
    EXPECT_EQ(JunkChunk().getType(), "junkChunk");
    EXPECT_EQ(TailChunk().getType(), "tailChunk");

    VideoChunk chunk;
    chunk.setSize(13);
    EXPECT_EQ(chunk.getSize(), 13);
    // The 13 bytes are padded to 14, and the 8-byte header makes 22.
    EXPECT_EQ(chunk.getTotalSize(), 22);
    chunk.setSize(0x7fffffff);
    // Padding and header would overflow 32 bits here, so the total stays at the largest value.
    EXPECT_EQ(chunk.getTotalSize(), 0x7fffffff);
    EXPECT_EQ(AVIChunk::padToEven(7), 8);
    EXPECT_EQ(AVIChunk::totalSizeFor(8), 16);
}

TEST(ChunkRecord, BufferPoolWithoutSizeMakesEmptyBuffers) {
    MemoryBufferPoolImpl buffers;
    EXPECT_EQ(buffers.getInitialMemoryBufferSize(), 0);
    // A negative size counts as none: the buffer is created with 0 bytes and can still be grown.
    buffers.setInitialMemoryBufferSize(-5);
    std::unique_ptr<MemoryBuffer> buffer(static_cast<MemoryBuffer*>(buffers.create()));
    EXPECT_EQ(buffer->getSize(), 0u);
    EXPECT_TRUE(ensureBufferSize(*buffer, 10));
    buffers.destroy(buffer.release());
    buffers.destroy(nullptr);
}
