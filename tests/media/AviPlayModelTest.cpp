// The AVI play and trick-play models built from the configuration fragment
// tests/media/avi-chain.xml, over movies written by ffmpeg: what the sync
// layers deliver is checked against ffprobe's packets and ffmpeg's stream
// copies, seeks against ffprobe's key frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "AviIndexDamage.h"
#include "AviModelHarness.h"
#include "AviTestMedia.h"
#include "RiffWriter.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "players/media/AviAudioVideoChunkSplitter.h"
#include "players/media/AviChunkFilter.h"
#include "players/media/AviSyncLayerFilter.h"
#include "players/media/HeldChunkQueue.h"
#include "players/media/SourceFilter.h"
#include "players/media/IndexAVI.h"
#include "players/media/TrickPlayFilter.h"

using namespace avi_model_test;
using avi_test::moviePath;

namespace {

struct Packet {
    double time;
    int64_t size;
    uint32_t crc;
    bool key;
};

// What ffprobe reports of a movie's packets, by stream.
struct Probe {
    std::vector<Packet> video;
    std::vector<Packet> sound;
    // Key frames as frame numbers (AVI times are frame counts).
    std::vector<int64_t> keys;
};

// CRC-32 as zlib and ffprobe's "CRC32" hash compute it.
uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One ffprobe run per movie: starting a program is slow, reading is not.
Probe probe(const std::string& path, double frameRate) {
    std::string text;
    avi_test::runProgram({"ffprobe", "-v", "error", "-show_entries",
                          "packet=stream_index,pts_time,dts_time,size,flags,data_hash", "-show_data_hash", "CRC32",
                          "-of", "csv=p=0", path},
                         &text);
    Probe result;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, ',')) fields.push_back(part);
        if (fields.size() < 6 || fields[5].rfind("CRC32:", 0) != 0) continue;
        const std::string& time = fields[1] != "N/A" ? fields[1] : fields[2];
        const Packet packet{std::stod(time), std::stoll(fields[3]),
                            static_cast<uint32_t>(std::stoul(fields[5].substr(6), nullptr, 16)),
                            fields[4].find('K') != std::string::npos};
        if (fields[0] == "0") {
            if (packet.key) result.keys.push_back(std::llround(packet.time * frameRate));
            result.video.push_back(packet);
        } else if (fields[0] == "1") {
            result.sound.push_back(packet);
        }
    }
    return result;
}

// The sound cut at the packets' sizes matches their hashes, and nothing is
// left over.
void expectSoundOfPackets(const std::string& sound, const std::vector<Packet>& packets) {
    size_t at = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        ASSERT_LE(at + static_cast<size_t>(packets[i].size), sound.size()) << "sound ends at packet " << i;
        EXPECT_EQ(crc32Of(sound.substr(at, static_cast<size_t>(packets[i].size))), packets[i].crc) << "packet " << i;
        at += static_cast<size_t>(packets[i].size);
    }
    EXPECT_EQ(at, sound.size());
}

// Every frame of the current model, in order (empty chunks included).
std::vector<Delivery> readAllFrames(AviMedia& media) {
    std::vector<Delivery> frames;
    for (Delivery d = media.readFrame(); !d.end; d = media.readFrame()) frames.push_back(d);
    return frames;
}

std::string readAllSound(AviMedia& media, int32_t size) {
    std::string sound;
    for (Delivery d = media.readSound(size); !d.end; d = media.readSound(size)) sound += d.bytes;
    return sound;
}

// The key frame a seek to that share of `count` frames lands on.
// The key frame a seek to a share lands on: the first at or after that
// share of the pictures, where the empty chunks right after the first
// picture (`lead`: a writer's start of the pictures after the sound) hold
// none of them.
int64_t expectedKey(const std::vector<int64_t>& keys, int32_t count, int32_t lead, double percent) {
    const auto target = static_cast<int64_t>((count - lead) * std::clamp(percent, 0.0, 100.0) / 100.0);
    for (int64_t key : keys) {
        if (key - (key > lead ? lead : 0) >= target) return key;
    }
    return keys.empty() ? 0 : keys.back();
}

const char* const kSoundMovies[] = {"mp3-44k-stereo.avi", "mp3-22k-mono.avi"};

}  // namespace

