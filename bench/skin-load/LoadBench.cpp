/*
 * Times how long a generated skin takes to load, from a folder and from an archive unpacked in
 * each round, and how long a description with too many windows takes to be refused. The
 * description and the bitmaps are built in memory and written under /tmp on first use; both load
 * benchmarks then share them until the process exits. The Qt application has to exist before the
 * benchmarks run, because loading creates widgets.
 */
#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ImageWriters.h"
#include "players/skin/ModalDialogSeam.h"
#include "players/skin/PlayerOptionsInterface.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinLoader.h"
#include "players/skin/ZipArchive.h"

namespace {

// The skin: 3 windows of 400 x 300, each with a background layer holding 14
// buttons (three pictures each), 3 scroll bars and 3 pictures; 20 bitmaps of
// 400 x 300, every other one a PNG with alpha.
constexpr int windowCount = 3;
constexpr int bitmapCount = 20;
constexpr int width = 400;
constexpr int height = 300;

std::string num(int v) {
    return std::to_string(v);
}

std::string area(const std::string& tag, int x, int y, int dx, int dy, const std::string& bitmap) {
    return "<" + tag + ">\n<x>" + num(x) + "</x>\n<y>" + num(y) + "</y>\n<dx>" + num(dx) + "</dx>\n<dy>" + num(dy) +
           "</dy>\n<bitmap>" + bitmap + "</bitmap>\n</" + tag + ">\n";
}

std::string properties(const std::string& name, int x, int y, int dx, int dy) {
    return "<properties>\n<name>" + name + "</name>\n<x>" + num(x) + "</x>\n<y>" + num(y) + "</y>\n<dx>" + num(dx) +
           "</dx>\n<dy>" + num(dy) + "</dy>\n</properties>\n";
}

std::string bitmapName(int i) {
    return "b" + num(i);
}

// The extension must follow the same parity as imageBytes, which makes a PNG for even numbers and
// a BMP for odd ones.
std::string bitmapFile(int i) {
    return bitmapName(i) + (i % 2 == 0 ? ".png" : ".bmp");
}

std::string imageBytes(int i) {
    if (i % 2 == 0) {
        std::string rows;
        for (int y = 0; y < height; ++y) {
            // Four bytes a pixel, each cast keeping the low 8 bits: x = 300 is stored as 44. The
            // last byte, x ^ y, varies the alpha across the picture.
            for (int x = 0; x < width; ++x) rows += {char(x), char(y), char(i), char(x ^ y)};
        }
        return skin_test::pngBytes(width, height, 6, 8, rows);
    }
    skin_test::BmpWriter bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.pixel = [i](int x, int y) { return std::vector<uint8_t>{uint8_t(x), uint8_t(y), uint8_t(i), 0}; };
    return bmp.bytes();
}

// Window w takes bitmap w as its background and stands at x = w * 400, so the three lie side by
// side at 0, 400 and 800. Window 0 alone is named MAIN and has a playback area.
std::string window(int w) {
    const std::string bitmap = bitmapName(w);
    std::string text = "<window>\n<name>" + std::string(w == 0 ? "MAIN" : "W" + num(w)) + "</name>\n<position>\n<x>" +
                       num(w * width) + "</x>\n<y>0</y>\n</position>\n<size>\n<x>" + num(width) + "</x>\n<y>" +
                       num(height) + "</y>\n</size>\n";
    if (w == 0) text += "<playbackArea>\n" + area("playArea", 10, 40, 10, 60, "") + "</playbackArea>\n";
    text += "<layer>\n<name>base</name>\n<position>\n<x>0</x>\n<y>0</y>\n</position>\n" +
            area("layerArea", 0, 0, width, height, bitmap);
    for (int b = 0; b < 14; ++b) {
        // Neighbouring buttons draw from different bitmaps. Button 13 of window 2 reaches b15, so
        // b16 to b19 are declared and written but no window names them.
        const std::string pictures = bitmapName((w + b) % bitmapCount);
        // Buttons are 25 apart and 20 wide: the last starts at 10 + 13 * 25 = 335 and ends at 355,
        // inside the window. Its three pictures lie below each other in the bitmap, at rows 0, 20
        // and 40.
        text += "<button>\n" + properties("button" + num(b), 10 + b * 25, 260, 20, 20) +
                "<state>\n<action>PLAY</action>\n" + area("normalArea", b * 20, 0, 20, 20, pictures) +
                area("overArea", b * 20, 20, 20, 20, pictures) + area("clickedArea", b * 20, 40, 20, 20, pictures) +
                "</state>\n</button>\n";
    }
    for (int s = 0; s < 3; ++s) {
        // The bars lie at y = 200, 215 and 230, clear of the button row at 260.
        text += "<scrollbar>\n" + properties("bar" + num(s), 10, 200 + s * 15, 300, 10) +
                "<action>VOLUME</action>\n" + area("scrollBarArea", 0, 100, 300, 10, bitmap) +
                area("cursorArea", 0, 120, 10, 10, bitmap) + "</scrollbar>\n";
    }
    for (int p = 0; p < 3; ++p) {
        text += "<picture>\n" + properties("picture" + num(p), 320 + p * 20, 10, 16, 16) +
                area("area", p * 16, 200, 16, 16, bitmap) + "</picture>\n";
    }
    return text + "</layer>\n</window>\n";
}

std::string description() {
    std::string text = "<skin>\n<properties>\n<skinName>Bench</skinName>\n</properties>\n";
    for (int i = 0; i < bitmapCount; ++i) {
        text += "<bitmap>\n<name>" + bitmapName(i) + "</name>\n<file>" + bitmapFile(i) + "</file>\n</bitmap>\n";
    }
    for (int w = 0; w < windowCount; ++w) text += window(w);
    return text + "</skin>\n";
}

// The stream closes as the function returns, so the file is complete for whoever reads it next.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Hands the loader a skin path through the options interface; the path is the one option
// overridden here.
class Folder : public PlayerOptionsInterface {
public:
    explicit Folder(std::string path) : path_(std::move(path)) {}
    std::string getSkinFileName() const override { return path_; }

private:
    std::string path_;
};

skin_test::ZipMember member(const std::string& name, const std::string& data) {
    skin_test::ZipMember made;
    made.name = name;
    made.data = data;
    return made;
}

// The skin written once as a folder and as an archive of it.
struct WrittenSkin {
    std::string folder;
    std::string archive;

