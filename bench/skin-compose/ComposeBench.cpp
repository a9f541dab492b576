/*
 * Measures what the Default skin costs: composing its main window, cutting the window's outline
 * from the composed pixels, and loading the skin from its archive. The first two share one loaded
 * skin and set the window's size anew at each start, while the load benchmark makes a fresh skin
 * in every pass. The program has its own main because the toolkit must be running before a skin is
 * loaded and must outlive it.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBitmap>
#include <QRegion>

#include <memory>
#include <string>

#include "players/skin/ObjectRegistry.h"
#include "players/skin/PixelBuffer.h"
#include "players/skin/PlayerOptionsInterface.h"
#include "players/skin/ShapeMask.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinLoader.h"
#include "players/skin/UIWindow.h"
#include "players/skin/ZipArchive.h"

namespace {

// Every paint of a skin window composes all its layers; a resize or a slide
// step of the drawer also cuts the outline anew. These are the costs of the
// Default skin's main window, at its size (480 x 380) and stretched.
const std::string archivePath = std::string(ZEMB_BINARY_DIR) + "/Skins/Default.vsk";

// Hands the loader the unpacked folder in place of a player's stored options.
class Folder : public PlayerOptionsInterface {
public:
    explicit Folder(std::string path) : path_(std::move(path)) {}
    std::string getSkinFileName() const override { return path_; }

private:
    std::string path_;
};

// Loading stops at the first step that fails and leaves main null, which is the one sign of
// failure callers check. main points to a window reached through the skin's registry, so it is of
// use only while skin is held.
struct LoadedSkin {
    std::string folder;
    std::unique_ptr<Skin> skin;
    UIWindow* main = nullptr;

    LoadedSkin() {
        ZipArchive archive;
        if (archive.open(archivePath) != 0 || archive.unpackToPrivateFolder(folder) != 0) return;
        skin = SkinLoader().load(Folder(folder));
        if (skin == nullptr || !skin->validate()) return;
        skin->computeResizeZones();
        const ObjectRegistry& registry = *skin->getObjectRegistry();
        for (int i = 0; i < registry.getWindowCount(); ++i) {
            // The loop does not stop at a match, so with several main windows the last one is
            // taken.
            if (registry.getWindow(i)->isMainWindow()) main = registry.getWindow(i);
        }
    }
    ~LoadedSkin() {
        // The skin goes before the folder it was loaded from is deleted.
        skin.reset();
        if (!folder.empty()) ZipArchive::removePrivateFolder(folder);
    }
};

LoadedSkin& loadedSkin() {
    static LoadedSkin skin;
    return skin;
}

// The window is shared between benchmarks and keeps its last size, so each one sets the size it
// needs. Null means the benchmark has already been marked as skipped and should return.
UIWindow* mainAt(benchmark::State& state) {
    UIWindow* main = loadedSkin().main;
    if (main == nullptr) {
        state.SkipWithError("the Default skin did not load (build the default-skin target)");
        return nullptr;
    }
    if (!main->setWindowSize(int32_t(state.range(0)), int32_t(state.range(1)))) {
        state.SkipWithError("the size was refused");
        return nullptr;
    }
    return main;
}

void ComposeMain(benchmark::State& state) {
    UIWindow* main = mainAt(state);
    if (main == nullptr) return;
    const VideoAreaState stopped;
    for (auto _ : state) {
        main->compose(&stopped);
        benchmark::DoNotOptimize(main->getPixels().data());
    }
    // An item is a pixel: at 480 x 380 each pass counts 182,400, so rates at different sizes can
    // be compared.
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(ComposeMain)->Args({480, 380})->Args({1280, 960})->Unit(benchmark::kMicrosecond);

void CutOutline(benchmark::State& state) {
    UIWindow* main = mainAt(state);
    if (main == nullptr) return;
    const VideoAreaState stopped;
    // Composed once outside the loop: the mask needs finished pixels, but only the cutting is to
    // be timed.
    main->compose(&stopped);
    PixelBuffer buffer;
    buffer.setDepth(32);
    // The buffer is given the address of the window's own pixels, so the window must not be
    // resized while the loop runs.
    buffer.setData(const_cast<uint32_t*>(main->getPixels().data()));
    buffer.setWidth(int32_t(state.range(0)));
    buffer.setHeight(int32_t(state.range(1)));
    ShapeMask mask;
    for (auto _ : state) {
        std::unique_ptr<QBitmap> bits = mask.build(&buffer, main->getMaskColor());
        const QRegion shape(*bits);
        mask.release();
        benchmark::DoNotOptimize(shape.rectCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(CutOutline)->Args({480, 380})->Args({1280, 960})->Unit(benchmark::kMicrosecond);

void LoadDefaultSkin(benchmark::State& state) {
    for (auto _ : state) {
        // The skin's destructor runs at the end of each pass, so the time covers unpacking,
        // loading and the removal of the private folder.
        LoadedSkin skin;
        if (skin.main == nullptr) {
            state.SkipWithError("the Default skin did not load");
            break;
        }
    }
}
BENCHMARK(LoadDefaultSkin)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Skin windows are widgets: the toolkit runs, without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to these, so they must last as long as it does. Its own
    // argument list also keeps the benchmark flags away from the toolkit.
    static int qtArgc = 1;
    static char name[] = "skin-compose-bench";
    static char* qtArgv[] = {name, nullptr};
    QApplication application(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The shared skin is static and would otherwise be destroyed after main returns, when the
    // application object is already gone; widgets must not outlive it.
    loadedSkin().skin.reset();
    return 0;
}
