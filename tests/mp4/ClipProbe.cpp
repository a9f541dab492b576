/*
 * Runs ffprobe on a clip and turns its packet listing into ProbedPacket values, and computes the
 * same CRC-32 for bytes held in memory, so the two can be compared.
 */
#include "ClipProbe.h"

#include <sstream>

#include "RunProgram.h"

namespace mp4_test {

uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch. Empty input returns 0.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<ProbedPacket> probeStream(const std::string& path, const std::string& stream) {
    std::string output;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                              "packet=pts_time,dts_time,duration_time,size,flags,data_hash", "-show_data_hash", "CRC32",
                              "-of", "csv=p=0", path},
                             &output);
    // A packet with side data is written over two lines; the empty fields
    // are dropped.
    std::vector<std::string> fields;
    std::string joined;
    for (char c : output) joined += c == '\n' ? ',' : c;
    std::istringstream words(joined);
    for (std::string field; std::getline(words, field, ',');) {
        if (!field.empty()) fields.push_back(field);
    }
    std::vector<ProbedPacket> packets;
    double first = 0.0;
    // Takes six fields a packet, in the order pts, dts, duration, size, flags, hash; an incomplete
    // last group is ignored. A time that is not a number makes std::stod throw.
    for (size_t i = 0; i + 6 <= fields.size(); i += 6) {
        ProbedPacket packet;
        const double dts = std::stod(fields[i + 1]);
        if (packets.empty()) first = dts;
        packet.start = dts - first;
        packet.movieTime = dts;
        packet.shownTime = std::stod(fields[i]);
        packet.duration = std::stod(fields[i + 2]);
        packet.size = static_cast<uint32_t>(std::stoul(fields[i + 3]));
        packet.key = fields[i + 4][0] == 'K';
        // Skips the six characters of "CRC32:" before the hex digits.
        packet.crc = static_cast<uint32_t>(std::stoul(fields[i + 5].substr(6), nullptr, 16));
        packets.push_back(packet);
    }
    return packets;
}

}  // namespace mp4_test
