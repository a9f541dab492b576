// Prints the box tree of an MP4 file, with each box's fields and each track's
// gathered attributes, for developers and bug reports:
//
//   mp4-dump FILE
//
// The tree goes to standard output, the reader's diagnostics to standard
// error. A file the reader gives up on still prints what was read, then the
// error; the exit status is then 1 (2 for a file that cannot be opened).
#include <iostream>
#include <memory>

#include "framework/ZembException.h"
#include "mp4/Mpeg4Atom.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4TreeDump.h"
#include "players/media/FileSourceFilter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: mp4-dump FILE\n";
        return 2;
    }
    FileSourceFilter source;
    source.open(argv[1]);
    if (!source.isOpen()) {
        std::cerr << "mp4-dump: cannot read " << argv[1] << "\n";
        return 2;
    }
    Mpeg4AtomFactory factory;
    factory.setSource(&source);
    factory.setLogStream(&std::cerr);
    std::unique_ptr<Mpeg4Box> root = factory.getAtom("root", nullptr);
    int status = 0;
    std::string error;
    try {
        factory.parseFile(static_cast<RootAtom&>(*root), static_cast<uint64_t>(source.getSize()));
    } catch (const ZembException& e) {
        error = e.getType() + " " + e.getId() + ": " + e.getMessage();
        status = 1;
    }
    Mpeg4TreeDump(std::cout).write(*root);
    if (status != 0) std::cout << "error: " << error << "\n";
    return status;
}
