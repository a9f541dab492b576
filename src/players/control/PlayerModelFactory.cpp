/*
 * Ties class names given as text to code that builds the matching objects, so the player's models
 * and its media filters, contexts, strategies and threads can be made without the caller knowing
 * their types. One constant table holds the pairs, and create only looks a name up in it. Nothing
 * is kept between calls, and linking the new objects to each other is left to whoever asked for
 * them. A class becomes available by including its header and adding one row.
 */
#include "players/control/PlayerModelFactory.h"

#include "framework/ClassTable.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/Mpeg4FlexMuxFilter.h"
#include "mp4/Mpeg4PlayModelStrategy.h"
#include "mp4/Mpeg4SyncLayerFilter.h"
#include "mp4/Mpeg4SyncLayerThreadedFilter.h"
#include "mp4/Mpeg4TrickPlayModelStrategy.h"
#include "players/control/PersistentDataAccess.h"
#include "players/control/PlayerModel.h"
#include "players/control/PreferencesModel.h"
#include "players/control/RegistrationModel.h"
#include "players/control/VersionModel.h"
#include "players/media/AudioDecoderContext.h"
#include "players/media/AudioDecoderMp3Strategy.h"
#include "players/media/AudioRenderContext.h"
#include "players/media/AviAudioVideoChunkSplitter.h"
#include "players/media/AviChunkFilter.h"
#include "players/media/AviPlayModelStrategy.h"
#include "players/media/AviSyncLayerFilter.h"
#include "players/media/AviTrickPlayModelStrategy.h"
#include "players/media/FileSourceFilter.h"
#include "players/media/IndexAVI.h"
#include "players/media/IndexFilter.h"
#include "players/media/MediaModelContext.h"
#include "players/media/MediaParser.h"
#include "players/media/MemoryBufferPoolImpl.h"
#include "players/media/PlaybackFacade.h"
#include "players/media/PlaybackThread.h"
#include "players/media/StreamSourceFilter.h"
#include "players/media/StreamSourceThreadedFilter.h"
#include "players/media/SyncLayerFilter.h"
#include "players/media/TrickPlayFilter.h"
#include "players/media/VideoDecoderContext.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoRenderContext.h"

namespace {

// Each text equals the name of the class in its makeNode argument. The compiler does not check
// that match, so a misspelled text still builds and the class cannot be found under its real name.
// No text occurs twice, so the order of the rows does not decide which class a name gives; a new
// row must keep to that. The headers above are needed because makeNode must see the whole class to
// construct it.
const ClassRow kRows[] = {
    {"PlayerModel", makeNode<PlayerModel>},
    {"IndexAVI", makeNode<IndexAVI>},
    {"StreamSourceFilter", makeNode<StreamSourceFilter>},
    {"StreamSourceThreadedFilter", makeNode<StreamSourceThreadedFilter>},
    {"AviChunkFilter", makeNode<AviChunkFilter>},
    {"IndexFilter", makeNode<IndexFilter>},
    {"AviAudioVideoChunkSplitter", makeNode<AviAudioVideoChunkSplitter>},
    {"SyncLayerFilter", makeNode<SyncLayerFilter>},
    {"AviSyncLayerFilter", makeNode<AviSyncLayerFilter>},
    {"TrickPlayFilter", makeNode<TrickPlayFilter>},
    {"MemoryBufferPoolImpl", makeNode<MemoryBufferPoolImpl>},
    {"Mpeg4SyncLayerFilter", makeNode<Mpeg4SyncLayerFilter>},
    {"Mpeg4SyncLayerThreadedFilter", makeNode<Mpeg4SyncLayerThreadedFilter>},
    {"Mpeg4FlexMuxFilter", makeNode<Mpeg4FlexMuxFilter>},
    {"Mpeg4AtomFilter", makeNode<Mpeg4AtomFilter>},
    {"PreferencesModel", makeNode<PreferencesModel>},
    {"FileSourceFilter", makeNode<FileSourceFilter>},
    {"VideoDecoderContext", makeNode<VideoDecoderContext>},
    {"VideoDecoderTavlonStrategy", makeNode<VideoDecoderTavlonStrategy>},
    {"AudioDecoderContext", makeNode<AudioDecoderContext>},
    {"AudioDecoderMp3Strategy", makeNode<AudioDecoderMp3Strategy>},
    {"VideoRenderContext", makeNode<VideoRenderContext>},
    {"AudioRenderContext", makeNode<AudioRenderContext>},
    {"MediaModelContext", makeNode<MediaModelContext>},
    {"MediaParser", makeNode<MediaParser>},
    {"PlaybackThread", makeNode<PlaybackThread>},
    {"PlaybackFacade", makeNode<PlaybackFacade>},
    {"AviPlayModelStrategy", makeNode<AviPlayModelStrategy>},
    {"AviTrickPlayModelStrategy", makeNode<AviTrickPlayModelStrategy>},
    {"Mpeg4PlayModelStrategy", makeNode<Mpeg4PlayModelStrategy>},
    {"Mpeg4TrickPlayModelStrategy", makeNode<Mpeg4TrickPlayModelStrategy>},
    {"RegistrationModel", makeNode<RegistrationModel>},
    {"VersionModel", makeNode<VersionModel>},
    {"PersistentDataAccess", makeNode<PersistentDataAccess>},
};

}  // namespace

// For example "AviChunkFilter" yields a new AviChunkFilter, while "avichunkfilter" or "AviChunk"
// matches no row and yields null.
GraphNodePattern* PlayerModelFactory::create(const std::string& className) {
    return createFromTable(kRows, className);
}
