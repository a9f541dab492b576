// The box trees of clips that ffmpeg wrote, against a reference reader of
// their boxes (box_walker.py) and against ffprobe.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "MemorySource.h"
#include "Mp4TestSupport.h"
#include "RunProgram.h"
#include "framework/TypedNameValueElements.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/Mpeg4TreeDump.h"
#include "mp4/MovieAtom.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"
#include "players/media/ReadRequest.h"
#include "players/media/FileSourceFilter.h"
#include "tools/MemoryBuffer.h"

namespace {

using namespace mp4_test;

const char* const clips[] = {"mp4-44k-faststart.mp4", "mp4-22k-bframes.mp4", "mp4-intra.mp4",
                             "mp4-video-only.mp4", "mp4-fragmented.mp4"};

// One box as the reference reader reports it. Its offset in the file is not stored here, because
// it is the key of WalkedFile.
struct WalkedBox {
    int depth = 0;
    uint64_t size = 0;
    std::string type;
    std::map<std::string, std::string> fields;
};

using WalkedFile = std::map<uint64_t, WalkedBox>;

// Boxes of the reference reader by file and offset ("P", "B" and "F" lines).
// One run for every clip: the interpreter is slow to start.
std::map<std::string, WalkedFile> walkClips() {
    // The script prints a "P" line with the path before the boxes of each clip. That path becomes
    // the key of the result, so it has to match the clipPath() string passed in here.
    std::vector<std::string> args = {"python3", std::string(ZEMB_SOURCE_DIR) + "/tests/mp4/box_walker.py"};
    for (const char* clip : clips) args.push_back(clipPath(clip));
    std::string output;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failed run the parsing goes on with whatever was printed.
    EXPECT_EQ(test_support::runProgram(args, &output), 0);
    std::map<std::string, WalkedFile> files;
    // Points into the map at the file now being filled. Later insertions do not move the elements
    // of a std::map, so the pointer stays valid.
    WalkedFile* boxes = nullptr;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        uint64_t offset = 0;
        words >> kind;
        if (kind == "P") {
            std::string path;
            words >> path;
            boxes = &files[path];
        } else if (boxes == nullptr) {
            // Without a file to belong to, lines ahead of the first "P" line are dropped.
            continue;
        } else if (kind == "B") {
            WalkedBox box;
            words >> box.depth >> offset >> box.size;
            // Removes just the one separating space, and getline then takes the rest of the line.
            // Reading with >> would lose spaces that belong to the type, as in "url ".
            words.get();
            std::getline(words, box.type);
            (*boxes)[offset] = box;
        } else if (kind == "F") {
            std::string name;
            words >> offset >> name;
            // As with the type: the value is the whole rest of the line, so it may be empty or
            // contain spaces.
            words.get();
            std::string value;
            std::getline(words, value);
            (*boxes)[offset].fields[name] = value;
        }
    }
    return files;
}

// Flattens the tree below box into a map keyed by file offset, the same key the reference reader
// uses. The given box itself is not entered. The map holds plain pointers, so the tree has to
// outlive it.
void collect(const Mpeg4Box& box, int depth, std::map<uint64_t, std::pair<int, const Mpeg4Box*>>* boxes) {
    for (const Mpeg4Box* child : box.getChildList()) {
        (*boxes)[child->getOffset()] = {depth, child};
        collect(*child, depth + 1, boxes);
    }
    // An empty name asks for descriptors of every kind. They get the same depth as child boxes, so
    // a descriptor directly in a box at depth 4 is listed at depth 5.
    for (const Mpeg4Box* descriptor : box.getDescriptors("")) {
        (*boxes)[descriptor->getOffset()] = {depth, descriptor};
        collect(*descriptor, depth + 1, boxes);
    }
}