// The fragment builds the context, its parser and, on open, a play model
// whose chain is wired as the fragment says; the model lists the streams of
// the header and the duration in whole seconds.
TEST(AviChain, ConfigurationFragmentBuildsTheModels) {
    const std::string path = moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(path.empty());
    AviMedia media;
    ASSERT_NE(media.context, nullptr);
    MediaParser* parser = media.context->getAviParser();
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(media.context->getMpeg4Parser(), nullptr);
    EXPECT_EQ(parser->getPlayModel(), nullptr);  // made on demand
    EXPECT_EQ(media.context->getMode(), 0);

    ASSERT_TRUE(media.open(path));
    EXPECT_EQ(media.context->getMode(), 1);
    AviPlayModelStrategy* play = media.playModel();
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(media.model(), play);
    EXPECT_EQ(play->getMemoryBufferPool(), &media.pool.pool);
    auto* video = dynamic_cast<AviSyncLayerFilter*>(play->getVideoFilter());
    auto* audio = dynamic_cast<AviSyncLayerFilter*>(play->getAudioFilter());
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->getChunkType(), AVI_VIDEO_CHUNK);
    EXPECT_EQ(audio->getChunkType(), AVI_AUDIO_CHUNK);
    EXPECT_EQ(video->getIndexAVI(), play->getIndexAVI());
    EXPECT_EQ(audio->getIndexAVI(), play->getIndexAVI());
    EXPECT_EQ(video->getInputFilter(), play->getChunkSplitter());
    EXPECT_EQ(play->getChunkSplitter()->getInputFilter(), play->getChunkFilter());
    EXPECT_EQ(play->getChunkFilter()->getInputFilter(), play->getSource());
    EXPECT_EQ(video->getPool(), &media.pool.pool);

    const auto streams = avi_test::probeStreams(path);
    ASSERT_EQ(play->getVideoFormatCount(), 1);
    ASSERT_EQ(play->getAudioFormatCount(), 1);
    play->setVideoStream(0);
    play->setAudioStream(0);
    const VideoFormat& vf = *play->getVideoFormat();
    EXPECT_EQ(std::string(vf.getFourCC()), "ZB50");
    EXPECT_EQ(vf.getWidth(), std::stoi(streams[0].at("width")));
    EXPECT_EQ(vf.getHeight(), std::stoi(streams[0].at("height")));
    const AudioFormat& af = *play->getAudioFormat();
    EXPECT_EQ(af.getFormatTag(), 0x55);
    EXPECT_EQ(af.getChannels(), 2);
    EXPECT_EQ(af.getSamplesPerSecond(), 44100u);
    EXPECT_EQ(af.getBlockAlign(), 0);  // muxed MP3: seeks do not round to blocks
    EXPECT_EQ(play->duration(0), 2.0);
    EXPECT_EQ(play->getFrameRate(), 25.0);
    EXPECT_EQ(play->timeSeconds(0), 0.0);

    // The trick-play model lists the play model's own format record.
    media.readFrame();
    ASSERT_TRUE(media.context->trickPlay(TrickPlayFilter::fastForward));
    AviTrickPlayModelStrategy* trick = media.trickPlayModel();
    ASSERT_NE(trick, nullptr);
    EXPECT_EQ(media.context->getMode(), 2);
    EXPECT_EQ(trick->getVideoFormat(), play->getVideoFormat());
    EXPECT_EQ(trick->getIndexAVI(), play->getIndexAVI());
    EXPECT_EQ(trick->getAudioFormat(), nullptr);
    EXPECT_EQ(trick->duration(0), play->getIndexAVI()->getVideoFrameCount() / 25.0);
    auto* trickVideo = dynamic_cast<AviSyncLayerFilter*>(trick->getVideoFilter());
    ASSERT_NE(trickVideo, nullptr);
    EXPECT_EQ(trickVideo->getIndexAVI(), play->getIndexAVI());
    EXPECT_EQ(trickVideo->getInputFilter(), trick->getTrickPlayFilter());

    EXPECT_TRUE(media.context->close());
    EXPECT_EQ(parser->getPlayModel(), nullptr);
    EXPECT_EQ(parser->getTrickPlayModel(), nullptr);
    EXPECT_FALSE(media.context->close());
    // Made afresh for the next movie.
    ASSERT_TRUE(media.open(path));
    EXPECT_NE(media.playModel(), nullptr);
}

// Read from start to end, the video layer delivers every frame in file
// order, stamped as ffprobe times its packets and with their bytes (ffprobe
// leaves empty chunks out), and the audio layer delivers the sound bytes
// exactly, the last read answering what is left.
class AviMovieModel : public ::testing::TestWithParam<const char*> {};

