// The fuzz target of the play models: one input is a movie that is opened
// through the player's own media configuration (src/players/control/
// media-graph.xml: the media model context with its AVI and MP4 parsers)
// and played the way the playback facade wires it, with no window and no
// sound device: every picture goes through the video decoder context into
// a frame buffer of the renderer's size, every piece of sound through the
// sound decoder context, and seeks and trick play rewire them as the facade
// does. The first byte chooses how (below); the rest is the file.
//
// Mode byte: bit 0 the file kind (0 AVI, 1 MP4); bits 1-3 the colour space
// the renderer asks for; bits 4-5 the post-processing level (0, 4, 7, 10);
// bit 6 a seek to the middle after a few pictures; bit 7 a stretch of fast
// forward, then back to play. The target answers false when a decoder
// answers outside its contract (an unknown answer, more sound than asked
// for); a crash or an exception other than the program's own ends the run
// by itself. The libFuzzer driver lives in tools/play-model-fuzz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AviFuzzTarget.h"
#include "RiffWriter.h"

namespace play_model_fuzz {

bool playModel(const uint8_t* data, size_t size);

// The input of the target: the mode byte and the file.
std::string input(uint8_t mode, const std::string& file);

// The target's empty-chunk seeds (avi_fuzz::emptyChunksMovie), larger than
// the AVI reader's: the play models hold what the other reader waits for.
// Inline, so that the driver, which never writes seeds, needs nothing of
// the AVI reader's target.
inline std::vector<avi_fuzz::Seed> emptyChunkSeeds() {
    return {{"empty-sound-chunks", input(0x00, avi_fuzz::emptyChunksMovie("01wb", 36000, false))},
            {"empty-sound-chunks-indexed", input(0x40, avi_fuzz::emptyChunksMovie("01wb", 12000, true))},
            {"empty-pictures-then-sound", input(0x0C, avi_fuzz::emptyChunksMovie("00dc", 36000, false))}};
}

// Its seeds of extended files of many small hostile parts
// (avi_fuzz::manyPartsMovies), 8,000 parts each: every picture is played.
inline std::vector<avi_fuzz::Seed> manyPartSeeds() {
    const std::vector<std::string> movies = avi_fuzz::manyPartsMovies(8000);
    return {{"parts-claiming-4-GB", input(0x00, movies[0])},
            {"empty-parts", input(0x40, movies[1])},
            {"parts-with-damaged-headers", input(0x0C, movies[2])},
            {"parts-of-size-0", input(0x4C, movies[3])}};
}

// Its seeds of damaged indexes: a super index entry of 0xFFFFFFFFFFFFFFFF
// after two good ones (a position sum past it overflowed).
inline std::vector<avi_fuzz::Seed> damagedIndexSeeds() {
    return {{"super-index-entry-past-every-position",
             input(0x00, riff_test::superIndexedMovie(30, 0xFFFFFFFFFFFFFFFFull))}};
}

}  // namespace play_model_fuzz
