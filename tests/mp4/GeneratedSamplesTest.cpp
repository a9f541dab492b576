// The samples of clips that ffmpeg wrote, read through the track filters as
// the player reads them, against ffmpeg's own reading: the packet bytes that
// `ffmpeg -c copy -f data` writes and the packets that ffprobe lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Mp4TestSupport.h"
#include "RunProgram.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/Mpeg4FlexMuxFilter.h"
#include "mp4/Mpeg4PlayTrackFilter.h"
#include "mp4/Mpeg4ReadRequest.h"
#include "mp4/Mpeg4SyncLayerFilter.h"
#include "mp4/Mpeg4SyncLayerThreadedFilter.h"
#include "mp4/Mpeg4TrickPlayTrackFilter.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"
#include "players/control/PlayerEventId.h"
#include "players/media/Chunk.h"
#include "players/media/FileSourceFilter.h"

namespace {

using namespace mp4_test;

// One packet as ffprobe lists it. Times are in ticks of the stream's time base, pos is the byte
// offset in the file, and hash is text of the form "CRC32:" with eight hex digits.
struct Packet {
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
    uint32_t size = 0;
    uint64_t pos = 0;
    bool key = false;
    std::string hash;
};

// ffprobe's packets of one stream ("v:0", "a:0"). A packet with side data
// is written over two lines; the empty fields are dropped.
std::vector<Packet> probePackets(const std::string& path, const std::string& stream) {
    std::string output;
    EXPECT_EQ(test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                        "packet=pts,dts,duration,size,pos,flags,data_hash", "-show_data_hash",
                                        "CRC32", "-of", "csv=p=0", path},
                                       &output),
              0);
    // Line ends become commas, so a packet that is spread over two lines reads as one run of
    // fields.
    std::string joined;
    for (char c : output) joined += c == '\n' ? ',' : c;
    std::vector<std::string> fields;
    std::istringstream words(joined);
    for (std::string field; std::getline(words, field, ',');) {
        if (!field.empty()) fields.push_back(field);
    }
    std::vector<Packet> packets;
    // Seven fields make one packet, in the order used below. An incomplete group at the end is
    // dropped. A time printed as "N/A" would make stoll throw, which ends the test with an error.
    for (size_t i = 0; i + 7 <= fields.size(); i += 7) {
        Packet packet;
        packet.pts = std::stoll(fields[i]);
        packet.dts = std::stoll(fields[i + 1]);
        packet.duration = std::stoll(fields[i + 2]);
        packet.size = static_cast<uint32_t>(std::stoul(fields[i + 3]));
        packet.pos = std::stoull(fields[i + 4]);
        // The flags field is a short text whose first letter is K for a key packet.
        packet.key = fields[i + 5][0] == 'K';
        packet.hash = fields[i + 6];
        packets.push_back(packet);
    }
    return packets;
}

// Returns the payload of all packets of one stream, joined without separators. "-c copy" keeps the
// bytes as they are in the file, and -nostdin stops ffmpeg from reading the test's input.
std::string copiedStream(const std::string& path, const std::string& stream) {
    std::string output;
    EXPECT_EQ(test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:" + stream, "-c",
                                        "copy", "-f", "data", "-"},
                                       &output),
              0);
    return output;
}

// The CRC-32 that ffprobe's "CRC32" hash writes (that of zlib and PNG).
std::string crc32Text(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch. The nine characters "123456789" give the
        // well-known check value cbf43926.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    char text[20];
    std::snprintf(text, sizeof text, "CRC32:%08x", crc ^ 0xFFFFFFFFu);
    return text;
}

// A clip opened as the player opens it: the atom filter on one file
// source, the track readers on another through the flex-mux filter.
class Clip {
public:
    // Reading the CHUNK request parses the boxes, so the tree exists once the constructor is done.
    // Two file sources on the same path keep the position of the atom reading apart from that of
    // the sample reading.
    explicit Clip(const std::string& name) : path(clipPath(name)) {
        atomSource_.open(path);
        source_.open(path);
        atoms_ = std::make_unique<Mpeg4AtomFilter>(&atomSource_);
        atoms_->getFactory().setLogStream(&log_);
        ReadRequest request(CHUNK, 0);
        atoms_->read(request);
        mux_.setInputFilter(&source_);
    }

