#include "Mp4TestSupport.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "MemorySource.h"
#include "RunProgram.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4Exception.h"

namespace mp4_test {

TreeRead readTree(const std::string& bytes, int32_t maxRead,
                  const std::function<void(Mpeg4AtomFactory&)>& configure) {
    TreeRead result;
    MemorySource source(bytes, maxRead);
    std::ostringstream log;
    Mpeg4AtomFactory factory;
    factory.setSource(&source);
    factory.setLogStream(&log);
    if (configure) configure(factory);
    std::unique_ptr<Mpeg4Box> root = factory.getAtom("root", nullptr);
    result.root.reset(static_cast<RootAtom*>(root.release()));
    try {
        factory.parseFile(*result.root, bytes.size());
    } catch (const ZembException& e) {
        result.failed = true;
        result.errorType = e.getType();
        result.errorId = e.getId();
        result.errorMessage = e.getMessage();
    }
    result.log = log.str();
    return result;
}

std::string clipPath(const std::string& name) {
    const std::string folder = std::string(ZEMB_BINARY_DIR) + "/test-media/mp4";
    const std::string path = folder + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
    const std::string script = std::string(ZEMB_SOURCE_DIR) + "/tests/fixtures/make-mp4.sh";
    if (test_support::runProgram({"bash", script, folder, name}, nullptr) != 0 || stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "could not make the clip %s\n", name.c_str());
        return std::string();
    }
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string withoutSizeTrace(const std::string& log) {
    std::istringstream lines(log);
    std::string kept;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("SampleSizeAtom::parseHeader() at row: ", 0) != 0) kept += line + "\n";
    }
    return kept;
}

Mpeg4Box* find(const Mpeg4Box& root, const std::string& type) { return root.findAtom(type); }

}  // namespace mp4_test