TEST_P(AviMovieModel, DeliversFramesAndSoundAsFfprobeReportsThem) {
    const std::string path = moviePath(GetParam());
    ASSERT_FALSE(path.empty());
    AviMedia media;
    ASSERT_TRUE(media.open(path));
    const Probe probed = probe(path, media.playModel()->getFrameRate());
    const std::vector<Delivery> frames = readAllFrames(media);
    EXPECT_EQ(static_cast<int32_t>(frames.size()), media.playModel()->getIndexAVI()->getVideoCount());
    size_t next = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].position, static_cast<int64_t>(i));
        if (frames[i].bytes.empty()) continue;
        ASSERT_LT(next, probed.video.size());
        const Packet& packet = probed.video[next++];
        EXPECT_EQ(static_cast<int64_t>(frames[i].bytes.size()), packet.size) << i;
        EXPECT_EQ(crc32Of(frames[i].bytes), packet.crc) << i;
        EXPECT_NEAR(frames[i].time, packet.time * 1000.0, 1.0) << i;
    }
    EXPECT_EQ(next, probed.video.size());
    EXPECT_EQ(media.model()->currentFrame(0), static_cast<int32_t>(frames.size()) - 1);

    if (!probed.sound.empty()) {
        const std::string sound = readAllSound(media, 4096);
        expectSoundOfPackets(sound, probed.sound);
        EXPECT_NE(sound.size() % 4096, 0u);  // so the last, short read counts
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, AviMovieModel,
                         ::testing::Values("mp3-44k-stereo.avi", "mp3-22k-mono.avi", "ntsc-bframes.avi",
                                           "empty-chunks.avi", "pcm.avi"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// After a seek to every tenth of the movie the first frame is the key frame
// at or after that share of the pictures (ffprobe's key frames), stamped 0;
// the sound starts at the start of an MP3 frame that sounds within one frame
// of the picture's time, and holds the stream's bytes from there.
class AviSoundMovieSeek : public ::testing::TestWithParam<const char*> {};

TEST_P(AviSoundMovieSeek, StartsPictureAndSoundTogether) {
    const std::string path = moviePath(GetParam());
    ASSERT_FALSE(path.empty());
    AviMedia media;
    ASSERT_TRUE(media.open(path));
    const double frameRate = media.playModel()->getFrameRate();
    const Probe probed = probe(path, frameRate);
    const std::vector<Delivery> frames = readAllFrames(media);
    const std::string sound = readAllSound(media, 4096);
    expectSoundOfPackets(sound, probed.sound);
    const int32_t count = static_cast<int32_t>(frames.size());
    int32_t lead = 0;
    while (lead + 1 < count && frames[static_cast<size_t>(lead + 1)].bytes.empty()) ++lead;

    for (int percent = 0; percent <= 100; percent += 10) {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(media.context->seek(percent));
        const int64_t key = expectedKey(probed.keys, count, lead, percent);
        const Delivery first = media.readFrame();
        ASSERT_FALSE(first.end);
        EXPECT_EQ(media.model()->currentFrame(0), key);
        EXPECT_TRUE(first.bytes == frames[static_cast<size_t>(key)].bytes);
        EXPECT_EQ(first.time, 0.0);
        EXPECT_EQ(media.readFrame().position, 1);

        const Delivery heard = media.readSound(1000);
        ASSERT_FALSE(heard.end);
        ASSERT_LE(static_cast<size_t>(heard.position) + heard.bytes.size(), sound.size());
        EXPECT_TRUE(heard.bytes == sound.substr(static_cast<size_t>(heard.position), heard.bytes.size()));
        // The MP3 frame the sound starts with.
        int64_t at = 0;
        size_t packet = 0;
        while (packet < probed.sound.size() && at < heard.position) at += probed.sound[packet++].size;
        ASSERT_EQ(at, heard.position) << "sound does not start on a frame";
        ASSERT_LT(packet + 1, probed.sound.size());
        const double pictureTime = key / frameRate;
        const double frameLength = probed.sound[packet + 1].time - probed.sound[packet].time;
        EXPECT_LE(std::fabs(probed.sound[packet].time - pictureTime), frameLength + 1e-6)
            << "sound at " << probed.sound[packet].time << " s, picture at " << pictureTime << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, AviSoundMovieSeek, ::testing::Values("mp3-44k-stereo.avi", "mp3-22k-mono.avi"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(4, 3) == "44k" ? "Mp3Stereo44k" : "Mp3Mono22k";
                         });

// From a start frame S fast forward visits the key frames after S in order
// and rewind those before S, never entry 0, each delivered with its bytes;
// back in normal play the play model resumes at the key frame reached.
TEST(AviTrickPlay, VisitsTheKeyFramesFfprobeLists) {
    const std::string path = moviePath("ntsc-bframes.avi");
    ASSERT_FALSE(path.empty());
    AviMedia media;
    ASSERT_TRUE(media.open(path));
    const std::vector<int64_t> keys = probe(path, media.playModel()->getFrameRate()).keys;
    ASSERT_GE(keys.size(), 5u);
    const std::vector<Delivery> frames = readAllFrames(media);
    for (int32_t start : {0, 30, static_cast<int32_t>(keys[3]), static_cast<int32_t>(frames.size()) - 1}) {
        for (int32_t direction : {TrickPlayFilter::fastForward, TrickPlayFilter::rewind}) {
            SCOPED_TRACE(std::to_string(start) + (direction == TrickPlayFilter::rewind ? " rewind" : " forward"));
            media.playModel()->seekToFrame(start);
            ASSERT_EQ(media.readFrame().bytes, frames[static_cast<size_t>(start)].bytes);
            ASSERT_TRUE(media.context->trickPlay(direction));
            EXPECT_FALSE(media.context->trickPlay(direction));  // only from normal play
            std::vector<int64_t> expected;
            for (int64_t key : keys) {
                if (direction == TrickPlayFilter::fastForward ? key > start : key < start && key > 0) {
                    expected.push_back(key);
                }
            }
            if (direction == TrickPlayFilter::rewind) std::reverse(expected.begin(), expected.end());
            std::vector<int64_t> visited;
            for (Delivery d = media.readFrame(); !d.end; d = media.readFrame()) {
                const int32_t at = media.model()->currentFrame(0);
                visited.push_back(at);
                EXPECT_TRUE(d.bytes == frames[static_cast<size_t>(at)].bytes) << at;
                ASSERT_LE(visited.size(), keys.size());
            }
            EXPECT_EQ(visited, expected);
            const int32_t reached = media.model()->currentFrame(0);
            EXPECT_EQ(reached, expected.empty() ? start : expected.back());
            EXPECT_NEAR(media.model()->timeSeconds(0), reached * 1001.0 / 30000.0, 1e-9);

            ASSERT_TRUE(media.context->play());
            EXPECT_FALSE(media.context->play());
            EXPECT_EQ(media.context->getMode(), 1);
            const Delivery resumed = media.readFrame();
            EXPECT_TRUE(resumed.bytes == frames[static_cast<size_t>(reached)].bytes);
            EXPECT_EQ(media.model()->currentFrame(0), reached);
        }
    }
}

// As in playback, the picture and the sound are pulled on two threads
// through the one splitter; each gets its whole stream, in order.
TEST(AviPlayModel, PictureAndSoundOnTwoThreads) {
    const std::string path = moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(path.empty());
    AviMedia media;
    ASSERT_TRUE(media.open(path));
    const std::vector<Delivery> frames = readAllFrames(media);
    const std::string sound = readAllSound(media, 4096);
    for (int round = 0; round < 3; ++round) {
        media.context->seek(0);
        std::vector<Delivery> threadFrames;
        std::string threadSound;
        std::atomic<bool> done{false};
        std::thread pictures([&] {
            threadFrames = readAllFrames(media);
            done = true;
        });
        std::thread listener([&] { threadSound = readAllSound(media, 1000 + 1000 * round); });
        // The position shown to the user is read meanwhile, without a lock.
        double last = 0.0;
        while (!done) {
            const double now = media.model()->timeSeconds(0);
            EXPECT_GE(now, last);
            last = now;
        }
        pictures.join();
        listener.join();
        ASSERT_EQ(threadFrames.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(threadFrames[i].bytes == frames[i].bytes) << i;
        EXPECT_TRUE(threadSound == sound);
    }
}

// A movie whose header is padded past the chunk filter's first read (120000
// bytes of JUNK before the movi list) opens and plays every frame and all
// of its sound.
TEST(AviPlayModel, AMovieWithALongPaddedHeaderPlays) {
    riff_test::AviLayout layout = riff_test::plainMovie(8, 40, 4, 1, 20);
    layout.moviJunk = 120000;
    TempFolder folder;
    const std::string path = folder.write("padded.avi", riff_test::buildAvi(layout).bytes);
    AviMedia media;
    ASSERT_TRUE(media.open(path));
    EXPECT_EQ(media.model()->getVideoFormatCount(), 1);
    EXPECT_EQ(media.model()->getAudioFormatCount(), 1);
    std::vector<std::string> frames;
    for (const Delivery& d : readAllFrames(media)) frames.push_back(d.bytes);
    std::vector<std::string> written;
    std::string sound;
    for (const riff_test::MoviPiece& piece : layout.movi) {
        if (piece.fourCC == "00dc") written.push_back(piece.payload);
        if (piece.fourCC == "01wb") sound += piece.payload;
    }
    EXPECT_EQ(frames, written);
    EXPECT_EQ(readAllSound(media, 64), sound);
}

// A model told that nobody listens gives the sound chunks back as they come
// instead of queueing them for the whole movie.
TEST(AviPlayModel, SoundWithoutListenerIsNotQueued) {
    const std::string path = moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(path.empty());
    AviMedia media;
    ASSERT_TRUE(media.open(path));
    readAllFrames(media);
    EXPECT_GT(media.playModel()->getChunkSplitter()->getQueuedAudioCount(), 10u);
    media.model()->setAudioConsumer(false);
    EXPECT_EQ(media.playModel()->getChunkSplitter()->getQueuedAudioCount(), 0u);
    media.context->seek(0);
    readAllFrames(media);
    EXPECT_EQ(media.playModel()->getChunkSplitter()->getQueuedAudioCount(), 0u);
}

// A play model whose chain is not wired fails with a clear error.
TEST(AviPlayModel, UnwiredChainIsAConfigurationError) {
    AviPlayModelStrategy model;
    EXPECT_THROW(model.open("movie.avi", 0, nullptr, 0), ConfigurationException);
    EXPECT_THROW(model.seek(50), ConfigurationException);
    EXPECT_EQ(model.currentFrame(0), 0);
    EXPECT_EQ(model.timeSeconds(0), 0.0);
    EXPECT_TRUE(model.close());
    AviTrickPlayModelStrategy trick;
    EXPECT_THROW(trick.open("movie.avi", 0, &model, TrickPlayFilter::fastForward), ConfigurationException);
    EXPECT_THROW(model.addObjectPointer("indexAVI", &trick), ConfigurationException);
}

// A movie's header and then 20000 empty chunks of one kind (with one
// picture after the empty sound or before the empty pictures, for a movie
// of no picture is refused): the reader of the other kind passes all of
// them at once, and they wait for theirs. Each held one of the pool's 64 KiB buffers while it waited, and
// the pool kept every one of them afterwards; now they cost next to
// nothing, and each is still delivered in its place.
TEST(AviPlayModel, EmptyChunksWaitingForTheirReaderCostNextToNothing) {
    using riff_test::IndexForm;
    const int empties = 20000;
    struct Case {
        const char* what;
        const char* fourCC;
        IndexForm index;
    };
    const Case cases[] = {
        {"empty sound, then a picture, with its index", "01wb", IndexForm::relative},
        {"empty sound, then a picture, without an index", "01wb", IndexForm::none},
        {"a picture, empty pictures, then the sound", "00dc", IndexForm::relative},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool emptyPictures = std::string(c.fourCC) == "00dc";
        riff_test::AviLayout layout;
        layout.withAudio = true;
        layout.index = c.index;
        layout.movi.assign(empties, {c.fourCC, "", 0x10});
        const std::string picture = riff_test::mpeg4Picture(true, 24);
        layout.movi.insert(emptyPictures ? layout.movi.begin() : layout.movi.end(), {"00dc", picture, 0x10});
        std::string sound;
        for (int i = 0; emptyPictures && i < 3; ++i) {
            layout.movi.push_back({"01wb", std::string(100, static_cast<char>('a' + i)), 0x10});
            sound += layout.movi.back().payload;
        }
        TempFolder folder;
        const std::string path = folder.write("empty.avi", riff_test::buildAvi(layout).bytes);
        AviMedia media;
        // The player's pool makes buffers of 64 KiB.
        media.pool.buffers.setInitialMemoryBufferSize(65536);
        ASSERT_TRUE(media.open(path));
        AviAudioVideoChunkSplitter& splitter = *media.playModel()->getChunkSplitter();
        if (emptyPictures) {
            EXPECT_EQ(readAllSound(media, 4096), sound);
            EXPECT_EQ(splitter.getQueuedVideoCount(), static_cast<size_t>(empties) + 1);
            EXPECT_LE(splitter.getQueuedVideoBytes(), 1024);
            const std::vector<Delivery> frames = readAllFrames(media);
            ASSERT_EQ(frames.size(), static_cast<size_t>(empties) + 1);
            EXPECT_EQ(frames[0].bytes, picture);
            for (size_t i = 1; i < frames.size(); ++i) ASSERT_TRUE(frames[i].bytes.empty()) << i;
        } else {
            const std::vector<Delivery> frames = readAllFrames(media);
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0].bytes, picture);
            EXPECT_EQ(splitter.getQueuedAudioCount(), static_cast<size_t>(empties));
            EXPECT_LE(splitter.getQueuedAudioBytes(), 1024);
            EXPECT_EQ(readAllSound(media, 4096), "");
        }
        // Closed, every buffer the movie needed is back in the pool.
        media.context->close();
        EXPECT_LE(media.pool.pool.getIdleCount(), 4u);
    }
}

// Two pictures, then thousands of empty sound chunks, then pictures with
// their sound, with its index and without one. The opening pass aligns the
// sound after every entry, before the sound's rate is known: the second
// picture waited past every empty chunk, and each one added walked the run
// again (a fuzzed file of 143 KB took 1.4 s to open; bench/media-index
// EmptySoundRun measures the cost against the run's length). Every picture
// and every byte of sound still plays.
TEST(AviPlayModel, ARunOfEmptySoundChunksIsAlignedOnce) {
    using riff_test::IndexForm;
    const int empties = 5000;
    for (const IndexForm form : {IndexForm::relative, IndexForm::none}) {
        SCOPED_TRACE(form == IndexForm::none ? "without an index" : "with its index");
        riff_test::AviLayout layout;
        layout.withAudio = true;
        layout.index = form;
        std::vector<std::string> pictures{riff_test::mpeg4Picture(true, 24, 'A'), riff_test::mpeg4Picture(false, 24, 'B')};
        layout.movi.push_back({"00dc", pictures[0], 0x10});
        layout.movi.push_back({"00dc", pictures[1], 0});
        layout.movi.insert(layout.movi.end(), empties, {"01wb", "", 0x10});
        std::string sound;
        for (int i = 2; i < 7; ++i) {
            pictures.push_back(riff_test::mpeg4Picture(false, 24, static_cast<char>('A' + i)));
            layout.movi.push_back({"00dc", pictures.back(), 0});
            layout.movi.push_back({"01wb", std::string(100, static_cast<char>('a' + i)), 0x10});
            sound += layout.movi.back().payload;
        }
        TempFolder folder;
        const std::string path = folder.write("empty-run.avi", riff_test::buildAvi(layout).bytes);
        AviMedia media;
        ASSERT_TRUE(media.open(path));
        const std::vector<Delivery> frames = readAllFrames(media);
        ASSERT_EQ(frames.size(), pictures.size());
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].bytes, pictures[i]) << i;
        EXPECT_EQ(readAllSound(media, 4096), sound);
    }
}

