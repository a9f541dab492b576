// The MP4 media models built from tests/mp4/mp4-chain.xml through the graph
// factory and the player's class factory, with a buffer pool as the
// playback facade gives one, and readers that pull the model's sync layers
// the way the decoders do. Not part of the player.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/GraphFactory.h"
#include "media/MediaTestSupport.h"
#include "mp4/Mpeg4PlayModelStrategy.h"
#include "mp4/Mpeg4TrickPlayModelStrategy.h"
#include "players/control/PlayerModelFactory.h"
#include "players/media/Chunk.h"
#include "players/media/Filter.h"
#include "players/media/MediaModelContext.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/MediaParser.h"
#include "players/media/ReadRequest.h"

namespace mp4_model_test {

inline std::string chainXmlPath() { return std::string(ZEMB_SOURCE_DIR) + "/tests/mp4/mp4-chain.xml"; }

// The sound decoder's pieces: the threaded sound layer keeps the size of
// the first read for the whole run.
constexpr int32_t kSoundPiece = 4096;

// One delivery of a sync layer: its bytes and time stamp; for sound, the
// lead-in bytes its chunk marked (Chunk::getLeadIn) and the decoded samples
// it says are not played (Chunk::getDropSamples).
struct Delivery {
    bool end = true;
    std::string bytes;
    double time = 0.0;
    int32_t leadInBytes = 0;
    std::string leadIn;
    int64_t dropSamples = 0;
    int64_t silenceSamples = 0;
};

struct Mp4Media {
    Mp4Media() {
        graph.addFactory(&models);
        root.reset(graph.loadFile(chainXmlPath()));
        if (root) context = dynamic_cast<MediaModelContext*>(root->findGraphNode("mediaModelContext"));
    }
    // The chain goes before the pool its chunks return to.
    ~Mp4Media() {
        if (context != nullptr) context->close();
        root.reset();
    }

    bool open(const std::string& path) {
        MediaOpenRequest request;
        request.setFileName(path);
        request.setFileType(2);
        return context->open(request, &pool.pool);
    }
    MediaParser* parser() const { return context->getMpeg4Parser(); }
    MediaModelInterface* model() const { return context->getCurrentModel(); }
    Mpeg4PlayModelStrategy* playModel() const {
        return dynamic_cast<Mpeg4PlayModelStrategy*>(parser()->getPlayModel());
    }
    Mpeg4TrickPlayModelStrategy* trickModel() const {
        return dynamic_cast<Mpeg4TrickPlayModelStrategy*>(parser()->getTrickPlayModel());
    }

    // The next picture of the current model's video filter.
    Delivery readFrame() { return read(model()->getVideoFilter(), 1); }
    // The next piece of sound of the current model's audio filter, without
    // its lead-in (what the decoder plays nothing of), which goes to
    // `leadIn`.
    Delivery readSound() {
        Delivery delivery = read(model()->getAudioFilter(), kSoundPiece);
        const auto leadIn = std::min(static_cast<size_t>(std::max(delivery.leadInBytes, 0)), delivery.bytes.size());
        delivery.leadIn = delivery.bytes.substr(0, leadIn);
        delivery.bytes.erase(0, leadIn);
        return delivery;
    }

    Delivery read(Filter* filter, int32_t size) {
        Delivery delivery;
        ReadRequest request(CHUNK, size);
        filter->read(request);
        Chunk* chunk = request.getChunk();
        if (request.getReturnedSize() == 0 || chunk == nullptr) return delivery;
        delivery.end = false;
        const unsigned char* bytes = chunk->getPayload();
        if (bytes != nullptr) delivery.bytes.assign(reinterpret_cast<const char*>(bytes), size_t(chunk->getSize()));
        delivery.time = chunk->getTime();
        delivery.leadInBytes = chunk->getLeadIn();
        delivery.dropSamples = chunk->getDropSamples();
        delivery.silenceSamples = chunk->getSilenceSamples();
        releaseChunk(chunk, &pool.pool);
        return delivery;
    }

    PlayerModelFactory models;
    GraphFactory graph;
    media_test::TestPool pool;
    std::unique_ptr<GraphNodePattern> root;
    MediaModelContext* context = nullptr;
};

}  // namespace mp4_model_test
