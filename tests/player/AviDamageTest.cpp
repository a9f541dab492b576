// AVI movies with damaged headers that ffmpeg reads past, sound left out,
// and files the player refuses, each as the user meets it in the player:
// whether its pictures play (every picture of the whole movie, as many as
// ffmpeg decodes), the length shown, and the box it brings, read from the
// modal-dialog recorder as the user sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QMessageBox>

#include "MovieCuts.h"
#include "PlayerHarness.h"
#include "ReferencePictures.h"
#include "RunProgram.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/UIWindow.h"

using namespace std::chrono_literals;

namespace {

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

void putLe32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The writers of the damage: each changes one field of an ffmpeg movie.

std::string withHeaderListSize(std::string avi, uint32_t size) {
    const size_t type = avi.find("hdrl");
    if (type == std::string::npos || type < 4) return std::string();
    putLe32(avi, type - 4, size);
    return avi;
}

std::string withFormType(std::string avi, const std::string& type) {
    if (avi.size() < 12) return std::string();
    avi.replace(8, 4, type);
    return avi;
}

// A field of the stream header of the stream of that type ("vids", "auds"),
// counted from the start of its payload, the type (which ffmpeg writes
// nowhere before).
std::string withStreamHeaderField(std::string avi, const std::string& type, size_t at, uint32_t value) {
    const size_t payload = avi.find(type);
    if (payload == std::string::npos || payload + at + 4 > avi.size()) return std::string();
    putLe32(avi, payload + at, value);
    return avi;
}

// The size field of the first chunk of that name.
std::string withChunkSize(std::string avi, const std::string& name, uint32_t size) {
    const size_t at = avi.find(name);
    if (at == std::string::npos || at + 8 > avi.size()) return std::string();
    putLe32(avi, at + 4, size);
    return avi;
}

// A field of the stream format that follows the stream header of that type.
std::string withStreamFormatField(std::string avi, const std::string& type, size_t at, uint32_t value) {
    const size_t format = avi.find("strf", avi.find(type));
    if (format == std::string::npos || le32(avi, format + 4) < at + 4) return std::string();
    putLe32(avi, format + 8 + at, value);
    return avi;
}

// The first picture's layer header with a bit of its start code flipped:
// 00 00 01 20 read as 00 00 81 20.
std::string withLayerStartFlipped(std::string avi) {
    const size_t chunk = avi.find("00dc", avi.find("movi"));
    const size_t layer = chunk == std::string::npos ? chunk : avi.find(std::string("\0\0\x01\x20", 4), chunk);
    if (layer == std::string::npos) return std::string();
    avi[layer + 2] = '\x81';
    return avi;
}

// The padding chunk ("JUNK") that stands right before the movi list renamed.
std::string withPaddingRenamed(std::string avi, const std::string& name) {
    const size_t movi = avi.find("movi");
    const size_t padding = movi == std::string::npos ? movi : avi.rfind("JUNK", movi);
    if (padding == std::string::npos) return std::string();
    avi.replace(padding, 4, name);
    return avi;
}

// The movie with its sound chunks alone in its movi list, and no index: a
// movie of no pictures.
std::string withoutPictures(const std::string& avi) {
    const size_t movi = avi.find("movi");
    if (movi == std::string::npos) return std::string();
    const size_t end = movi + le32(avi, movi - 4);
    std::string chunks;
    for (size_t at = movi + 4; at + 8 <= end;) {
        const size_t total = 8 + le32(avi, at + 4) + le32(avi, at + 4) % 2;
        if (avi.compare(at + 2, 2, "wb") == 0) chunks += avi.substr(at, total);
        at += total;
    }
    std::string out = avi.substr(0, movi + 4) + chunks;
    putLe32(out, movi - 4, static_cast<uint32_t>(chunks.size() + 4));
    putLe32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

// A PNG picture: its signature, its header chunk and its end.
std::string pngPicture() {
    return std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) + std::string(13, '\x01') +
           std::string(4, '\0') + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
}

std::string toolPath() { return std::string(ZEMB_BINARY_DIR) + "/tools/zemb-play/zemb-play"; }

std::map<std::string, std::string> report(const std::string& output) { return test_support::reportFields(output); }

// The pictures a movie shows through the player's playback (zemb-play),
// each as its luma plane, and those it skipped for lateness; the report's
// first failure in `failure`.
struct Shown {
    std::vector<std::string> pictures;
    long long skipped = 0;
    std::string opened;
    std::string failure;
};

Shown showPictures(const std::string& movie, const std::string& pictures, size_t width, size_t height) {
    Shown shown;
    std::string output;
    test_support::runProgram({toolPath(), "--no-video", "--pictures", pictures, movie}, &output);
    std::map<std::string, std::string> fields = report(output);
    shown.opened = fields["opened"];
    shown.failure = fields["first failure"];
    shown.skipped = fields.count("frames skipped") != 0 ? std::atoll(fields["frames skipped"].c_str()) : 0;
    const std::string raw = TempFolder::read(pictures);
    for (size_t at = 0; at + width * height * 3 / 2 <= raw.size(); at += width * height * 3 / 2) {
        shown.pictures.push_back(raw.substr(at, width * height));
    }
    return shown;
}

// The same until a run skips no picture: a loaded machine may fall behind.
Shown showAllPictures(const std::string& movie, const std::string& pictures, size_t width, size_t height) {
    Shown shown;
    for (int run = 0; run < 4; ++run) {
        shown = showPictures(movie, pictures, width, height);
        if (shown.skipped == 0) break;
    }
    return shown;
}

}  // namespace

