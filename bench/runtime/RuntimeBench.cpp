/*
 * Measures small costs of the framework: firing an event to listeners directly and through
 * threads, writing a log message, taking an object from a pool and returning it, and finding out a
 * file's kind. Each benchmark builds its own objects and files ahead of the timed loop and clears
 * them away after it. The helper classes supply the least that the framework's interfaces ask for.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/EnumMessages.h"
#include "framework/EventSupport.h"
#include "framework/Listener.h"
#include "framework/LoggerContext.h"
#include "framework/ObjectPool.h"
#include "framework/PoolImplementation.h"
#include "tools/CallThread.h"
#include "tools/FileUtility.h"
#include "tools/MemoryBuffer.h"

namespace {

// The counter is atomic because asynchronousFire has events delivered on other threads. The added
// 1 makes an event with an empty payload count too.
class CountingListener : public Listener {
public:
    void propertyChange(Event event) override { count.fetch_add(event.getPayload().size() + 1); }
    std::atomic<size_t> count{0};
};

class Names : public EnumMessages {
public:
    int32_t getId(const std::string&) override { return 0; }
    std::string getName(int32_t) override { return "BENCH_MESSAGE"; }
};

class Buffers : public PoolImplementation {
public:
    void* create() override {
        auto* buffer = new MemoryBuffer();
        buffer->allocate(8192);
        return buffer;
    }
    // The cast must name the type create() made, since deleting through a void pointer is
    // undefined.
    void destroy(void* object) override { delete static_cast<MemoryBuffer*>(object); }
};

void synchronousFire(benchmark::State& state) {
    CountingListener a, b, c;
    EventSupport source;
    // The casts give the braced list a single element type; without them a list of
    // CountingListener pointers would not convert by itself.
    for (Listener* listener : {static_cast<Listener*>(&a), static_cast<Listener*>(&b), static_cast<Listener*>(&c)}) {
        source.addListener(listener);
    }
    const Event event(1000001, "/movies/some movie.avi");
    for (auto _ : state) source.fireEvent(event);
}
BENCHMARK(synchronousFire);

// One new thread per listener per event, as the design has it.
void asynchronousFire(benchmark::State& state) {
    Names names;
    enumMessages.store(&names);
    CountingListener listener;
    {
        // The inner block destroys the source while the listener and the names still exist, and
        // before enumMessages is cleared.
        EventSupport source;
        source.addListener(&listener, new CallThread());
        const Event event(1000001, "/movies/some movie.avi");
        for (auto _ : state) source.fireEvent(event);
    }
    enumMessages.store(nullptr);
}
// Real time is used because work done on other threads is missing from this thread's CPU time.
BENCHMARK(asynchronousFire)->UseRealTime();

// What a caller pays for one message while file logging is on.
void logCall(benchmark::State& state) {
    char folder[] = "/tmp/zemb-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    LoggerContext context;
    context.setApplicationName(std::string(folder) + "/bench");
    context.enableFileLogging();
    const std::string message = "PlayerModel::propertyChange CONTROL_TO_MODEL_PLAY";
    for (auto _ : state) context.log(message);
    context.enableFileLogging();
    // rmdir removes only an empty folder, so the log file has to go first.
    unlink((std::string(folder) + "/bench.log").c_str());
    rmdir(folder);
}
BENCHMARK(logCall)->UseRealTime();

void poolAcquireRelease(benchmark::State& state) {
    // Declared before the pool, so it outlives the pool that was given its address.
    Buffers buffers;
    ObjectPool pool(4, &buffers);
    for (auto _ : state) {
        void* buffer = pool.acquire();
        benchmark::DoNotOptimize(buffer);
        pool.release(buffer);
    }
}
BENCHMARK(poolAcquireRelease);

void fileKindProbe(benchmark::State& state) {
    const std::string path = "/tmp/zemb-bench-probe.avi";
    {
        // The block closes the stream, so the bytes are in the file before the first probe.
        std::ofstream out(path, std::ios::binary);
        const char head[] = "RIFF\x10\0\0\0AVI LIST";
        // sizeof counts past the zero bytes inside the text, where strlen would stop at 5; less
        // the final null that makes 16 bytes.
        out.write(head, sizeof head - 1);
        out << std::string(64, 'x');
    }
    for (auto _ : state) benchmark::DoNotOptimize(FileUtility::getFileType(path));
    unlink(path.c_str());
}
BENCHMARK(fileKindProbe);

}  // namespace