std::string hex(const unsigned char* bytes, size_t count) {
    std::string text;
    // Two hex digits and the terminating zero. The bytes are unsigned, so 0xFF prints as "ff"
    // without sign extension.
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

std::string fieldValue(const Mpeg4Box& box, const std::string& name) {
    // "all.hex" is no real field name: it asks for the raw bytes of the bit array "all" as hex
    // text, to be compared with the reference reader's output. Other names go to the ordinary
    // lookup below.
    if (name == "all.hex") {
        auto* all = dynamic_cast<BitArrayNameValueElement*>(box.getField("all"));
        if (all == nullptr || all->getRawBytes() == nullptr) return "<none>";
        // The array counts bits, so 112 bits give 14 bytes.
        return hex(all->getRawBytes(), static_cast<size_t>(all->getBitCount()) / 8);
    }
    NameValueElement* field = box.getField(name);
    return field == nullptr ? "<none>" : field->getValue();
}

// ffprobe's key=value lines, one map per stream and one for the format.
std::vector<std::map<std::string, std::string>> probe(const std::string& path) {
    std::string output;
    // -count_packets makes ffprobe go through the file and add nb_read_packets, which the test of
    // the fragmented file needs.
    EXPECT_EQ(test_support::runProgram({"ffprobe", "-v", "error", "-count_packets", "-show_streams", "-show_format",
                                        path},
                                       &output),
              0);
    std::vector<std::map<std::string, std::string>> sections;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Only an opening line starts a new map. Closing lines such as [/STREAM] have no '=' and
        // fall through both branches.
        if (line == "[STREAM]" || line == "[FORMAT]") {
            sections.emplace_back();
        } else if (!sections.empty() && line.find('=') != std::string::npos) {
            // Splits at the first '=', so a value that contains another one stays whole.
            sections.back()[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return sections;
}

TEST(GeneratedFilesTest, TreesMatchTheReferenceReader) {
    // The script runs once, before the loop, and its result serves every clip.
    const std::map<std::string, WalkedFile> walkedFiles = walkClips();
    for (const char* clip : clips) {
        SCOPED_TRACE(clip);
        const std::string path = clipPath(clip);
        ASSERT_FALSE(path.empty());
        TreeRead read = readTree(readFile(path));
        ASSERT_FALSE(read.failed) << read.errorMessage;
        // Every box is read to its declared size.
        EXPECT_EQ(read.log.find("validateParse"), std::string::npos) << read.log;
        std::map<uint64_t, std::pair<int, const Mpeg4Box*>> boxes;
        collect(*read.root, 1, &boxes);
        ASSERT_EQ(walkedFiles.count(path), 1u);
        const WalkedFile& walked = walkedFiles.at(path);
        ASSERT_FALSE(walked.empty());
        // Equal counts, together with the lookup of every reference offset below, mean that both
        // readers found the same set of boxes. The lookup alone would miss surplus boxes in the
        // tree.
        EXPECT_EQ(boxes.size(), walked.size());
        for (const auto& [offset, reference] : walked) {
            auto found = boxes.find(offset);
            ASSERT_NE(found, boxes.end()) << reference.type << " at " << offset;
            const auto& [depth, box] = found->second;
            EXPECT_EQ(box->getType(), reference.type) << offset;
            EXPECT_EQ(depth, reference.depth) << reference.type << " at " << offset;
            // Header and payload make up the size declared in the file, and this is compared for
            // skipped boxes too.
            EXPECT_EQ(box->getHeaderSize() + box->getPayloadSize(), reference.size) << reference.type;
            // getSize() is compared for boxes that were read in full, where it has to agree with
            // the declared size.
            if (!box->isSkipped()) {
                EXPECT_EQ(box->getSize(), reference.size) << reference.type;
            }
            for (const auto& [name, value] : reference.fields) {
                EXPECT_EQ(fieldValue(*box, name), value) << reference.type << " at " << offset << " " << name;
            }
        }
    }
}

TEST(GeneratedFilesTest, TracksMatchFfprobe) {
    for (const char* clip : clips) {
        SCOPED_TRACE(clip);
        const std::string path = clipPath(clip);
        ASSERT_FALSE(path.empty());
        TreeRead read = readTree(readFile(path));
        ASSERT_FALSE(read.failed) << read.errorMessage;
        auto* movie = dynamic_cast<MovieAtom*>(read.root->getChild("moov"));
        ASSERT_NE(movie, nullptr);
        std::vector<TrackAtom*> tracks;
        for (Mpeg4Box* child : movie->getChildList()) {
            if (auto* track = dynamic_cast<TrackAtom*>(child)) tracks.push_back(track);
        }
        const auto sections = probe(path);
        // One section per stream, plus the [FORMAT] section, which comes last and holds
        // nb_streams.
        ASSERT_EQ(sections.size(), tracks.size() + 1);
        EXPECT_EQ(sections.back().at("nb_streams"), std::to_string(tracks.size()));
        for (size_t i = 0; i < tracks.size(); ++i) {
            const TrackAtom& track = *tracks[i];
            // A copy, because operator[] is not available on a const map. It turns a key that
            // ffprobe left out into an empty string, so the comparison fails instead of throwing.
            auto stream = sections[i];
            const Mpeg4Box& entry = *track.findAtom("stsd")->getChildList().at(0);
            char id[16];
            // ffprobe prints stream ids in hex with a prefix, for example "0x1" for track 1.
            std::snprintf(id, sizeof id, "0x%x", track.getTrackId());
            EXPECT_EQ(stream["id"], id);
            EXPECT_EQ(stream["codec_tag_string"], entry.getType());
            EXPECT_EQ(stream["time_base"], "1/" + std::to_string(track.getTimeScale()));
            EXPECT_EQ(stream["nb_frames"], fieldValue(*track.findAtom("stsz"), "entryCount"));
            EXPECT_EQ(stream["TAG:language"], track.getLanguage());
            EXPECT_EQ(stream["TAG:handler_name"], fieldValue(*track.findAtom("hdlr"), "name"));
            // ffprobe leaves the key out when a stream has no extradata, which corresponds to a
            // length of 0 on the track's side.
            const std::string extradata = stream.count("extradata_size") ? stream["extradata_size"] : "0";
            EXPECT_EQ(extradata, std::to_string(track.getDecoderSpecificInfo()->getLength()));
            if (stream["codec_type"] == "video") {
                EXPECT_EQ(track.getHandlerType(), "vide");
                EXPECT_EQ(track.getObjectTypeIndication(), 0x20u);
                EXPECT_EQ(stream["width"], std::to_string(static_cast<int>(track.getWidth())));
                EXPECT_EQ(stream["height"], std::to_string(static_cast<int>(track.getHeight())));
                // A fragmented file's fragments add to what its movie box says.
                if (movie->getChild("mvex") == nullptr) {
                    EXPECT_EQ(stream["duration_ts"], std::to_string(track.getDuration()));
                }
            } else {
                EXPECT_EQ(track.getHandlerType(), "soun");
                EXPECT_EQ(track.getAudioFormatTag(), 0x55u);
                EXPECT_EQ(stream["sample_rate"], fieldValue(entry, "timeScale"));
                // ffprobe applies the edit list, which trims the encoder's delay.
                if (movie->getChild("mvex") == nullptr) {
                    EXPECT_LE(std::stoll(stream["duration_ts"]), track.getDuration());
                }
            }
        }
    }
}

// Turns a whole tree into text, so that two trees can be compared with a single string comparison.
std::string dump(const Mpeg4Box& root) {
    std::ostringstream out;
    Mpeg4TreeDump(out).write(root);
    return out.str();
}

// The player's byte source, reading straight and through its read buffer.
TEST(GeneratedFilesTest, TheFileSourceGivesTheSameTree) {
    // Every clip is opened once unbuffered and once buffered, and both must give what reading from
    // memory gives.
    for (bool buffered : {false, true}) {
        for (const char* clip : {"mp4-44k-faststart.mp4", "mp4-22k-bframes.mp4"}) {
            SCOPED_TRACE(clip);
            const std::string path = clipPath(clip);
            ASSERT_FALSE(path.empty());
            FileSourceFilter source(nullptr, 1000, buffered);
            source.open(path);
            ASSERT_TRUE(source.isOpen());
            std::ostringstream log;
            Mpeg4AtomFactory factory;
            // Source and log have to be set before parseFile(), which reads through the one and
            // reports to the other.
            factory.setSource(&source);
            factory.setLogStream(&log);
            auto root = factory.getAtom("root", nullptr);
            factory.parseFile(static_cast<RootAtom&>(*root), static_cast<uint64_t>(source.getSize()));
            TreeRead inMemory = readTree(readFile(path));
            EXPECT_EQ(dump(*root), dump(*inMemory.root));
            // Equal logs show that the parser also met the same conditions on both paths, which
            // the dump alone would not tell.
            EXPECT_EQ(log.str(), inMemory.log);
        }
    }
}

TEST(GeneratedFilesTest, AFragmentedFileListsOnlyItsFirstFragment) {
    const std::string path = clipPath("mp4-fragmented.mp4");
    ASSERT_FALSE(path.empty());
    TreeRead read = readTree(readFile(path));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    std::string topLevel;
    for (const Mpeg4Box* box : read.root->getChildList()) topLevel += box->getType() + " ";
    // Four names of four letters, each with a space, are 20 characters. Comparing just this prefix
    // leaves room for the later fragments.
    EXPECT_EQ(topLevel.substr(0, 20), "ftyp moov mdat moof ");
    const Mpeg4Box& fragment = *read.root->getChild("moof");
    // The fragment is kept as an opaque box, so its samples do not reach the sample tables.
    EXPECT_EQ(fragment.getClassName(), "UnknownAtom");
    EXPECT_EQ(fragment.getSize(), fragment.getHeaderSize() + fragment.getPayloadSize());
    const auto sections = probe(path);
    ASSERT_GE(sections.size(), 2u);
    const std::string listed = fieldValue(*read.root->findAtom("stsz"), "entryCount");
    // The first track's table lists fewer samples than ffprobe counts packets in the first stream,
    // since the later fragments hold the rest.
    EXPECT_LT(std::stoi(listed), std::stoi(sections[0].at("nb_read_packets")));
}

// A QuickTime movie with 200 s of 16-bit PCM sound at 44.1 kHz has one table
// row per sound sample, 8,820,000: the file opens, each chunk's samples lie
// back to back from its offset, and the rows take next to no memory (runs of
// one size and one duration).
TEST(GeneratedFilesTest, ALongPcmTrackInQuickTimeLayoutOpens) {
    const std::string path = clipPath("mov-pcm-200s.mov");
    ASSERT_FALSE(path.empty());
    const std::string file = readFile(path);
    mp4_test::MemorySource source(file);
    std::ostringstream log;
    Mpeg4AtomFilter atoms(&source);
    atoms.getFactory().setLogStream(&log);
    ReadRequest request(CHUNK, 0);
    // Reading a CHUNK request from the atom filter is what parses the file; the tree is available
    // from getRoot() afterwards.
    ASSERT_NO_THROW(atoms.read(request));
    SampleTable* sound = nullptr;
    for (TrackAtom* track : dynamic_cast<MovieAtom&>(*atoms.getRoot()->getChild("moov")).getTracks()) {
        if (track->getHandlerType() == "soun") sound = track->getSampleTable();
    }
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->isIndexed());
    ASSERT_EQ(sound->getSampleCount(), 8820000);
    EXPECT_EQ(sound->getTotalBytes(), 2u * 8820000);
    // Index of the first sample in the current chunk. It moves on by samplesPerChunk, so it ends
    // as the sum over all chunks.
    int32_t first = 0;
    for (int32_t chunk = 0; chunk < sound->getChunkCount(); ++chunk) {
        const ChunkRow& row = *sound->getChunkRow(chunk);
        const int32_t last = first + static_cast<int32_t>(row.samplesPerChunk) - 1;
        // Checking both ends of a chunk is enough to pin its range while keeping the loop short
        // for 8,820,000 samples.
        for (int32_t sample : {first, last}) {
            const SampleRow at = sound->getSample(sample);
            EXPECT_EQ(at.chunk, static_cast<uint32_t>(chunk));
            EXPECT_EQ(at.size, 2u);
            EXPECT_EQ(at.decDelta, 1);
            // With two bytes per sample, the third sample of a chunk starts 4 bytes after the
            // chunk's offset.
            EXPECT_EQ(at.offset, row.chunkOffset + 2u * static_cast<uint32_t>(sample - first));
            // totalBytes counts the bytes of all samples before this one, across chunks: 0 for
            // sample 0 and 200 for sample 100.
            EXPECT_EQ(at.totalBytes, 2u * static_cast<uint32_t>(sample));
        }
        first = last + 1;
    }
    EXPECT_EQ(first, 8820000);
    const SampleRow last = sound->getSample(8819999);
    // The offset is widened to 64 bits before the addition, so the sum cannot wrap. The last
    // sample has to end inside the file.
    EXPECT_LE(uint64_t{last.offset} + 2, file.size());
    // Even four bytes per row would come to about 35 MB, so this bound fails as soon as the rows
    // are stored one by one.
    EXPECT_LT(sound->bytesKept(), 64u * 1024);
}

}  // namespace