// Each damaged movie plays whole where the rest of the file says what it is:
// the padding before the movi list renamed as a sound chunk (opened as
// 00:00:00, nothing shown, no box),
// a bit flipped in the first layer header's picture size (refused for a
// height of 4144, or played as 576 pixels wide, the pictures torn), a
// header list whose size says 20 ("no video stream"), a first RIFF form
// typed "AVIX" ("it is not an AVI or MP4 file (it starts with the bytes 52
// 49 46 46 ...)"), a video scale that puts the pictures 85899346 seconds
// apart though the main header's picture time is intact (refused). Sound
// left out is told once for each movie in a note (a sound rate of
// 0xFFFFFFFF only reached the terminal; Vorbis was "format 0x566f" under the
// title "Zemb Player Error"); refusals speak the user's words under one
// title (an HEVC movie was of kind "", a PNG picture "starts with the bytes
// 89 50 4e 47 ...").
TEST(PlayerAviDamage, DamagedHeadersPlayAndEveryBoxSpeaksTheUsersWords) {
    const std::string source = aviMovie("mp3-44k-stereo.avi");
    const std::string vorbis = aviMovie("sound-vorbis.avi");
    const std::string hevc = aviMovie("video-hevc.avi");
    for (const std::string& movie : {source, vorbis, hevc}) ASSERT_FALSE(movie.empty());
    const std::string whole = TempFolder::read(source);
    PlayerHarness player;
    const auto write = [&player](const std::string& name, const std::string& bytes) {
        EXPECT_FALSE(bytes.empty()) << name;
        return player.home.write(name, bytes);
    };
    const std::string soundHeaderNote = ": its sound stream's header is damaged and cannot be read; the pictures play "
                                        "without sound.";
    const std::string rateNote = ": its sound header gives a rate of 4294967295 samples a second, which no sound "
                                 "device plays; the pictures play without sound.";
    struct Case {
        std::string what;
        std::string path;
        bool plays;       // every picture of the whole movie plays
        std::string box;  // the box it brings, after the path; empty for none
        bool refused = false;
        // What the user saw.
        std::string length = "";
        std::string shownBox = "";
        std::string shownTitle = "";
        QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
        size_t boxes = 0;
        std::string state = "";
    };
    std::vector<Case> cases = {
        // Refused with the reason, and the next movie opens (it opened as
        // 00:00:00 and showed nothing, without a word).
        {"a movie of no pictures", write("no-pictures.avi", withoutPictures(whole)), false,
         "\nThe file holds no pictures.", true},
        // Opened so too: the movie data were taken to start at it.
        {"the padding before the movi list renamed 01wb", write("padding.avi", withPaddingRenamed(whole, "01wb")),
         true, ""},
        {"a flipped bit in the first layer header's height",
         write("height.avi", test_support::withLayerSize(whole, 64, 48, 64, 48 | 4096, 1)), true, ""},
        {"a flipped bit in the first layer header's width",
         write("width.avi", test_support::withLayerSize(whole, 64, 48, 64 | 512, 48, 1)), true, ""},
        // Taken for a short-header picture of 176 x 144: the first key
        // picture's pictures were lost, one shown wrong.
        {"a flipped bit in the first layer header's start code",
         write("layer-start.avi", withLayerStartFlipped(whole)), true, ""},
        {"a header list whose size says 20", write("header-list.avi", withHeaderListSize(whole, 20)), true, ""},
        {"a first form typed AVIX", write("avix.avi", withFormType(whole, "AVIX")), true, ""},
        {"a video scale of 0x7FFFFFFF", write("scale.avi", withStreamHeaderField(whole, "vids", 20, 0x7FFFFFFF)),
         true, ""},
        // A bit flipped in the scale (1 to 2097153): a picture every 23
        // hours, the movie "21055416 s" long, though the main header and
        // the sound say 2 s.
        {"a video scale with bit 21 flipped",
         write("scale-bit.avi", withStreamHeaderField(whole, "vids", 20, 1u | 1u << 21)), true, ""},
        // The video format's size damaged, larger or smaller: the sound's
        // stream list after it was lost, and the sound with it, unsaid; 8
        // refused the movie ("its video is of a kind the file does not
        // name").
        {"a video format size of 0xFFFFFFFF",
         write("format-size.avi", withChunkSize(whole, "strf", 0xFFFFFFFF)), true, ""},
        {"a video format size of 8", write("format-size-8.avi", withChunkSize(whole, "strf", 8)), true, ""},
        {"a video format size 65536 too large",
         write("format-size-65576.avi", withChunkSize(whole, "strf", 40 + 65536)), true, ""},
        // A sound stream header past reading (its type damaged): said.
        {"a damaged sound stream type", write("sound-type.avi", withStreamHeaderField(whole, "auds", 0, 0x73647541)),
         true, soundHeaderNote},
        {"a sound rate of 0xFFFFFFFF", write("rate.avi", withStreamFormatField(whole, "auds", 4, 0xFFFFFFFF)), true,
         rateNote},
        // The same movie again: told once.
        {"the same movie again", player.home.file("rate.avi"), true, ""},
        {"Vorbis sound", vorbis, true, ": its sound is Vorbis, which this player does not play; the pictures play "
                                       "without sound."},
        {"HEVC pictures", hevc, false, "\nIts video is HEVC, which this player does not decode.", true},
        {"a PNG picture named .avi", write("picture.avi", pngPicture()), false,
         "\nIt is a PNG picture, not a movie.\nThe player plays AVI and MP4 movies.", true},
    };

    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        for (Case& c : cases) {
            player.gui([&] { player.view()->stop(); });
            player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; });
            const size_t seen = player.messageTexts().size();
            player.gui([&] { player.view()->openFile(c.path); });
            if (c.plays) {
                // A second into the movie, what the open brings has come.
                player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 40s);
                player.waitFor([&] { return labelText(*player.view(), "TIME") == "00:00:01"; }, 40s);
                player.gui([&] { c.length = labelText(*player.view(), "TOTALTIME"); });
            }
            if (!c.box.empty()) player.waitFor([&] { return player.messageTexts().size() > seen; });
            if (c.refused) player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; });
            player.gui([&] {
                c.boxes = player.recorder.messageBoxes.size() - seen;
                if (c.boxes == 0) return;
                c.shownBox = player.recorder.messageBoxes.back().text.toStdString();
                c.shownTitle = player.recorder.messageBoxes.back().title.toStdString();
                c.shownIcon = player.recorder.messageBoxes.back().icon;
            });
            c.state = player.playbackState();
        }
        player.gui([&] { player.view()->stop(); });
        player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; });
    }),
              0);

    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    TempFolder folder;
    const Shown reference = showAllPictures(source, folder.file("whole.yuv"), 64, 48);
    const size_t ffmpegPictures = test_support::ffmpegLuma(source, 64, 48).size();
    ASSERT_EQ(reference.pictures.size(), ffmpegPictures);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::printf("%s: %s, length %s, %zu box(es)%s%s\n", c.what.c_str(), c.state.c_str(), c.length.c_str(), c.boxes,
                    c.boxes > 0 ? ": " : "", c.shownBox.c_str());
        if (c.box.empty()) {
            EXPECT_EQ(c.boxes, 0u) << c.shownBox;
        } else {
            EXPECT_EQ(c.boxes, 1u);
            if (c.refused) {
                EXPECT_EQ(c.shownBox, "Failed to open " + c.path + c.box);
                EXPECT_EQ(c.shownTitle, UIHandler::refusalCaption);
                EXPECT_EQ(c.shownIcon, QMessageBox::Warning);
            } else {
                EXPECT_EQ(c.shownBox, c.path + c.box);
                EXPECT_EQ(c.shownTitle, UIHandler::noteCaption);
                EXPECT_EQ(c.shownIcon, QMessageBox::Information);
            }
        }
        if (!c.plays) {
            EXPECT_EQ(c.state, "PlayStoppedState");
            continue;
        }
        EXPECT_EQ(c.length, c.path == vorbis ? "00:00:03" : "00:00:02");
        if (c.path == vorbis) continue;
        // Every picture of the whole movie, in order, as many as ffmpeg
        // decodes; a loaded machine may skip a late one.
        const Shown shown = showAllPictures(c.path, folder.file("damaged.yuv"), 64, 48);
        std::printf("%s: %zu pictures shown, %lld skipped, ffmpeg decodes %zu; opened %s\n", c.what.c_str(),
                    shown.pictures.size(), shown.skipped, ffmpegPictures, shown.opened.c_str());
        EXPECT_EQ(shown.opened.rfind("64x48, 2 s", 0), 0u) << shown.opened;
        // The sound plays wherever its header can be read.
        if (c.box.empty() && c.path != player.home.file("rate.avi")) {
            EXPECT_NE(shown.opened.find("with sound"), std::string::npos) << shown.opened;
        }
        EXPECT_EQ(shown.failure, "none");
        EXPECT_EQ(shown.pictures.size() + static_cast<size_t>(shown.skipped), ffmpegPictures);
        std::vector<size_t> places;
        for (const std::string& picture : shown.pictures) {
            places.push_back(static_cast<size_t>(std::find(reference.pictures.begin(), reference.pictures.end(),
                                                           picture) -
                                                 reference.pictures.begin()));
        }
        if (places.empty()) {
            ADD_FAILURE() << "no picture shown";
            continue;
        }
        EXPECT_EQ(places.front(), 0u);
        EXPECT_EQ(places.back(), ffmpegPictures - 1);
        EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
    }
}