// Sound muxed 18 s away from its pictures, as ffmpeg's interleaving puts
// the last sound of a movie whose sound ends early (later in the file) or
// as other writers put it (earlier): read at the pace of playback, each
// picture and then its sound, the reader ahead passes 18 s of the other
// kind, which waits in the splitter whole. The pictures are of 5 Mbit/s;
// what waits is held at the size of its bytes, not of the pool's buffers.
TEST(AviPlayModel, SoundEighteenSecondsFromItsPicturesPlaysWhole) {
    const int frames = 500;     // 20 s at 25 pictures per second
    const int away = 18 * 25;   // 18 s of pictures
    const size_t pictureSize = 25000;
    const size_t soundSize = 640;  // 40 ms at 16000 bytes per second
    for (int offset : {away, -away}) {
        SCOPED_TRACE(offset > 0 ? "sound later in the file" : "sound earlier in the file");
        riff_test::AviLayout layout;
        layout.withAudio = true;
        layout.audio.formatTag = 1;
        layout.audio.channels = 1;
        layout.audio.sampleRate = 8000;
        layout.audio.averageBytesPerSecond = 16000;
        layout.audio.blockAlign = 2;
        layout.audio.bitsPerSample = 16;
        layout.audio.scale = 1;
        layout.audio.rate = 8000;
        layout.audio.sampleSize = 2;
        std::vector<std::string> pictures;
        std::vector<std::string> sounds;
        for (int i = 0; i < frames; ++i) {
            pictures.push_back(riff_test::mpeg4Picture(i % 25 == 0, pictureSize, static_cast<char>('A' + i % 26)));
            sounds.push_back(std::string(soundSize, static_cast<char>('a' + i % 26)));
        }
        // Sound k follows picture k + offset (before the first, after the last).
        auto addSound = [&](int k) { layout.movi.push_back({"01wb", sounds[k], 0x10}); };
        for (int k = 0; k < frames && k + offset < 0; ++k) addSound(k);
        for (int i = 0; i < frames; ++i) {
            layout.movi.push_back({"00dc", pictures[i], i % 25 == 0 ? 0x10u : 0u});
            const int k = i - offset;
            if (k >= 0 && k < frames) addSound(k);
        }
        for (int k = std::max(0, frames - offset); k < frames && offset > 0; ++k) addSound(k);

        TempFolder folder;
        const std::string path = folder.write("away.avi", riff_test::buildAvi(layout).bytes);
        AviMedia media;
        media.pool.buffers.setInitialMemoryBufferSize(65536);
        ASSERT_TRUE(media.open(path));
        AviAudioVideoChunkSplitter& splitter = *media.playModel()->getChunkSplitter();
        int64_t peak = 0;
        for (int i = 0; i < frames; ++i) {
            const Delivery picture = media.readFrame();
            ASSERT_FALSE(picture.end) << i;
            ASSERT_TRUE(picture.bytes == pictures[i]) << i;
            const Delivery piece = media.readSound(static_cast<int32_t>(soundSize));
            ASSERT_FALSE(piece.end) << i;
            ASSERT_TRUE(piece.bytes == sounds[i]) << i;
            peak = std::max({peak, splitter.getQueuedAudioBytes(), splitter.getQueuedVideoBytes()});
        }
        EXPECT_TRUE(media.readFrame().end);
        EXPECT_TRUE(media.readSound(static_cast<int32_t>(soundSize)).end);
        EXPECT_EQ(splitter.getDroppedAudioCount() + splitter.getDroppedVideoCount(), 0);
        // The waiting side held 18 s of its kind, at the size of its chunks.
        const size_t waiting = offset > 0 ? pictureSize + 8 + 8 : soundSize + 8;
        EXPECT_GE(peak, static_cast<int64_t>((away - 1) * waiting));
        EXPECT_LE(peak, static_cast<int64_t>((away + 2) * (waiting + HeldChunkQueue::chunkOverhead)));
        std::printf("sound %+d s from its pictures: at most %.1f MB waiting\n", offset / 25, peak / 1e6);
    }
}

