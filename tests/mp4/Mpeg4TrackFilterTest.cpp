#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BoxWriter.h"
#include "MemorySource.h"
#include "MemoryMovie.h"
#include "framework/ObjectPool.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/Mpeg4Exception.h"
#include "mp4/Mpeg4FlexMuxFilter.h"
#include "mp4/Mpeg4PlayTrackFilter.h"
#include "mp4/Mpeg4ReadRequest.h"
#include "mp4/Mpeg4TrickPlayTrackFilter.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"
#include "players/control/PlayerEventId.h"
#include "players/media/Chunk.h"
#include "players/media/FileSourceFilter.h"
#include "players/media/MemoryBufferPoolImpl.h"
#include "tools/MemoryBuffer.h"

namespace {

using namespace mp4_test;

TrackSpec videoSpec(uint32_t samples, uint32_t perChunk) {
    TrackSpec video;
    video.sampleCount = samples;
    // The headers' length is the samples'.
    video.duration = samples * video.sampleDelta;
    video.samplesPerChunk = perChunk;
    video.syncEvery = 0;
    video.sizeBase = 100;
    video.sizeSpread = 37;
    video.firstChunkOffset = 8192;
    video.chunkStride = 8192;
    return video;
}

TrackSpec audioSpec(uint32_t samples, uint32_t perChunk) {
    TrackSpec audio = videoSpec(samples, perChunk);
    audio.video = false;
    audio.trackId = 2;
    audio.objectTypeIndication = 0x6B;
    audio.decoderSpecificInfo.clear();
    audio.sizeBase = 50;
    audio.firstChunkOffset = 8192 + 4096;
    return audio;
}

std::string sampleBytes(const std::string& file, const TrackSpec& track, uint32_t sample) {
    return file.substr(sampleOffset(track, sample), sampleSize(track, sample));
}

struct Unit {
    int32_t returned = 0;
    std::string bytes;
    bool padded = false;
    int32_t sampleIndex = -1;
    SampleRow row;
    double timePerByte = 0.0;
    bool chunkLeft = false;
    int64_t soundGapAfter = 0;
};

struct TrickCase {
    int32_t direction;
    int32_t from;
    std::vector<int32_t> samples;
};

// One read; the delivered chunk is checked for its padding and released.
Unit readUnit(Filter& reader, int32_t samplesPerRead = 1, ObjectPool* pool = nullptr) {
    Mpeg4ReadRequest request(MPEG4_VIDEO_CHUNK, 0);
    request.setSamplesPerRead(samplesPerRead);
    reader.read(request);
    Unit unit;
    unit.returned = request.getReturnedSize();
    unit.sampleIndex = request.getSampleIndex();
    unit.row = request.getSampleRow();
    unit.timePerByte = request.getTimePerByte();
    Chunk* chunk = request.getChunk();
    unit.chunkLeft = chunk != nullptr;
    if (chunk != nullptr) {
        unit.soundGapAfter = chunk->getSoundGapAfter();
        const unsigned char* data = chunk->getData();
        unit.bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(chunk->getSize()));
        unit.padded = chunk->getMemoryBuffer()->getSize() >= static_cast<uint32_t>(chunk->getSize()) + 8 &&
                      std::string(reinterpret_cast<const char*>(data) + chunk->getSize(), 8) == zeros(8);
        releaseChunk(chunk, pool);
    }
    return unit;
}

TEST(Mpeg4AtomFilterTest, TheFirstReadDeliversTheTreeAndLaterReadsNothing) {
    Movie movie({videoSpec(10, 3)});
    ASSERT_NE(movie.atoms.getRoot(), nullptr);
    ReadRequest again(CHUNK, 0);
    again.setChunk(reinterpret_cast<Chunk*>(&again));
    movie.atoms.read(again);
    EXPECT_EQ(again.getReturnedSize(), 0);
    EXPECT_EQ(again.getChunk(), nullptr);

    MemorySource source(movie.file);
    Mpeg4AtomFilter atoms(&source);
    ReadRequest first(CHUNK, 0);
    atoms.read(first);
    EXPECT_GT(first.getReturnedSize(), 0);
    EXPECT_EQ(first.getChunk(), atoms.getRoot());
    EXPECT_NE(dynamic_cast<RootAtom*>(first.getChunk()), nullptr);
    EXPECT_TRUE(movie.track(0).getSampleTable()->isIndexed());
}