    // Gives the first track with this handler type, or null when the clip has none. The video-only
    // clip relies on the null result.
    TrackAtom* track(const std::string& handler) {
        for (TrackAtom* track : dynamic_cast<MovieAtom&>(*atoms_->getRoot()->getChild("moov")).getTracks()) {
            if (track->getHandlerType() == handler) return track;
        }
        return nullptr;
    }

    // Makes a reader for one track: the track, its id and its table are set first, then the reader
    // joins the flex-mux filter, and reset() comes last. The caller owns the reader, while the
    // filter is handed a plain pointer. The reader uses the clip's track and table, so it must not
    // outlive the clip.
    template <class Reader>
    std::unique_ptr<Reader> reader(TrackAtom& track) {
        auto made = std::make_unique<Reader>();
        made->setTrack(&track);
        made->setTrackId(track.getTrackId());
        made->setSampleTable(track.getSampleTable());
        mux_.addTrackFilter(made.get());
        made->reset();
        return made;
    }

    std::string path;

private:
    // Members are destroyed in reverse order, so the log and the file sources declared first are
    // still there when the atom filter and the flex-mux filter that use them go.
    std::ostringstream log_;
    FileSourceFilter atomSource_;
    FileSourceFilter source_;
    std::unique_ptr<Mpeg4AtomFilter> atoms_;
    Mpeg4FlexMuxFilter mux_;
};

// The same data in two forms: all bytes joined, for comparison with ffmpeg's copy, and cut into
// samples, for comparison with ffprobe's hashes.
struct Delivered {
    std::string bytes;
    std::vector<std::string> samples;
};

// Every sample of the track, read `perRead` at a time; units are split into
// samples by the table's sizes.
Delivered readTrack(Mpeg4TrackFilter& reader, int32_t perRead) {
    Delivered delivered;
    SampleTable& table = *reader.getSampleTable();
    // One read per sample and a last empty one are the most that can be needed, so a reader that
    // does not report its end cannot hang the test.
    for (int guard = 0; guard <= table.getSampleCount(); ++guard) {
        Mpeg4ReadRequest request(MPEG4_VIDEO_CHUNK, 0);
        request.setSamplesPerRead(perRead);
        reader.read(request);
        if (request.getReturnedSize() == 0) break;
        Chunk* chunk = request.getChunk();
        // The bytes are copied out before the chunk is released, since its data must not be used
        // afterwards.
        const std::string unit(reinterpret_cast<const char*>(chunk->getData()), static_cast<size_t>(chunk->getSize()));
        releaseChunk(chunk, nullptr);
        delivered.bytes += unit;
        size_t at = 0;
        // The request tells the index of the unit's first sample. If a unit of five starts at
        // sample 10, the sizes of rows 10 to 14 cut it up. A unit shorter than its rows leaves a
        // shortened last sample.
        for (int32_t sample = request.getSampleIndex(); at < unit.size(); ++sample) {
            const uint32_t size = table.getSampleRow(sample)->size;
            delivered.samples.push_back(unit.substr(at, size));
            at += size;
        }
    }
    return delivered;
}

const char* const clips[] = {"mp4-44k-faststart.mp4", "mp4-22k-bframes.mp4", "mp4-intra.mp4",
                             "mp4-video-only.mp4", "mp4-fragmented.mp4"};

