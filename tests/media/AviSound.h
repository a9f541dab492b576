// A movie's sound through the AVI play model, the decoder context and its
// MP3 strategy, wired as the playback facade wires them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AviModelHarness.h"
#include "players/media/AudioDecoderContext.h"
#include "players/media/AudioDecoderMp3Strategy.h"
#include "players/media/IndexAVI.h"

namespace avi_model_test {

struct AviSound {
    explicit AviSound(const std::string& path) {
        if (!media.open(path)) return;
        MediaModelInterface* model = media.model();
        model->setAudioStream(0);
        context.setMp3Strategy(&mp3);
        opened = context.open(model->getAudioFormat());
        context.setInputFilter(model->getAudioFilter());
        context.setMemoryBufferPool(&media.pool.pool);
    }

    // The facade's seek: the model repositions, the decoder starts afresh.
    void seekToFrame(int32_t frame) {
        media.playModel()->seekToFrame(frame);
        context.reset();
    }

    // Everything the decoder gives from here to the end of the sound.
    std::string decodeAll() {
        std::string pcm;
        std::vector<unsigned char> buffer(8192);
        for (int32_t got = context.decode(buffer.data(), 8192); got > 0; got = context.decode(buffer.data(), 8192)) {
            pcm.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
        }
        return pcm;
    }

    IndexAVI& index() { return *media.playModel()->getIndexAVI(); }

    AviMedia media;
    AudioDecoderMp3Strategy mp3;
    AudioDecoderContext context;
    bool opened = false;
};

}  // namespace avi_model_test
