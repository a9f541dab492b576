// The AVI media models built from tests/media/avi-chain.xml through the
// graph factory and the player's class factory, with a buffer pool as the
// playback facade gives one, and readers that pull the model's sync layers
// the way the decoders do. Not part of the player.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "MediaTestSupport.h"
#include "framework/GraphFactory.h"
#include "players/control/PlayerModelFactory.h"
#include "players/media/AviPlayModelStrategy.h"
#include "players/media/AviTrickPlayModelStrategy.h"
#include "players/media/Chunk.h"
#include "players/media/Filter.h"
#include "players/media/MediaModelContext.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/MediaParser.h"
#include "players/media/ReadRequest.h"

namespace avi_model_test {

inline std::string chainXmlPath() { return std::string(ZEMB_SOURCE_DIR) + "/tests/media/avi-chain.xml"; }

// One delivery of a sync layer: its payload, time stamp and request position;
// for sound, the lead-in bytes its chunks marked (Chunk::getLeadIn).
struct Delivery {
    bool end = true;
    std::string bytes;
    double time = 0.0;
    int64_t position = 0;
    int32_t leadInBytes = 0;
    std::string leadIn;
};

struct AviMedia {
    AviMedia() {
        graph.addFactory(&models);
        root.reset(graph.loadFile(chainXmlPath()));
        if (root) context = dynamic_cast<MediaModelContext*>(root->findGraphNode("mediaModelContext"));
    }
    // The chain goes before the pool its queued chunks return to.
    ~AviMedia() {
        if (context != nullptr) context->close();
        root.reset();
    }

    bool open(const std::string& path, int32_t kind = 0) {
        MediaOpenRequest request;
        request.setFileName(path);
        request.setFileType(kind);
        return context->open(request, &pool.pool);
    }
    MediaModelInterface* model() const { return context->getCurrentModel(); }
    AviPlayModelStrategy* playModel() const {
        return context->getAviParser() != nullptr
                   ? dynamic_cast<AviPlayModelStrategy*>(context->getAviParser()->getPlayModel())
                   : nullptr;
    }
    AviTrickPlayModelStrategy* trickPlayModel() const {
        return context->getAviParser() != nullptr
                   ? dynamic_cast<AviTrickPlayModelStrategy*>(context->getAviParser()->getTrickPlayModel())
                   : nullptr;
    }

    // The next frame of the current model's video filter.
    Delivery readFrame() { return read(model()->getVideoFilter(), 1, true); }
    // The next `size` bytes of sound that are played, as the decoder plays
    // them: lead-in bytes are read and set aside in `leadIn`, and the
    // position is that of the first byte played (its time is its chunk's).
    Delivery readSound(int32_t size) {
        std::string leadIn;
        for (;;) {
            Delivery delivery = read(model()->getAudioFilter(), size, false);
            const auto skipped = static_cast<size_t>(std::max(delivery.leadInBytes, 0));
            leadIn += delivery.bytes.substr(0, skipped);
            delivery.leadIn = leadIn;
            if (delivery.end || skipped < delivery.bytes.size()) {
                if (skipped > 0) topUp(delivery, skipped, size);
                return delivery;
            }
        }
    }

    Delivery read(Filter* filter, int32_t size, bool video) {
        Delivery delivery;
        ReadRequest request(CHUNK, size);
        filter->read(request);
        Chunk* chunk = request.getChunk();
        if (request.getReturnedSize() == 0 || chunk == nullptr) return delivery;
        delivery.end = false;
        // Video chunks are AVI chunks (the payload after the chunk header),
        // sound arrives gathered from offset 0.
        const unsigned char* bytes = video ? chunk->getPayload() : chunk->getData();
        if (bytes != nullptr) delivery.bytes.assign(reinterpret_cast<const char*>(bytes), size_t(chunk->getSize()));
        delivery.time = chunk->getTime();
        delivery.position = request.getPosition();
        delivery.leadInBytes = chunk->getLeadIn();
        releaseChunk(chunk, &pool.pool);
        return delivery;
    }

    // Drops the first `skipped` bytes of a sound delivery and reads on until
    // it holds `size` bytes again or the sound ends.
    void topUp(Delivery& delivery, size_t skipped, int32_t size) {
        delivery.bytes.erase(0, skipped);
        delivery.position += static_cast<int64_t>(skipped);
        while (delivery.bytes.size() < static_cast<size_t>(size)) {
            const Delivery more =
                read(model()->getAudioFilter(), size - static_cast<int32_t>(delivery.bytes.size()), false);
            if (more.end) break;
            delivery.bytes += more.bytes;
        }
    }

    PlayerModelFactory models;
    GraphFactory graph;
    media_test::TestPool pool;
    std::unique_ptr<GraphNodePattern> root;
    MediaModelContext* context = nullptr;
};

}  // namespace avi_model_test
