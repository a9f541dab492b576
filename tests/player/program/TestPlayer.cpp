// The player as a program of its own, for the tests that end it from outside
// the process: it runs the configuration enciphered in the file named by its
// one argument (the test configuration, servers on the test's loopback
// server). Once its main window is up it prints "ready" and the folder its
// skin loads from on one line of standard output.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "players/playerUI/UIHandler.h"
#include "program/PlayerProgram.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: test-player CONFIGURATION-FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string configuration((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PlayerProgram program(configuration);
    program.setBeforeEventLoop([&program] {
        std::printf("ready %s\n", program.getView()->getSkinFolder().c_str());
        std::fflush(stdout);
    });
    return program.run();
}
