// What ffprobe says of the packets of a clip's stream, for checking what the
// MP4 media models deliver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mp4_test {

struct ProbedPacket {
    // Seconds, in the stream's media time: decoding times less the first one.
    double start = 0.0;
    // Seconds in the movie's time, as ffprobe gives it with the track's
    // edit list applied: where the packet plays in the movie.
    double movieTime = 0.0;
    // Seconds in the movie's time at which the packet's picture is shown
    // (its presentation time): after movieTime for the pictures that B
    // pictures shown before them follow in the file.
    double shownTime = 0.0;
    double duration = 0.0;
    uint32_t size = 0;
    bool key = false;
    uint32_t crc = 0;
};

// The packets of one stream ("v:0", "a:0") in file order; empty when the
// clip has no such stream.
std::vector<ProbedPacket> probeStream(const std::string& path, const std::string& stream);

// CRC-32 as zlib and ffprobe's "CRC32" hash compute it.
uint32_t crc32Of(const std::string& bytes);

}  // namespace mp4_test