// The frame rate is the video stream header's rate over its scale. A header
// that puts the pictures more than a day apart (scale 0xFFFFFFFF over rate
// 1: one picture in 136 years, whose length showed as 0 s while the movie
// sat on its first picture for as long as the player ran) is refused with
// the reason, and the next movie opens as usual. A day apart still plays.
TEST(AviPlayModel, PicturesMoreThanADayApartAreRefusedWithTheReason) {
    struct Case {
        uint32_t scale;
        uint32_t rate;
        const char* refusal;
        double duration;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 1, "4294967295 seconds apart", 0},
        {86401, 1, "86401 seconds apart", 0},
        {86400, 1, nullptr, 3 * 86400.0},
        {1, 0, nullptr, 0},  // no rate: 25 pictures per second
    };
    TempFolder folder;
    const std::string plain =
        folder.write("plain.avi", riff_test::buildAvi(riff_test::plainMovie(3, 24, 12, 1, 16)).bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " over " + std::to_string(c.rate));
        riff_test::AviLayout layout = riff_test::plainMovie(3, 24, 12, 1, 16);
        layout.video.scale = c.scale;
        layout.video.rate = c.rate;
        const std::string path = folder.write("rate.avi", riff_test::buildAvi(layout).bytes);
        AviMedia media;
        if (c.refusal == nullptr) {
            ASSERT_TRUE(media.open(path));
            EXPECT_EQ(media.model()->duration(0), c.duration);
            EXPECT_EQ(readAllFrames(media).size(), 3u);
            continue;
        }
        try {
            media.open(path);
            ADD_FAILURE() << "opened";
        } catch (const ExecutionException& e) {
            EXPECT_NE(e.getMessage().find(c.refusal), std::string::npos) << e.getMessage();
            EXPECT_NE(e.getMessage().find("a day at most"), std::string::npos) << e.getMessage();
        }
        EXPECT_EQ(media.model(), nullptr);
        media.context->close();
        ASSERT_TRUE(media.open(plain));
        EXPECT_EQ(readAllFrames(media).size(), 3u);
    }
}