// Sizes, places, times, key samples and bytes of every sample. A fragmented
// clip's movie box lists only its first fragment: its samples are the first
// packets.
TEST(GeneratedSamplesTest, TrackSamplesAreTheStreamPackets) {
    for (const char* name : clips) {
        Clip clip(name);
        ASSERT_FALSE(clip.path.empty());
        const std::pair<const char*, const char*> streams[] = {{"vide", "v:0"}, {"soun", "a:0"}};
        for (const auto& stream : streams) {
            SCOPED_TRACE(std::string(name) + " " + stream.second);
            const std::vector<Packet> packets = probePackets(clip.path, stream.second);
            TrackAtom* track = clip.track(stream.first);
            if (track == nullptr) {
                // A clip without such a track must also have no packets of that kind in ffprobe's
                // list.
                EXPECT_TRUE(packets.empty());
                continue;
            }
            SampleTable& table = *track->getSampleTable();
            const int32_t count = table.getSampleCount();
            ASSERT_GT(count, 0);
            // The loop below indexes packets by sample number, so the table must not hold more
            // samples than there are packets.
            ASSERT_LE(static_cast<size_t>(count), packets.size());
            const bool fragmented = static_cast<size_t>(count) < packets.size();
            // Only the fragmented clip may list fewer samples than packets; in any other clip this
            // would mean lost samples.
            EXPECT_EQ(fragmented, std::string(name) == "mp4-fragmented.mp4");

            auto reader = clip.reader<Mpeg4PlayTrackFilter>(*track);
            // Pictures are read one at a time and sound five at a time, so both single samples and
            // units of several pass through the splitting in readTrack().
            const Delivered delivered = readTrack(*reader, std::string(stream.first) == "vide" ? 1 : 5);
            ASSERT_EQ(delivered.samples.size(), static_cast<size_t>(count));
            const std::string copied = copiedStream(clip.path, stream.second);
            if (fragmented) {
                // The movie box covers the start of the stream, so the delivered bytes have to be
                // a prefix of ffmpeg's copy.
                EXPECT_EQ(delivered.bytes, copied.substr(0, delivered.bytes.size()));
            } else {
                EXPECT_EQ(delivered.bytes, copied);
            }

            std::set<uint32_t> syncs;
            // syncSample is compared with the loop index below, so it counts from 0, although the
            // sync sample box in the file counts from 1.
            for (int32_t row = 0; row < table.getSyncCount(); ++row) syncs.insert(table.getSyncRow(row)->syncSample);
            int64_t decodeTime = 0;
            for (int32_t i = 0; i < count; ++i) {
                const SampleRow& row = *table.getSampleRow(i);
                const Packet& packet = packets[static_cast<size_t>(i)];
                EXPECT_EQ(row.size, packet.size) << i;
                EXPECT_EQ(row.offset, packet.pos) << i;
                // ffprobe guesses the duration of a fragmented file's first
                // packet; the decoding times tell the durations there.
                const size_t next = static_cast<size_t>(i) + 1;
                // A sample lasts until the next packet's decoding time. Packets stamped 1000 and
                // 1512, for example, need a decDelta of 512. The last packet has no successor, so
                // its own duration is used.
                EXPECT_EQ(row.decDelta, next < packets.size() ? packets[next].dts - packet.dts : packet.duration) << i;
                // Compared relative to the first packet, because ffprobe's stamps may start away
                // from 0, whereas the sum of the table's durations starts there.
                EXPECT_EQ(decodeTime, packet.dts - packets[0].dts) << i;
                // A row without a composition offset carries kUnsetRowField, which means that
                // presentation and decoding time are the same.
                EXPECT_EQ(row.compOff == kUnsetRowField ? 0 : row.compOff, packet.pts - packet.dts) << i;
                EXPECT_EQ(crc32Text(delivered.samples[static_cast<size_t>(i)]), packet.hash) << i;
                if (std::string(stream.first) == "vide") {
                    // Key flags are compared for pictures only; for sound the table's sync rows
                    // are not looked at.
                    EXPECT_EQ(syncs.count(static_cast<uint32_t>(i)) == 1, packet.key) << i;
                }
                decodeTime += row.decDelta;
            }
        }
    }
}

// Fast forward and rewind deliver the key pictures that ffprobe marks, in
// order and whole.
TEST(GeneratedSamplesTest, TrickPlayDeliversTheKeyPictures) {
    for (const char* name : {"mp4-44k-faststart.mp4", "mp4-intra.mp4"}) {
        SCOPED_TRACE(name);
        Clip clip(name);
        const std::vector<Packet> packets = probePackets(clip.path, "v:0");
        std::vector<int32_t> keys;
        for (size_t i = 0; i < packets.size(); ++i) {
            if (packets[i].key) keys.push_back(static_cast<int32_t>(i));
        }
        // The expected lists below use keys[1], so one key picture would not be enough.
        ASSERT_GE(keys.size(), 2u);
        TrackAtom& track = *clip.track("vide");
        for (int32_t direction : {CONTROL_TO_MODEL_FASTFORWARD, CONTROL_TO_MODEL_REWIND}) {
            auto reader = clip.reader<Mpeg4TrickPlayTrackFilter>(track);
            reader->setDirection(direction);
            reader->seekToSample(0);
            std::vector<int32_t> expected;
            // Playback starts at sample 0. With key pictures at 0, 12 and 24, fast forward has to
            // deliver 12 and 24, while rewind delivers 12 and then 0 before it ends.
            if (direction == CONTROL_TO_MODEL_FASTFORWARD) {
                expected.assign(keys.begin() + 1, keys.end());
            } else {
                expected = {keys[1], keys[0]};
            }
            std::vector<int32_t> delivered;
            // Allows one read more than there are key pictures, which leaves room for the final
            // empty one and bounds the loop.
            for (size_t guard = 0; guard <= keys.size(); ++guard) {
                Mpeg4ReadRequest request(MPEG4_VIDEO_CHUNK, 0);
                reader->read(request);
                if (request.getReturnedSize() == 0) break;
                Chunk* chunk = request.getChunk();
                const std::string bytes(reinterpret_cast<const char*>(chunk->getData()),
                                        static_cast<size_t>(chunk->getSize()));
                releaseChunk(chunk, nullptr);
                const int32_t sample = request.getSampleIndex();
                // The hash is looked up by the sample index that the request reports, so a wrong
                // index fails here even if the picture itself is whole.
                EXPECT_EQ(crc32Text(bytes), packets[static_cast<size_t>(sample)].hash) << sample;
                delivered.push_back(sample);
            }
            EXPECT_EQ(delivered, expected);
        }
    }
}

