#include "players/control/PlayerModelFactory.h"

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

using Maker = GraphNodePattern* (*)();

template <typename T>
GraphNodePattern* make() {
    return new T();
}

struct Row {
    const char* name;
    // Null for a class that is not part of the player yet: the name is
    // reserved in its place and yields null like an unknown one.
    Maker maker;
};

const Row kRows[] = {
    {"PlayerModel", make<PlayerModel>},
    {"IndexAVI", make<IndexAVI>},
    {"StreamSourceFilter", make<StreamSourceFilter>},
    {"StreamSourceThreadedFilter", make<StreamSourceThreadedFilter>},
    {"AviChunkFilter", make<AviChunkFilter>},
    {"IndexFilter", make<IndexFilter>},
    {"AviAudioVideoChunkSplitter", make<AviAudioVideoChunkSplitter>},
    {"SyncLayerFilter", make<SyncLayerFilter>},
    {"AviSyncLayerFilter", make<AviSyncLayerFilter>},
    {"TrickPlayFilter", make<TrickPlayFilter>},
    {"MemoryBufferPoolImpl", make<MemoryBufferPoolImpl>},
    {"Mpeg4SyncLayerFilter", make<Mpeg4SyncLayerFilter>},
    {"Mpeg4SyncLayerThreadedFilter", make<Mpeg4SyncLayerThreadedFilter>},
    {"Mpeg4FlexMuxFilter", make<Mpeg4FlexMuxFilter>},
    {"Mpeg4AtomFilter", make<Mpeg4AtomFilter>},
    {"PreferencesModel", make<PreferencesModel>},
    {"FileSourceFilter", make<FileSourceFilter>},
    {"VideoDecoderContext", make<VideoDecoderContext>},
    {"VideoDecoderTavlonStrategy", make<VideoDecoderTavlonStrategy>},
    {"AudioDecoderContext", make<AudioDecoderContext>},
    {"AudioDecoderMp3Strategy", make<AudioDecoderMp3Strategy>},
    {"VideoRenderContext", make<VideoRenderContext>},
    {"AudioRenderContext", make<AudioRenderContext>},
    {"MediaModelContext", make<MediaModelContext>},
    {"MediaParser", make<MediaParser>},
    {"PlaybackThread", make<PlaybackThread>},
    {"PlaybackFacade", make<PlaybackFacade>},
    {"AviPlayModelStrategy", make<AviPlayModelStrategy>},
    {"AviTrickPlayModelStrategy", make<AviTrickPlayModelStrategy>},
    {"Mpeg4PlayModelStrategy", make<Mpeg4PlayModelStrategy>},
    {"Mpeg4TrickPlayModelStrategy", make<Mpeg4TrickPlayModelStrategy>},
    {"RegistrationModel", make<RegistrationModel>},
    {"VersionModel", make<VersionModel>},
    {"PersistentDataAccess", make<PersistentDataAccess>},
};

}  // namespace

GraphNodePattern* PlayerModelFactory::create(const std::string& className) {
    for (const Row& row : kRows) {
        if (className != row.name) continue;
        if (row.maker == nullptr) return nullptr;
        GraphNodePattern* object = row.maker();
        // Objects made from a configuration carry the name they were asked by.
        object->setClassType(className);
        return object;
    }
    return nullptr;
}
