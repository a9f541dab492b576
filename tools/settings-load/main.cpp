// settings-load values N FILE   writes a settings file of N distinct string values
// settings-load nested N FILE   writes a settings file of N nested elements
// settings-load entities SIZE N FILE
//                               writes a settings file whose document type
//                               declares an entity of SIZE bytes, referenced
//                               by the value of N values
// settings-load encipher PLAIN FILE
//                               writes a settings file of the plain text in PLAIN
// settings-load open FILE       opens FILE as the player's settings database and
//                               stores one value, as the player does at its start
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ZembCipherSettings.h"
#include "tools/ZembFlatFileDb.h"
#include "tools/security/CryptUtility.h"
#include "tools/security/KeyUtility.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: settings-load values|nested N FILE | settings-load entities SIZE N FILE | "
                 "settings-load encipher PLAIN FILE | settings-load open FILE\n");
    return 2;
}

std::string valuesText(long count) {
    std::string text = "<ZembDatabase name=\"FlatFileDb\">";
    for (long i = 0; i < count; ++i) {
        text += "<StringNameValue name=\"setting" + std::to_string(i) + "\" value=\"value" + std::to_string(i) + "\"/>";
    }
    return text + "</ZembDatabase>";
}

std::string nestedText(long count) {
    std::string text = "<ZembDatabase name=\"FlatFileDb\">";
    for (long i = 0; i < count; ++i) text += "<a>";
    for (long i = 0; i < count; ++i) text += "</a>";
    return text + "</ZembDatabase>";
}

std::string entitiesText(long size, long count) {
    std::string text = "<!DOCTYPE ZembDatabase [<!ENTITY e \"" + std::string(static_cast<std::size_t>(size), 'x') +
                       "\">]><ZembDatabase name=\"FlatFileDb\">";
    for (long i = 0; i < count; ++i) {
        text += "<StringNameValue name=\"setting" + std::to_string(i) + "\" value=\"&e;\"/>";
    }
    return text + "</ZembDatabase>";
}

bool writeEnciphered(const std::string& plainText, const std::string& path) {
    KeyUtility keys;
    std::unique_ptr<rpk::Key> key = keys.makeKey(ZembCipherSettings::databaseKeyText);
    const std::string cipherText = CryptUtility().encryptString(
        *keys.makePublicKey(*key), plainText, ZembCipherSettings::databaseSeedText, "SHARK",
        ZembFlatFileDb::tubSizeFor(plainText.size()));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(cipherText.data(), static_cast<std::streamsize>(cipherText.size()));
    std::printf("%s: %zu bytes of XML, %zu bytes enciphered\n", path.c_str(), plainText.size(), cipherText.size());
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "entities") {
        return writeEnciphered(entitiesText(std::atol(argv[2]), std::atol(argv[3])), argv[4]) ? 0 : 1;
    }
    if (argc == 4 && std::string(argv[1]) == "encipher") {
        std::ifstream in(argv[2], std::ios::binary);
        const std::string plainText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return in.bad() ? 1 : (writeEnciphered(plainText, argv[3]) ? 0 : 1);
    }
    if (argc == 4) {
        const std::string kind = argv[1];
        const long count = std::atol(argv[2]);
        if (kind == "values") return writeEnciphered(valuesText(count), argv[3]) ? 0 : 1;
        if (kind == "nested") return writeEnciphered(nestedText(count), argv[3]) ? 0 : 1;
        return usage();
    }
    if (argc != 3 || std::string(argv[1]) != "open") return usage();
    const auto start = std::chrono::steady_clock::now();
    ZembFlatFileDb database(argv[2]);
    const auto loaded = std::chrono::steady_clock::now();
    try {
        database.setString("Version", "measured");
    } catch (const std::exception& e) {
        std::printf("write refused: %s\n", e.what());
    }
    const auto written = std::chrono::steady_clock::now();
    std::printf("values: %d\nload: %.3f s\nfirst write: %.3f s\n", database.count(),
                std::chrono::duration<double>(loaded - start).count(),
                std::chrono::duration<double>(written - loaded).count());
    if (database.hasLoadError()) std::printf("load error: %s\n", database.getLoadError().c_str());
    return 0;
}