namespace {

// The movie of `layout` with an "idx1" of its own entries, each repeated
// `times` times, then `beyond` entries for chunks past the end of the file.
std::string withRepeatedIndex(riff_test::AviLayout layout, int times, int beyond) {
    layout.index = riff_test::IndexForm::none;
    const riff_test::AviFile file = riff_test::buildAvi(layout);
    const int64_t moviFourCC = file.moviDataStart - 4;
    std::string own;
    for (size_t i = 0; i < layout.movi.size(); ++i) {
        const riff_test::MoviPiece& piece = layout.movi[i];
        own += piece.fourCC + riff_test::le32(piece.flags) +
               riff_test::le32(static_cast<uint32_t>(file.positions[i] - moviFourCC)) +
               riff_test::le32(static_cast<uint32_t>(piece.payload.size()));
    }
    std::string entries;
    for (int k = 0; k < times; ++k) entries += own;
    const auto end = static_cast<uint32_t>(file.bytes.size() - static_cast<size_t>(moviFourCC));
    for (int k = 0; k < beyond; ++k) {
        entries += "00dc" + riff_test::le32(k % 10 == 0 ? 0x10 : 0) +
                   riff_test::le32(end + 32u * static_cast<uint32_t>(k)) + riff_test::le32(24);
    }
    std::string bytes = file.bytes + riff_test::chunk("idx1", entries);
    bytes.replace(4, 4, riff_test::le32(static_cast<uint32_t>(bytes.size() - 8)));
    return bytes;
}

}  // namespace