// What the media model does when it opens a file: a failed open leaves no
// tree, and the next open gets a tree of its own.
TEST(Mpeg4AtomFilterTest, EachOpenParsesItsOwnFileAndAFileWithoutMovieIsRefused) {
    char folder[] = "/tmp/mp4-open-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string oneTrack = std::string(folder) + "/one.mp4";
    const std::string twoTracks = std::string(folder) + "/two.mp4";
    const std::string noMovie = std::string(folder) + "/none.mp4";
    const std::string empty = std::string(folder) + "/empty.mp4";
    const std::pair<std::string, std::string> files[] = {
        {oneTrack, movieFile({videoSpec(4, 2)})},
        {twoTracks, movieFile({videoSpec(4, 2), audioSpec(6, 3)})},
        {noMovie, box("ftyp", "isom") + box("mdat", zeros(100))},
        {empty, ""}};
    for (const auto& entry : files) {
        std::FILE* out = std::fopen(entry.first.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(entry.second.data(), 1, entry.second.size(), out);
        std::fclose(out);
    }

    FileSourceFilter source;
    Mpeg4AtomFilter configured(&source);
    for (const std::string& refused : {noMovie, empty}) {
        source.open(refused);
        std::unique_ptr<Mpeg4AtomFilter> atoms = configured.createFresh();
        ReadRequest request(CHUNK, 0);
        try {
            atoms->read(request);
            ADD_FAILURE() << refused;
        } catch (const Mpeg4Exception& e) {
            EXPECT_EQ(e.getId(), Mpeg4Exception::AtomNotFound);
            EXPECT_EQ(e.getMessage(), "Mpeg4AtomFilter::read() the file has no movie box (\"moov\")");
        }
        EXPECT_EQ(atoms->getRoot(), nullptr);
        EXPECT_EQ(request.getChunk(), nullptr);
        // The same filter tries again on its next read.
        source.open(oneTrack);
        atoms->read(request);
        EXPECT_NE(atoms->getRoot(), nullptr);
    }

    source.open(oneTrack);
    std::unique_ptr<Mpeg4AtomFilter> first = configured.createFresh();
    ReadRequest request(CHUNK, 0);
    first->read(request);
    source.open(twoTracks);
    std::unique_ptr<Mpeg4AtomFilter> second = configured.createFresh();
    second->read(request);
    const auto tracks = [](Mpeg4AtomFilter& atoms) {
        return dynamic_cast<MovieAtom*>(atoms.getRoot()->getChild("moov"))->getTracks().size();
    };
    EXPECT_EQ(tracks(*first), 1u);
    EXPECT_EQ(tracks(*second), 2u);
    EXPECT_EQ(configured.getRoot(), nullptr);

    for (const auto& entry : files) std::remove(entry.first.c_str());
    rmdir(folder);
}

TEST(Mpeg4AtomFilterTest, TheInputMustBeAByteSource) {
    Filter plain;
    Mpeg4AtomFilter atoms(&plain);
    ReadRequest request(CHUNK, 0);
    EXPECT_THROW(atoms.read(request), Mpeg4Exception);
    EXPECT_EQ(atoms.getRoot(), nullptr);
}

// Key samples of a video track whose file lists none are found by their
// picture type; a listed table is kept as it is, and sound is never scanned.
TEST(Mpeg4AtomFilterTest, VideoWithoutSyncTableGetsItsKeySamplesFromTheirPictures) {
    const std::string intra("\x00\x00\x01\xB6\x10", 5);
    const std::string predicted("\x00\x00\x01\xB6\x50", 5);
    const std::string header("\x00\x00\x01\xB0\x01\x00\x00\x01\xB5", 9);
    TrackSpec scanned = videoSpec(8, 3);
    TrackSpec listed = videoSpec(8, 3);
    listed.trackId = 3;
    listed.syncEvery = 4;
    listed.firstChunkOffset = 8192 + 2048;
    TrackSpec sound = audioSpec(8, 3);
    std::string file = movieFile({scanned, listed, sound});
    const auto write = [&](const TrackSpec& track, uint32_t sample, const std::string& bytes) {
        file.replace(sampleOffset(track, sample), bytes.size(), bytes);
    };
    for (uint32_t sample = 0; sample < 8; ++sample) {
        const std::string& picture = sample == 0 || sample == 5 ? intra : predicted;
        write(scanned, sample, sample == 0 ? header + picture : picture);
        write(listed, sample, intra);
        write(sound, sample, intra);
    }
    // The coding type of a start code that ends the sample is not known.
    write(scanned, 7, std::string(sampleSize(scanned, 7) - 4, 'x') + intra.substr(0, 4));

    Movie movie({scanned, listed, sound}, file);
    const auto syncs = [&](size_t index) {
        std::vector<uint32_t> rows;
        SampleTable& table = *movie.track(index).getSampleTable();
        for (int32_t row = 0; row < table.getSyncCount(); ++row) rows.push_back(table.getSyncRow(row)->syncSample);
        return rows;
    };
    EXPECT_EQ(syncs(0), (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(syncs(1), (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(syncs(2), std::vector<uint32_t>{});

    // A sync table without entries is no table; samples beyond the end of
    // the file are not scanned.
    TrackSpec emptySync = scanned;
    emptySync.extraTables = fullBox("stss", 0, 0, u32(0));
    std::string withEmpty = movieFile({emptySync});
    for (uint32_t sample = 0; sample < 8; ++sample) {
        withEmpty.replace(sampleOffset(emptySync, sample), intra.size(), sample % 3 == 0 ? intra : predicted);
    }
    Movie empty({emptySync}, shortenedFile(withEmpty, sampleOffset(emptySync, 6) + 3));
    SampleTable& emptyTable = *empty.track(0).getSampleTable();
    ASSERT_EQ(emptyTable.getSyncCount(), 2);
    EXPECT_EQ(emptyTable.getSyncRow(1)->syncSample, 3u);
}

// A file whose media data box runs past its end (a download cut short)
// keeps the samples that lie whole inside it, its key samples among them.
TEST(Mpeg4AtomFilterTest, AMediaDataBoxCutShortKeepsTheSamplesInsideTheFile) {
    TrackSpec video = videoSpec(10, 2);
    video.syncEvery = 3;
    const std::string whole = movieFile({video});
    const size_t cut = sampleOffset(video, 7) + 50;
    MemorySource source(whole.substr(0, cut));
    Mpeg4AtomFilter atoms(&source);
    ReadRequest request(CHUNK, 0);
    ASSERT_NO_THROW(atoms.read(request));
    ASSERT_NE(atoms.getRoot(), nullptr);
    EXPECT_TRUE(atoms.getRoot()->isCut());
    SampleTable& table = *dynamic_cast<MovieAtom&>(*atoms.getRoot()->getChild("moov")).getTracks()[0]->getSampleTable();
    EXPECT_EQ(table.getSampleCount(), 7);
    ASSERT_EQ(table.getSyncCount(), 3);
    EXPECT_EQ(table.getSyncRow(2)->syncSample, 6u);
    EXPECT_EQ(table.getSample(6).offset, sampleOffset(video, 6));
}

TEST(Mpeg4FlexMuxFilterTest, FilesReadersByTrackIdAndPassesReadsAndSeeksOn) {
    MemorySource source("0123456789");
    Mpeg4FlexMuxFilter mux;
    unsigned char bytes[4] = {};
    ReadRequest request(RAW_BYTES, 4);
    request.setBuffer(bytes);
    mux.read(request);
    EXPECT_EQ(request.getReturnedSize(), 0);
    EXPECT_THROW(mux.seekFromBeginning(0), ZembException);

    mux.setInputFilter(&source);
    EXPECT_EQ(mux.getSize(), 10);
    EXPECT_EQ(mux.seekFromBeginning(6), 6);
    mux.read(request);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "6789");

    Mpeg4PlayTrackFilter first;
    first.setTrackId(7);
    Mpeg4PlayTrackFilter second;
    second.setTrackId(7);
    mux.addTrackFilter(&first);
    EXPECT_EQ(first.getInputFilter(), &mux);
    EXPECT_EQ(mux.getTrackFilter(7), &first);
    mux.addTrackFilter(&second);
    EXPECT_EQ(mux.getTrackFilter(7), &second);
    EXPECT_EQ(mux.getTrackFilter(8), nullptr);
}

// Whatever the units and chunks, the units of a track laid end to end are
// its samples, each unit described by its first sample's row with the
// others added in; after the end a read delivers nothing until a reset.
TEST(Mpeg4PlayTrackFilterTest, UnitsHoldTheTrackSamplesInOrder) {
    for (uint32_t perChunk : {1u, 3u, 10u}) {
        for (int32_t perRead : {1, 4, 5}) {
            TrackSpec video = videoSpec(10, perChunk);
            Movie movie({video});
            auto reader = movie.reader<Mpeg4PlayTrackFilter>(0);
            SampleTable& table = *movie.track(0).getSampleTable();
            int32_t next = 0;
            for (int32_t read = 0; next < 10; ++read) {
                ASSERT_LT(read, 10);
                const Unit unit = readUnit(*reader, perRead);
                ASSERT_EQ(unit.returned, 1);
                EXPECT_TRUE(unit.padded);
                EXPECT_EQ(unit.sampleIndex, next);
                const int32_t count = std::min(perRead, 10 - next);
                std::string expected;
                SampleRow row = *table.getSampleRow(next);
                for (int32_t sample = next; sample < next + count; ++sample) {
                    expected += sampleBytes(movie.file, video, static_cast<uint32_t>(sample));
                    if (sample > next) row.accumulate(*table.getSampleRow(sample));
                }
                ASSERT_EQ(unit.bytes, expected) << perChunk << " " << perRead << " " << next;
                EXPECT_EQ(unit.row.size, row.size);
                EXPECT_EQ(unit.row.decDelta, row.decDelta);
                EXPECT_EQ(unit.row.chunk, row.chunk);
                EXPECT_DOUBLE_EQ(unit.timePerByte, 512.0 / sampleSize(video, static_cast<uint32_t>(next)));
                next += count;
            }
            for (int i = 0; i < 2; ++i) {
                const Unit end = readUnit(*reader, perRead);
                EXPECT_EQ(end.returned, 0);
                EXPECT_FALSE(end.chunkLeft);
            }
            reader->reset();
            EXPECT_EQ(readUnit(*reader, 1).bytes, sampleBytes(movie.file, video, 0));
        }
    }
}

// Within a read the samples of a chunk are read back to back; the reader
// seeks at the start of the read and at the next chunk.
TEST(Mpeg4PlayTrackFilterTest, AReadSeeksOncePerChunk) {
    TrackSpec video = videoSpec(9, 3);
    Movie movie({video});
    auto reader = movie.reader<Mpeg4PlayTrackFilter>(0);
    const int32_t before = movie.source.getSeekCount();
    const Unit unit = readUnit(*reader, 5);
    EXPECT_EQ(movie.source.getSeekCount() - before, 2);
    EXPECT_EQ(unit.sampleIndex, 0);
    EXPECT_EQ(unit.row.chunk, 1u);
    EXPECT_EQ(reader->getSampleIndex(), 5);
    EXPECT_EQ(reader->getSamplesUsed(), 2);
}

TEST(Mpeg4PlayTrackFilterTest, SeekToSampleCountsTheSamplesBeforeItInItsChunk) {
    TrackSpec video = videoSpec(10, 5);
    Movie movie({video});
    auto reader = movie.reader<Mpeg4PlayTrackFilter>(0);
    readUnit(*reader, 3);
    reader->reset();
    EXPECT_EQ(reader->seekToSample(7), 7);
    EXPECT_EQ(reader->getSamplesUsed(), 2);
    EXPECT_EQ(reader->getChunkIndex(), 1);
    Unit unit = readUnit(*reader, 4);
    EXPECT_EQ(unit.sampleIndex, 7);
    EXPECT_EQ(unit.bytes, sampleBytes(movie.file, video, 7) + sampleBytes(movie.file, video, 8) +
                              sampleBytes(movie.file, video, 9));
    EXPECT_THROW(reader->seekToSample(10), Mpeg4Exception);
    EXPECT_THROW(reader->seekToSample(-1), Mpeg4Exception);
}

// The sound and picture readers share one byte source and take turns on it.
TEST(Mpeg4PlayTrackFilterTest, ReadersOfTwoTracksTakeTurnsOnTheirSharedSource) {
    TrackSpec video = videoSpec(12, 4);
    TrackSpec audio = audioSpec(30, 10);
    Movie movie({video, audio});
    auto pictures = movie.reader<Mpeg4PlayTrackFilter>(0);
    auto sound = movie.reader<Mpeg4PlayTrackFilter>(1);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(readUnit(*pictures).bytes, sampleBytes(movie.file, video, i));
        const Unit unit = readUnit(*sound, 5);
        std::string expected;
        for (uint32_t sample = 5 * i; sample < 5 * i + 5; ++sample) expected += sampleBytes(movie.file, audio, sample);
        EXPECT_EQ(unit.bytes, expected) << i;
    }

    // And on threads of their own, as the playback threads read them.
    pictures->reset();
    sound->reset();
    bool picturesRight = true;
    bool soundRight = true;
    std::thread pictureThread([&] {
        for (int round = 0; round < 20; ++round) {
            for (uint32_t i = 0; i < 12; ++i) picturesRight &= readUnit(*pictures).bytes == sampleBytes(movie.file, video, i);
            picturesRight &= readUnit(*pictures).returned == 0;
            pictures->reset();
        }
    });
    std::thread soundThread([&] {
        for (int round = 0; round < 20; ++round) {
            for (uint32_t i = 0; i < 30; ++i) soundRight &= readUnit(*sound).bytes == sampleBytes(movie.file, audio, i);
            sound->reset();
        }
    });
    pictureThread.join();
    soundThread.join();
    EXPECT_TRUE(picturesRight);
    EXPECT_TRUE(soundRight);
}

TEST(Mpeg4PlayTrackFilterTest, ChunkBuffersComeFromThePool) {
    MemoryBufferPoolImpl buffers;
    ObjectPool pool(0, &buffers);
    TrackSpec video = videoSpec(4, 2);
    Movie movie({video});
    auto reader = movie.reader<Mpeg4PlayTrackFilter>(0);
    reader->setPool(&pool);
    EXPECT_EQ(readUnit(*reader, 1, &pool).bytes, sampleBytes(movie.file, video, 0));
    EXPECT_EQ(pool.getIdleCount(), 1u);
    EXPECT_EQ(readUnit(*reader, 3, &pool).returned, 1);
    EXPECT_EQ(pool.getIdleCount(), 1u);
    // Nothing to deliver: the buffer goes back at once.
    EXPECT_EQ(readUnit(*reader, 1, &pool).returned, 0);
    EXPECT_EQ(pool.getIdleCount(), 1u);
}

// A file whose tables place samples beyond its end plays up to there,
// through a file source that refuses to seek beyond its end as well.
TEST(Mpeg4PlayTrackFilterTest, AFileCutShortEndsCleanlyBeforeTheCut) {
    TrackSpec video = videoSpec(10, 2);
    const std::string whole = movieFile({video});
    const size_t cuts[] = {sampleOffset(video, 6) + 10, sampleOffset(video, 6), sampleOffset(video, 8) - 1};
    for (size_t cut : cuts) {
        const std::string bytes = shortenedFile(whole, cut);
        char path[] = "/tmp/mp4-cut-XXXXXX";
        const int descriptor = mkstemp(path);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(descriptor);
        FileSourceFilter file;
        file.open(path);
        Mpeg4AtomFilter atoms(&file);
        ReadRequest request(CHUNK, 0);
        atoms.read(request);
        TrackAtom& track = *dynamic_cast<MovieAtom*>(atoms.getRoot()->getChild("moov"))->getTracks()[0];
        Mpeg4FlexMuxFilter mux;
        mux.setInputFilter(&file);
        Mpeg4PlayTrackFilter reader;
        reader.setSampleTable(track.getSampleTable());
        mux.addTrackFilter(&reader);
        reader.reset();
        uint32_t sample = 0;
        for (Unit unit = readUnit(reader); unit.returned == 1; unit = readUnit(reader), ++sample) {
            EXPECT_EQ(unit.bytes, sampleBytes(whole, video, sample));
        }
        EXPECT_EQ(sample, cut < sampleOffset(video, 8) - 1 ? 6u : 8u) << cut;
        EXPECT_EQ(readUnit(reader).returned, 0);
        std::remove(path);
    }
}

// Chunk 1 of four (samples 3-5, key sample 4 among them) placed past the
// end of the file by a damaged offset: reads of one sample and of five pass
// over its samples as ones of no bytes that keep their time, the samples
// after them come as before, and trick play steps over key sample 4 either
// way. (The track ended at sample 3, and fast forward at key sample 0.)
// Sound of one frame a sample (1,152 units at 44.1 kHz) where joins left a
// part's last sample longer than its frame (1,620 units, as one writer
// loops a part) or shorter (1 unit, as another does): the unit ends with
// that sample and says how far the sound after it lies from the frame's
// end, silence at most as long as it is let. So does a first sample longer
// than its frame (1,811 units: a file without edit lists times the sound's
// start into it); the last (nothing follows it) says nothing.
TEST(Mpeg4PlayTrackFilterTest, SoundTimedApartFromItsFrameEndsItsUnit) {
    TrackSpec sound = audioSpec(12, 4);
    sound.timeScale = 44100;
    sound.sampleDelta = 1152;
    sound.duration = 12 * 1152;
    Movie movie({videoSpec(4, 2), sound});
    SampleTable& table = *movie.track(1).getSampleTable();
    table.editDecodeDelta(0, 1, 1811);
    table.editDecodeDelta(3, 1, 1620);
    table.editDecodeDelta(7, 1, 1);
    table.editDecodeDelta(11, 1, 5);
    auto reader = movie.reader<Mpeg4PlayTrackFilter>(1);
    const struct {
        int64_t mostSilence;
        std::vector<int32_t> firsts;
        std::vector<int64_t> gaps;
    } cases[] = {{int64_t{1} << 20, {0, 1, 4, 8}, {659, 468, -1151, 0}}, {100, {0, 1, 4, 8}, {100, 100, -1151, 0}}};
    for (const auto& c : cases) {
        reader->setSoundTimes(1152, 44100, 44100, c.mostSilence);
        reader->reset();
        for (size_t k = 0; k < c.firsts.size(); ++k) {
            const Unit unit = readUnit(*reader, 5);
            ASSERT_EQ(unit.returned, 1);
            EXPECT_EQ(unit.sampleIndex, c.firsts[k]);
            EXPECT_EQ(unit.soundGapAfter, c.gaps[k]) << "the unit from sample " << unit.sampleIndex;
        }
        EXPECT_EQ(readUnit(*reader, 5).returned, 0);
    }
    // A first sample shorter than its frame is heard whole: what of the
    // next frame it would leave out is sound.
    table.editDecodeDelta(0, 1, 1000);
    reader->setSoundTimes(1152, 44100, 44100, 1 << 20);
    reader->reset();
    const Unit first = readUnit(*reader, 5);
    EXPECT_EQ(first.sampleIndex, 0);
    EXPECT_EQ(first.soundGapAfter, 468);
    // Pictures, or sound of several frames a sample: no such timing.
    reader->setSoundTimes(0, 44100, 44100, 1 << 20);
    reader->reset();
    EXPECT_EQ(readUnit(*reader, 5).soundGapAfter, 0);
    EXPECT_EQ(readUnit(*reader, 5).sampleIndex, 5);
}

TEST(Mpeg4PlayTrackFilterTest, SamplesPastTheEndAreDeliveredWithoutTheirBytes) {
    TrackSpec video = videoSpec(12, 3);
    video.syncEvery = 4;
    std::string file = movieFile({video});
    // The entry of chunk 1, after the box header, version, flags and count.
    file.replace(file.find("stco") + 12 + 4, 4, u32(0xF0000000));
    Movie movie({video}, file);
    std::string kept;
    for (uint32_t sample = 0; sample < 12; ++sample) {
        if (sample < 3 || sample > 5) kept += sampleBytes(file, video, sample);
    }
    for (int32_t perRead : {1, 5}) {
        SCOPED_TRACE(perRead);
        auto reader = movie.reader<Mpeg4PlayTrackFilter>(0);
        std::string delivered;
        std::vector<int32_t> firsts;
        int32_t duration = 0;
        for (Unit unit = readUnit(*reader, perRead); unit.returned == 1 && firsts.size() < 20;
             unit = readUnit(*reader, perRead)) {
            EXPECT_TRUE(unit.padded);
            EXPECT_EQ(unit.row.size, unit.bytes.size());
            if (perRead == 1) {
                EXPECT_EQ(unit.bytes.empty(), unit.sampleIndex >= 3 && unit.sampleIndex <= 5);
            }
            delivered += unit.bytes;
            firsts.push_back(unit.sampleIndex);
            duration += unit.row.decDelta;
        }
        EXPECT_TRUE(delivered == kept);
        const std::vector<int32_t> expected =
            perRead == 1 ? std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} : std::vector<int32_t>{0, 5, 10};
        EXPECT_EQ(firsts, expected);
        EXPECT_EQ(duration, 12 * 512);
    }
    for (const TrickCase& c : {TrickCase{CONTROL_TO_MODEL_FASTFORWARD, 0, {8}},
                               TrickCase{CONTROL_TO_MODEL_REWIND, 11, {8, 0}}}) {
        auto trick = movie.reader<Mpeg4TrickPlayTrackFilter>(0);
        trick->setDirection(c.direction);
        trick->seekToSample(c.from);
        std::vector<int32_t> keys;
        for (Unit unit = readUnit(*trick); unit.returned == 1 && keys.size() < 5; unit = readUnit(*trick)) {
            keys.push_back(unit.sampleIndex);
        }
        EXPECT_EQ(keys, c.samples) << c.direction;
    }
}

// A size read from the file is held to the file before a buffer is made.
TEST(Mpeg4PlayTrackFilterTest, ASampleLargerThanTheFileGetsNoBuffer) {
    TrackSpec video = videoSpec(3, 3);
    video.syncEvery = 1;
    const std::string tables = fullBox("stts", 0, 0, u32(1) + u32(3) + u32(512)) +
                               fullBox("stss", 0, 0, u32(3) + u32(1) + u32(2) + u32(3)) +
                               fullBox("stsc", 0, 0, u32(1) + u32(1) + u32(3) + u32(1)) +
                               fullBox("stsz", 0, 0, u32(0) + u32(3) + u32(100) + u32(300000000) + u32(100)) +
                               fullBox("stco", 0, 0, u32(1) + u32(2000));
    const std::string file = box("moov", trackBox(video, tables)) + box("mdat", zeros(3000));
    MemoryBufferPoolImpl buffers;
    ObjectPool pool(0, &buffers);
    Movie movie({video}, file);
    auto reader = movie.reader<Mpeg4PlayTrackFilter>(0);
    reader->setPool(&pool);
    EXPECT_EQ(readUnit(*reader, 5, &pool).bytes, file.substr(2000, 100));
    EXPECT_EQ(readUnit(*reader, 5, &pool).returned, 0);
    auto trick = movie.reader<Mpeg4TrickPlayTrackFilter>(0);
    trick->setPool(&pool);
    trick->setDirection(CONTROL_TO_MODEL_REWIND);
    trick->seekToSample(1);
    EXPECT_EQ(readUnit(*trick, 1, &pool).sampleIndex, 0);
    auto* buffer = static_cast<MemoryBuffer*>(pool.acquire());
    EXPECT_LT(buffer->getSize(), 1000u);
    pool.release(buffer);
}

TEST(Mpeg4PlayTrackFilterTest, ATableThatWasNeverCompletedIsEmpty) {
    SampleTable table;
    table.addSampleSize(2, 10);
    table.addChunkOffset(0);
    MemorySource source(std::string(100, 'x'));
    Mpeg4PlayTrackFilter reader;
    reader.setInputFilter(&source);
    reader.setSampleTable(&table);
    reader.reset();
    EXPECT_EQ(readUnit(reader).returned, 0);
    EXPECT_THROW(reader.seekToSample(0), Mpeg4Exception);
    // A plain request is answered as well.
    ReadRequest plain(MPEG4_VIDEO_CHUNK, 0);
    reader.read(plain);
    EXPECT_EQ(plain.getReturnedSize(), 0);
}

// Key samples 0, 30 and 60 of 70.
TEST(Mpeg4TrickPlayTrackFilterTest, StepsThroughTheKeySamplesFromTheFirstAfterThePosition) {
    TrackSpec video = videoSpec(70, 4);
    video.syncEvery = 30;
    Movie movie({video});
    const TrickCase cases[] = {
        {CONTROL_TO_MODEL_FASTFORWARD, 40, {60}},
        {CONTROL_TO_MODEL_REWIND, 40, {60, 30, 0}},
        {CONTROL_TO_MODEL_FASTFORWARD, 30, {60}},
        {CONTROL_TO_MODEL_FASTFORWARD, 0, {30, 60}},
        {CONTROL_TO_MODEL_REWIND, 10, {30, 0}},
        {CONTROL_TO_MODEL_REWIND, 69, {60, 30, 0}},
        {CONTROL_TO_MODEL_PLAY, 40, {}},
    };
    for (const TrickCase& c : cases) {
        auto reader = movie.reader<Mpeg4TrickPlayTrackFilter>(0);
        reader->setDirection(c.direction);
        reader->reset();
        reader->seekToSample(c.from);
        for (int32_t sample : c.samples) {
            const Unit unit = readUnit(*reader);
            ASSERT_EQ(unit.returned, 1) << c.from << " " << sample;
            EXPECT_EQ(unit.sampleIndex, sample);
            EXPECT_EQ(unit.bytes, sampleBytes(movie.file, video, static_cast<uint32_t>(sample)));
            EXPECT_TRUE(unit.padded);
            EXPECT_EQ(reader->getSampleIndex(), sample);
        }
        for (int i = 0; i < 2; ++i) {
            const Unit end = readUnit(*reader);
            EXPECT_EQ(end.returned, 0);
            EXPECT_FALSE(end.chunkLeft);
        }
        if (c.samples.empty()) continue;
        // Turning round after the end answers nothing either.
        reader->setDirection(c.direction == CONTROL_TO_MODEL_REWIND ? CONTROL_TO_MODEL_FASTFORWARD
                                                                     : CONTROL_TO_MODEL_REWIND);
        EXPECT_EQ(readUnit(*reader).returned, 0);
    }
}

TEST(Mpeg4TrickPlayTrackFilterTest, KeySamplesBeyondACutAreNotDelivered) {
    TrackSpec video = videoSpec(70, 4);
    video.syncEvery = 30;
    const std::string whole = movieFile({video});
    Movie movie({video}, shortenedFile(whole, sampleOffset(video, 45)));
    auto reader = movie.reader<Mpeg4TrickPlayTrackFilter>(0);
    reader->setDirection(CONTROL_TO_MODEL_REWIND);
    reader->seekToSample(40);
    EXPECT_EQ(readUnit(*reader).sampleIndex, 30);
    EXPECT_EQ(readUnit(*reader).sampleIndex, 0);
    EXPECT_EQ(readUnit(*reader).returned, 0);
    reader->reset();
    reader->setDirection(CONTROL_TO_MODEL_FASTFORWARD);
    reader->seekToSample(40);
    EXPECT_EQ(readUnit(*reader).returned, 0);
}

}  // namespace
