// The Zemb Player. It takes no command-line arguments: everything it is made
// of comes from the configuration built into it.

#include "program/PlayerProgram.h"
#include "tools/security/EncipheredConfiguration.h"

int main(int, char**) {
    PlayerProgram program(zembEncipheredConfiguration);
    return program.run();
}