// Hostile headers and indexes of a movie of 100 pictures (4 s, a key frame
// every 10, sound): the length shown and the position after a seek stay
// within the pictures the file holds, and a damaged chunk the index or the
// next readable chunk header steps over costs its own picture only (a size
// field whose index entry leads to the next chunk costs nothing: the entry
// is believed); with nothing to play (no picture that can be read, or none
// at all: sound alone, empty picture chunks alone) the open is refused with
// the reason.
TEST(AviPlayModel, HostileHeadersShowWhatTheFileHolds) {
    const auto movie = [] { return riff_test::plainMovie(100, 24, 10, 1, 16); };
    const auto damageFirstPicture = [](const riff_test::AviFile& file) {
        std::string bytes = file.bytes;
        bytes.replace(static_cast<size_t>(file.positions[0]) + 4, 4, riff_test::le32(0x7FFFFFF0));
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* refusal;
        int emptyFrames;  // pictures delivered without a payload
    };
    std::vector<Case> cases;
    riff_test::AviLayout fast = movie();
    fast.video.rate = 0xFFFFFFFF;
    cases.push_back({"a rate of 0xFFFFFFFF over 1", riff_test::buildAvi(fast).bytes, nullptr, 0});
    riff_test::AviLayout longer = movie();
    longer.video.length = 0x80000000;
    cases.push_back({"a length of 2^31", riff_test::buildAvi(longer).bytes, nullptr, 0});
    cases.push_back({"60,000 index entries, its own repeated", withRepeatedIndex(movie(), 300, 0), nullptr, 0});
    cases.push_back({"60,000 index entries, past the file", withRepeatedIndex(movie(), 1, 59800), nullptr, 0});
    cases.push_back({"the first picture chunk claims 0x7FFFFFF0 bytes",
                     damageFirstPicture(riff_test::buildAvi(movie())), nullptr, 0});
    riff_test::AviLayout unindexed = movie();
    unindexed.index = riff_test::IndexForm::none;
    cases.push_back({"the same without an index", damageFirstPicture(riff_test::buildAvi(unindexed)), nullptr, 1});
    riff_test::AviLayout onePicture = riff_test::plainMovie(1, 24, 10, 0);
    onePicture.index = riff_test::IndexForm::none;
    cases.push_back({"the only picture chunk claims 0x7FFFFFF0 bytes, without an index",
                     damageFirstPicture(riff_test::buildAvi(onePicture)),
                     "the file is damaged where its pictures begin, and it has no index to find them past the damage",
                     0});

    // Opened, a movie of no picture showed nothing and ended at once.
    riff_test::AviLayout soundAlone = riff_test::plainMovie(0);
    soundAlone.withAudio = true;
    soundAlone.movi.assign(100, {"01wb", std::string(16, 'a'), 0x10});
    riff_test::AviLayout emptyPictures = riff_test::plainMovie(0, 24, 10, 1, 16);
    emptyPictures.withAudio = true;
    for (int i = 0; i < 100; ++i) {
        emptyPictures.movi.push_back({"00dc", "", 0x10});
        emptyPictures.movi.push_back({"01wb", std::string(16, 'a'), 0x10});
    }
    for (riff_test::IndexForm index : {riff_test::IndexForm::relative, riff_test::IndexForm::none}) {
        const bool indexed = index == riff_test::IndexForm::relative;
        soundAlone.index = index;
        emptyPictures.index = index;
        cases.push_back({indexed ? "sound alone" : "sound alone, without an index",
                         riff_test::buildAvi(soundAlone).bytes, "the file holds no pictures", 0});
        cases.push_back({indexed ? "empty pictures alone" : "empty pictures alone, without an index",
                         riff_test::buildAvi(emptyPictures).bytes, "the file holds no pictures", 0});
    }
    // An index that calls every picture empty while the chunks hold them.
    const riff_test::AviFile whole = riff_test::buildAvi(movie());
    cases.push_back({"every index size 0",
                     avi_damage::withIndex(whole.bytes, avi_damage::changed(avi_damage::indexEntries(whole.bytes), 12,
                                                                              [](uint32_t) { return 0u; })),
                     nullptr, 0});

    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.write("hostile.avi", c.bytes);
        AviMedia media;
        if (c.refusal != nullptr) {
            try {
                media.open(path);
                ADD_FAILURE() << "opened";
            } catch (const ExecutionException& e) {
                // In the user's words; the chunk's size goes to the log.
                EXPECT_EQ(e.getMessage(), c.refusal);
            }
            EXPECT_EQ(media.model(), nullptr);
            continue;
        }
        ASSERT_TRUE(media.open(path));
        EXPECT_EQ(media.model()->duration(0), 4.0);
        const std::vector<Delivery> frames = readAllFrames(media);
        ASSERT_EQ(frames.size(), 100u);
        int empty = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_DOUBLE_EQ(frames[i].time, 40.0 * static_cast<double>(i)) << i;
            empty += frames[i].bytes.empty() ? 1 : 0;
        }
        EXPECT_EQ(empty, c.emptyFrames);
        for (const double percent : {50.0, 99.0}) {
            ASSERT_TRUE(media.context->seek(percent));
            EXPECT_FALSE(media.readFrame().end);
            const int32_t landed = percent < 60 ? 50 : 90;
            EXPECT_EQ(media.model()->currentFrame(0), landed) << percent << " %";
            EXPECT_DOUBLE_EQ(media.model()->timeSeconds(0), landed / 25.0) << percent << " %";
        }
    }
}