    WrittenSkin() {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array,
        // not a string literal.
        char pattern[] = "/tmp/zemb-skin-bench-XXXXXX";
        folder = mkdtemp(pattern);
        skin_test::ZipWriter zip;
        const std::string text = description();
        writeFile(folder + "/skin.zeml", text);
        zip.members.push_back(member("skin.zeml", text));
        for (int i = 0; i < bitmapCount; ++i) {
            // The same bytes go to the folder and to the archive, so both benchmarks load
            // identical content.
            const std::string bytes = imageBytes(i);
            writeFile(folder + "/" + bitmapFile(i), bytes);
            zip.members.push_back(member(bitmapFile(i), bytes));
        }
        // The archive lies beside the folder, not in it, which is why the destructor removes the
        // two separately.
        archive = folder + ".vsk";
        writeFile(archive, zip.bytes());
    }
    ~WrittenSkin() {
        // With an error code these calls report failure without throwing a filesystem error, which
        // would end the process if it left a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::remove(archive, ignored);
    }
};

const WrittenSkin& writtenSkin() {
    // Built on the first call and destroyed at normal exit, which deletes the files.
    static const WrittenSkin skin;
    return skin;
}

void LoadFromFolder(benchmark::State& state) {
    SkinLoader loader;
    const Folder options(writtenSkin().folder);
    // The skin is destroyed at the end of each round, so the time covers tearing it down as well
    // as loading it.
    for (auto _ : state) {
        std::unique_ptr<Skin> skin = loader.load(options);
        if (skin == nullptr) {
            state.SkipWithError("the skin did not load");
            break;
        }
        benchmark::DoNotOptimize(skin.get());
    }
}
BENCHMARK(LoadFromFolder)->Unit(benchmark::kMillisecond);

void LoadFromArchive(benchmark::State& state) {
    SkinLoader loader;
    for (auto _ : state) {
        ZipArchive archive;
        std::string folder;
        // Opening and unpacking are repeated in each round and timed with the load; both return 0
        // on success.
        if (archive.open(writtenSkin().archive) != 0 || archive.unpackToPrivateFolder(folder) != 0) {
            state.SkipWithError("the archive did not unpack");
            break;
        }
        std::unique_ptr<Skin> skin = loader.load(Folder(folder));
        // Removed before the result is tested, so a failed load leaves no unpacked folder behind.
        ZipArchive::removePrivateFolder(folder);
        if (skin == nullptr) {
            state.SkipWithError("the skin did not load");
            break;
        }
        benchmark::DoNotOptimize(skin.get());
    }
}
BENCHMARK(LoadFromArchive)->Unit(benchmark::kMillisecond);

// A description of `count` empty windows, which a skin of more windows
// than the cap is refused at its first one beyond; the error dialog is
// answered at once.
class SilentDialogs : public ModalDialogSeam {
public:
    int execDialog(QDialog&) override { return 0; }
    // A real modal dialog would wait for a user and stall the run.
    QMessageBox::StandardButton execMessageBox(const MessageBoxRequest&) override { return QMessageBox::Ok; }
};

void RefuseEmptyWindows(benchmark::State& state) {
    char pattern[] = "/tmp/zemb-skin-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::string text = "<skin>\n";
    for (int64_t i = 0; i < state.range(0); ++i) text += "<window>\n</window>\n";
    writeFile(folder + "/skin.zeml", text + "</skin>\n");
    SilentDialogs silent;
    // install returns the seam it replaces. That one must be put back before the function returns,
    // because silent is a local object.
    ModalDialogSeam* previous = ModalDialogSeam::install(&silent);
    SkinLoader loader;
    for (auto _ : state) {
        // A null result is not an error here: refusal is the expected outcome.
        std::unique_ptr<Skin> skin = loader.load(Folder(folder));
        benchmark::DoNotOptimize(skin.get());
    }
    ModalDialogSeam::install(previous);
    std::filesystem::remove_all(folder);
}
// The two counts show how the time of a refusal grows with the length of the description.
BENCHMARK(RefuseEmptyWindows)->Arg(65)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Skin windows are widgets: the toolkit runs, without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to its argument count and array, so these are static and
    // outlive it. The real arguments go to the benchmark library alone.
    static int qtArgc = 1;
    static char name[] = "skin-load-bench";
    static char* qtArgv[] = {name, nullptr};
    QApplication application(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
