#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tools/ZembFlatFileDb.h"

namespace {

// A folder under /tmp with a database of `values` settings, the player's
// usual few dozen by default.
class Folder {
public:
    explicit Folder(int values) {
        char pattern[] = "/tmp/zemb-bench-XXXXXX";
        path_ = ::mkdtemp(pattern);
        ZembFlatFileDb db(file());
        for (int i = 0; i < values; ++i) db.addString("Setting" + std::to_string(i), "/home/user/Movies/" + std::to_string(i));
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    std::string file() const { return path_ + "/ZembPlayer.dbf"; }

private:
    std::string path_;
};

void openDatabase(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ZembFlatFileDb db(folder.file());
        benchmark::DoNotOptimize(db.count());
    }
}
BENCHMARK(openDatabase)->Arg(40)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One set: the whole file is built, enciphered, written, flushed and renamed.
void setValue(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    ZembFlatFileDb db(folder.file());
    int volume = 0;
    for (auto _ : state) db.setInt("Volume", ++volume);
}
BENCHMARK(setValue)->Arg(40)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