// What the decoders get: the sync layers deliver every picture with its
// decoding time, and the sound as one byte stream, as ffmpeg copies them.
TEST(GeneratedSamplesTest, SyncLayersDeliverThePacketsWithTheirTimes) {
    for (const char* name : {"mp4-44k-faststart.mp4", "mp4-22k-bframes.mp4"}) {
        SCOPED_TRACE(name);
        Clip clip(name);
        TrackAtom& video = *clip.track("vide");
        auto pictures = clip.reader<Mpeg4PlayTrackFilter>(video);
        // The sync layer sits on top of the track reader and pulls from it. It needs the sample
        // table and the time scale to give each picture its time.
        Mpeg4SyncLayerThreadedFilter pictureLayer;
        pictureLayer.setChunkType(MPEG4_VIDEO_CHUNK);
        pictureLayer.setSampleTable(video.getSampleTable());
        pictureLayer.setTimeScale(video.getTimeScale());
        pictureLayer.setTrack(&video);
        pictureLayer.setInputFilter(pictures.get());
        const std::vector<Packet> packets = probePackets(clip.path, "v:0");
        // Goes one step past the last packet: that extra read has to come back empty, which shows
        // that no picture is delivered beyond the list.
        for (size_t i = 0; i <= packets.size(); ++i) {
            ReadRequest request(MPEG4_VIDEO_CHUNK, 0);
            pictureLayer.read(request);
            if (i == packets.size()) {
                EXPECT_EQ(request.getReturnedSize(), 0);
                break;
            }
            // The returned size is 1 for a picture whatever its length; the number of bytes comes
            // from the chunk.
            ASSERT_EQ(request.getReturnedSize(), 1) << i;
            Chunk* chunk = request.getChunk();
            const std::string bytes(reinterpret_cast<const char*>(chunk->getData()), static_cast<size_t>(chunk->getSize()));
            EXPECT_EQ(crc32Text(bytes), packets[i].hash) << i;
            // Chunk times are in milliseconds from the first picture. At a time scale of 12800, a
            // packet 512 ticks later is due at 40 ms. The tolerance covers floating-point
            // rounding.
            EXPECT_NEAR(chunk->getTime(), (packets[i].dts - packets[0].dts) * 1000.0 / video.getTimeScale(), 1e-6) << i;
            releaseChunk(chunk, nullptr);
        }

        TrackAtom& audio = *clip.track("soun");
        auto sound = clip.reader<Mpeg4PlayTrackFilter>(audio);
        Mpeg4SyncLayerFilter soundLayer;
        soundLayer.setChunkType(MPEG4_AUDIO_CHUNK);
        soundLayer.setSampleTable(audio.getSampleTable());
        soundLayer.setTimeScale(audio.getTimeScale());
        soundLayer.setTrack(&audio);
        soundLayer.setInputFilter(sound.get());
        std::string stream;
        // The limit keeps a layer that does not signal its end from looping forever. A stream cut
        // off by it would fail the comparison below.
        for (int guard = 0; guard < 10000; ++guard) {
            ReadRequest request(MPEG4_AUDIO_CHUNK, 8192);
            soundLayer.read(request);
            if (request.getReturnedSize() == 0) break;
            Chunk* chunk = request.getChunk();
            // Chunk borders need not match packet borders here, so the pieces are joined and only
            // the whole stream is compared.
            stream.append(reinterpret_cast<const char*>(chunk->getData()), static_cast<size_t>(chunk->getSize()));
            releaseChunk(chunk, nullptr);
        }
        EXPECT_EQ(stream, copiedStream(clip.path, "a:0"));
    }
}

}  // namespace