// Damaged downloads of an ffmpeg movie whose index or chunk headers lie
// while every chunk stands in its place: each opens with the movie's length,
// delivers every picture of the undamaged movie at its time, and a seek to
// the middle lands on the key picture the undamaged movie's does. (Each was
// refused, stopped after a few pictures or opened as 0 s long.) A movie
// written with file positions in its index and a first entry that looks
// like an offset from the movi list is read by its other entries too, and
// chunks whose size fields hold are read by them whatever the index says.
TEST(AviPlayModel, AnIndexOrChunkHeadersThatLieStillGiveEveryPicture) {
    const std::string original = avi_test::readFile(moviePath("mp3-44k-stereo.avi"));
    ASSERT_FALSE(original.empty());
    std::vector<avi_damage::Damage> cases = avi_damage::damagedMovies(original);
    riff_test::AviLayout absolute = riff_test::plainMovie(100, 24, 10, 1, 16);
    absolute.movi.insert(absolute.movi.begin(), {"01wb", std::string(16, 'a'), 0x10u});
    absolute.index = riff_test::IndexForm::absolute;
    const std::string positions = riff_test::buildAvi(absolute).bytes;
    std::vector<std::string> entries = avi_damage::indexEntries(positions);
    // The first chunk's offset from the "movi" FourCC, which a reader that
    // goes by the first entry takes every offset to count from.
    entries[0].replace(8, 4, riff_test::le32(4));
    cases.push_back({"file positions, the first entry an offset from the movi list",
                     avi_damage::withIndex(positions, entries)});
    // The chunks' own size fields lead from chunk to chunk: they hold.
    cases.push_back({"every index size 100 bytes more than its chunk's",
                     avi_damage::withIndex(original, avi_damage::changed(avi_damage::indexEntries(original), 12,
                                                                          [](uint32_t size) { return size + 100; }))});

    TempFolder folder;
    // The length; -1 when the movie failed.
    const auto playback = [](const std::string& path, std::vector<Delivery>* frames, Delivery* afterSeek) {
        AviMedia media;
        try {
            if (!media.open(path)) return -1.0;
            const double seconds = media.model()->duration(0);
            *frames = readAllFrames(media);
            if (!media.context->seek(50)) return -1.0;
            *afterSeek = media.readFrame();
            afterSeek->position = media.model()->currentFrame(0);
            return seconds;
        } catch (const ZembException& e) {
            ADD_FAILURE() << e.getMessage();
            return -1.0;
        }
    };
    for (const avi_damage::Damage& c : cases) {
        SCOPED_TRACE(c.what);
        const bool handBuilt = c.bytes.size() < 30000;
        std::vector<Delivery> expectedFrames;
        Delivery expectedSeek;
        const double expectedSeconds =
            playback(folder.write("whole.avi", handBuilt ? positions : original), &expectedFrames, &expectedSeek);
        ASSERT_GT(expectedSeconds, 0.0);
        std::vector<Delivery> frames;
        Delivery afterSeek;
        EXPECT_EQ(playback(folder.write("damaged.avi", c.bytes), &frames, &afterSeek), expectedSeconds);
        EXPECT_EQ(frames.size(), expectedFrames.size());
        for (size_t i = 0; i < std::min(frames.size(), expectedFrames.size()); ++i) {
            EXPECT_EQ(frames[i].bytes, expectedFrames[i].bytes) << i;
            EXPECT_DOUBLE_EQ(frames[i].time, expectedFrames[i].time) << i;
        }
        EXPECT_FALSE(afterSeek.end);
        EXPECT_EQ(afterSeek.position, expectedSeek.position);
        EXPECT_EQ(afterSeek.bytes, expectedSeek.bytes);
    }
}

// A movie without an index knows from its chunks the key pictures its index
// would have named, in MPEG-4 and in the older variant bitstream, which has
// no start codes (every seek of such a movie went to its first picture).
TEST(AviPlayModel, AMovieWithoutIndexKnowsItsKeyPictures) {
    TempFolder folder;
    for (const char* name : {"fourcc-ZB50.avi", "fourcc-ZEM3.avi"}) {
        SCOPED_TRACE(name);
        const std::string original = moviePath(name);
        ASSERT_FALSE(original.empty());
        const auto keyPictures = [](const std::string& path) {
            AviMedia media;
            std::vector<int32_t> keys;
            if (!media.open(path)) return keys;
            const IndexAVI& index = *media.playModel()->getIndexAVI();
            for (int32_t i = 0; i < index.getVideoCount(); ++i) {
                if ((index.getVideoFlags(i) & 0x10) != 0) keys.push_back(i);
            }
            return keys;
        };
        const std::vector<int32_t> indexed = keyPictures(original);
        ASSERT_GT(indexed.size(), 1u);
        EXPECT_EQ(keyPictures(folder.write("bare.avi", avi_damage::withoutIndex(avi_test::readFile(original)))),
                  indexed);
    }
}
