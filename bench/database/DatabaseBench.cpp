#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ZembCipherSettings.h"
#include "tools/ZembFlatFileDb.h"
#include "tools/security/CryptUtility.h"
#include "tools/security/KeyUtility.h"

namespace {

// A folder under /tmp with a database of `values` settings (the player's
// usual few dozen, or a file of many), written at once as the database
// itself writes it: one document, enciphered with the database key.
class Folder {
public:
    explicit Folder(int values) {
        char pattern[] = "/tmp/zemb-bench-XXXXXX";
        path_ = ::mkdtemp(pattern);
        std::string text = "<ZembDatabase name=\"FlatFileDb\">";
        for (int i = 0; i < values; ++i) {
            text += "<StringNameValue name=\"Setting" + std::to_string(i) + "\" value=\"/home/user/Movies/" +
                    std::to_string(i) + "\"/>";
        }
        text += "</ZembDatabase>";
        KeyUtility keys;
        const std::unique_ptr<rpk::Key> key = keys.makeKey(ZembCipherSettings::databaseKeyText);
        const std::string cipherText = CryptUtility().encryptString(*key, text, ZembCipherSettings::databaseSeedText,
                                                                    "SHARK", ZembFlatFileDb::tubSizeFor(text.size()));
        std::ofstream(file(), std::ios::binary) << cipherText;
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    std::string file() const { return path_ + "/ZembPlayer.dbf"; }

private:
    std::string path_;
};

// Opening reads, deciphers and parses the file and stores every value; a
// file of many values must cost in proportion to its length.
void openDatabase(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ZembFlatFileDb db(folder.file());
        if (db.count() != state.range(0)) state.SkipWithError("the values did not load");
        benchmark::DoNotOptimize(db.count());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(openDatabase)
    ->Arg(40)
    ->Arg(1000)
    ->Arg(20000)
    ->Arg(40000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One set: the whole file is built, enciphered, written, flushed and renamed.
void setValue(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    ZembFlatFileDb db(folder.file());
    int volume = 0;
    for (auto _ : state) db.setInt("Volume", ++volume);
}
BENCHMARK(setValue)->Arg(40)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
