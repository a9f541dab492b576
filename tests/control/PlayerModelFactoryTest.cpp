/*
 * Checks that PlayerModelFactory makes each media and model class by its exact name, and then that
 * a graph loaded from XML with it is wired and works. The chain case writes a file of known bytes,
 * loads filters, a buffer pool and an index, and checks links, configured values and defaults. It
 * then reads the file through three kinds of source filter, which must deliver the same bytes, and
 * ends with a read that runs past the end of the file.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "framework/GraphFactory.h"
#include "framework/ObjectPool.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/Mpeg4FlexMuxFilter.h"
#include "mp4/Mpeg4PlayModelStrategy.h"
#include "mp4/Mpeg4SyncLayerFilter.h"
#include "mp4/Mpeg4SyncLayerThreadedFilter.h"
#include "mp4/Mpeg4TrickPlayModelStrategy.h"
#include "players/control/PersistentDataAccess.h"
#include "players/control/PlayerModel.h"
#include "players/control/PlayerModelFactory.h"
#include "players/control/PreferencesModel.h"
#include "players/control/RegistrationModel.h"
#include "players/control/VersionModel.h"
#include "players/media/AviAudioVideoChunkSplitter.h"
#include "players/media/AviChunkFilter.h"
#include "players/media/AviSyncLayerFilter.h"
#include "players/media/FileSourceFilter.h"
#include "players/media/IndexAVI.h"
#include "players/media/IndexFilter.h"
#include "players/media/MemoryBufferPoolImpl.h"
#include "players/media/PlaybackFacade.h"
#include "players/media/PlaybackThread.h"
#include "players/media/ReadRequest.h"
#include "players/media/StreamSourceFilter.h"
#include "players/media/StreamSourceThreadedFilter.h"
#include "players/media/SyncLayerFilter.h"
#include "tools/MemoryBuffer.h"

namespace {

// A null from create() fails the cast and ends the test before getClassType() is reached.
// Comparing the reported class name as well catches a table row that makes a derived class in
// place of the one named.
template <typename T>
bool makes(PlayerModelFactory& factory, const std::string& name) {
    std::unique_ptr<GraphNodePattern> object(factory.create(name));
    return dynamic_cast<T*>(object.get()) != nullptr && object->getClassType() == name;
}

}  // namespace

TEST(PlayerModelFactory, MakesEachClassOfItsTableByItsExactName) {
    PlayerModelFactory factory;
    EXPECT_TRUE(makes<PlayerModel>(factory, "PlayerModel"));
    EXPECT_TRUE(makes<StreamSourceFilter>(factory, "StreamSourceFilter"));
    EXPECT_TRUE(makes<StreamSourceThreadedFilter>(factory, "StreamSourceThreadedFilter"));
    EXPECT_TRUE(makes<AviAudioVideoChunkSplitter>(factory, "AviAudioVideoChunkSplitter"));
    EXPECT_TRUE(makes<MemoryBufferPoolImpl>(factory, "MemoryBufferPoolImpl"));
    EXPECT_TRUE(makes<PreferencesModel>(factory, "PreferencesModel"));
    EXPECT_TRUE(makes<FileSourceFilter>(factory, "FileSourceFilter"));
    EXPECT_TRUE(makes<RegistrationModel>(factory, "RegistrationModel"));
    EXPECT_TRUE(makes<VersionModel>(factory, "VersionModel"));
    EXPECT_TRUE(makes<PersistentDataAccess>(factory, "PersistentDataAccess"));
    EXPECT_TRUE(makes<IndexAVI>(factory, "IndexAVI"));
    EXPECT_TRUE(makes<AviChunkFilter>(factory, "AviChunkFilter"));
    EXPECT_TRUE(makes<IndexFilter>(factory, "IndexFilter"));
    EXPECT_TRUE(makes<SyncLayerFilter>(factory, "SyncLayerFilter"));
    EXPECT_TRUE(makes<AviSyncLayerFilter>(factory, "AviSyncLayerFilter"));
    EXPECT_TRUE(makes<Mpeg4AtomFilter>(factory, "Mpeg4AtomFilter"));
    EXPECT_TRUE(makes<Mpeg4FlexMuxFilter>(factory, "Mpeg4FlexMuxFilter"));
    EXPECT_TRUE(makes<Mpeg4SyncLayerFilter>(factory, "Mpeg4SyncLayerFilter"));
    EXPECT_TRUE(makes<Mpeg4SyncLayerThreadedFilter>(factory, "Mpeg4SyncLayerThreadedFilter"));
    EXPECT_TRUE(makes<Mpeg4PlayModelStrategy>(factory, "Mpeg4PlayModelStrategy"));
    EXPECT_TRUE(makes<Mpeg4TrickPlayModelStrategy>(factory, "Mpeg4TrickPlayModelStrategy"));
    EXPECT_TRUE(makes<PlaybackFacade>(factory, "PlaybackFacade"));
    EXPECT_TRUE(makes<PlaybackThread>(factory, "PlaybackThread"));
    // The threaded source is a Filter first and a Runner second.
    std::unique_ptr<GraphNodePattern> threaded(factory.create("StreamSourceThreadedFilter"));
    EXPECT_NE(dynamic_cast<Runner*>(threaded.get()), nullptr);

    // Filters hold state such as their open file and position, so each call has to give a new
    // object. Keeping the first alive rules out equal addresses through reused memory.
    std::unique_ptr<GraphNodePattern> first(factory.create("FileSourceFilter"));
    std::unique_ptr<GraphNodePattern> second(factory.create("FileSourceFilter"));
    EXPECT_NE(first.get(), second.get());
}

// Near misses in case and blanks, the empty string, classes made elsewhere and the general types
// Filter and SourceFilter must all give null rather than an exception, so that a loader can go on
// to ask another factory.
TEST(PlayerModelFactory, OtherNamesYieldNull) {
    PlayerModelFactory factory;
    for (const char* name : {"playermodel", "PlayerModel ", " PlayerModel", "", "UIHandler", "PlayStoppedState",
                             "ObjectPool", "HttpCommuncationModel", "Filter", "SourceFilter"}) {
        EXPECT_EQ(factory.create(name), nullptr) << name;
    }
}

TEST(PlayerModelFactory, BuildsAWiredChainFromXml) {
    // Declared first and so destroyed last, the folder outlives the graph whose filters open the
    // file in it.
    TempFolder folder;
    std::string bytes;
    // The second term shifts the pattern by one every 256 bytes: byte 0 is 0, byte 256 is 3328 +
    // 1, which is 1 after the cut to eight bits. Without it the content would repeat every 256
    // bytes and data read from a neighbouring block could pass as correct.
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 13 + i / 256));
    const std::string path = folder.write("movie.avi", bytes);

    // The factory is handed over by address, so it is declared before the loader and the graph and
    // outlives both.
    PlayerModelFactory models;
    GraphFactory graph;
    graph.addFactory(&models);
    // The pool names its maker by link although the maker is its own child. ObjectPool and
    // GraphNode come from GraphFactory, as the model factory does not make a pool. The stream
    // filter gets no attributes, which lets its defaults be checked below.
    std::unique_ptr<GraphNodePattern> root(graph.loadString(
        "<zb:GraphNode name=\"media\">"
        // The pool's maker is its child, so it outlives the pool's last use of it.
        "<zb:ObjectPool name=\"pool\" initialSize=\"2\" chunkPool=\"*buffers\">"
        "<zb:MemoryBufferPoolImpl name=\"buffers\" initialMemoryBufferSize=\"65536\"/>"
        "</zb:ObjectPool>"
        "<zb:FileSourceFilter name=\"source\" maxBufferSize=\"4096\" bufferReads=\"true\"/>"
        "<zb:StreamSourceThreadedFilter name=\"readAhead\" maxBufferSize=\"65536\" bufferReads=\"true\"/>"
        "<zb:StreamSourceFilter name=\"stream\"/>"
        "<zb:AviAudioVideoChunkSplitter name=\"splitter\" inputFilter=\"*source\"/>"
        "<zb:IndexAVI name=\"index\"/>"
        "<zb:AviChunkFilter name=\"chunks\" inputFilter=\"*source\" readIndexFirst=\"false\"/>"
        "<zb:IndexFilter name=\"indexing\" inputFilter=\"*chunks\" indexAVI=\"*index\"/>"
        "</zb:GraphNode>"));
    ASSERT_NE(root, nullptr);

    auto* buffers = dynamic_cast<MemoryBufferPoolImpl*>(root->findGraphNode("buffers"));
    auto* pool = dynamic_cast<ObjectPool*>(root->findGraphNode("pool"));
    auto* source = dynamic_cast<FileSourceFilter*>(root->findGraphNode("source"));
    auto* readAhead = dynamic_cast<StreamSourceThreadedFilter*>(root->findGraphNode("readAhead"));
    auto* stream = dynamic_cast<StreamSourceFilter*>(root->findGraphNode("stream"));
    auto* splitter = dynamic_cast<AviAudioVideoChunkSplitter*>(root->findGraphNode("splitter"));
    // The pointers are used without further tests from here on, so a missing or wrongly typed node
    // has to stop the test.
    ASSERT_TRUE(buffers && pool && source && readAhead && stream && splitter);
    auto* chunks = dynamic_cast<AviChunkFilter*>(root->findGraphNode("chunks"));
    auto* indexing = dynamic_cast<IndexFilter*>(root->findGraphNode("indexing"));
    ASSERT_TRUE(chunks && indexing);
    EXPECT_EQ(chunks->getInputFilter(), source);
    EXPECT_FALSE(chunks->getReadIndexFirst());
    EXPECT_EQ(indexing->getInputFilter(), chunks);
    EXPECT_EQ(indexing->getIndexAVI(), root->findGraphNode("index"));

    EXPECT_EQ(buffers->getInitialMemoryBufferSize(), 65536);
    // Both buffers asked for by initialSize exist as soon as loading ends, before anything is
    // acquired.
    EXPECT_EQ(pool->getIdleCount(), 2u);
    // The pool hands out a general type; the cast holds because this pool's maker is the
    // MemoryBufferPoolImpl, whose configured 65536 bytes show up as the buffer's size.
    auto* buffer = static_cast<MemoryBuffer*>(pool->acquire());
    EXPECT_EQ(buffer->getSize(), 65536u);
    // The buffer goes back before the graph is destroyed, so the pool has its object again when it
    // is taken down.
    pool->release(buffer);
    EXPECT_EQ(splitter->getInputFilter(), source);
    EXPECT_EQ(source->getMaxBufferSize(), 4096);
    EXPECT_TRUE(source->getBufferReads());
    // Values of a filter without attributes: blocks of 1000 bytes and no buffered reading.
    EXPECT_EQ(stream->getMaxBufferSize(), 1000);
    EXPECT_FALSE(stream->getBufferReads());

    // Opened by name, each source delivers the file at once; the read-ahead
    // source in blocks of its configured size.
    for (SourceFilter* filter : {static_cast<SourceFilter*>(source), static_cast<SourceFilter*>(readAhead),
                                 static_cast<SourceFilter*>(stream)}) {
        filter->open(path);
        std::string got(100000, '\0');
        // 100000 bytes are more than any of the block sizes, so a buffering source has to join
        // blocks: 25 of 4096 bytes for the file source, two of 65536 for the read-ahead source.
        ReadRequest request(RAW_BYTES, 100000);
        // The request writes into the string's own memory, which must already have its full size;
        // filling it with zeros first lets the comparison show any part that was not written.
        request.setBuffer(reinterpret_cast<unsigned char*>(&got[0]));
        filter->read(request);
        EXPECT_EQ(request.getReturnedSize(), 100000) << filter->getName();
        EXPECT_EQ(got, bytes.substr(0, 100000)) << filter->getName();
    }
    // The seek drops whatever was read ahead after the first 100000 bytes and returns the new
    // position, counted from the start of the file.
    EXPECT_EQ(readAhead->seekFromBeginning(150000), 150000);
    std::vector<unsigned char> block(70000);
    readAhead->setBufferReads(false);
    // Asks for 70000 bytes at 150000 in a file of 200000. The read stops at the end and reports
    // the 50000 bytes it got; it does not fail.
    ReadRequest one(RAW_BYTES, 70000);
    one.setBuffer(block.data());
    readAhead->read(one);
    EXPECT_EQ(one.getReturnedSize(), 50000);  // what is left: less than one 65536-byte block
}
