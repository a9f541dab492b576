// Fuzz targets of the skin engine's outside inputs: BMP and PNG files,
// skin archives and skin descriptions. Each takes one input of arbitrary
// bytes and answers false when the program's answer breaks a rule it must
// keep (a loaded picture beyond the limits, alpha not premultiplied, a file
// written outside the unpacking folder, an error text without its prefix);
// a crash or a sanitizer report ends the run by itself. The libFuzzer
// drivers live in tools/skin-fuzz; the seed test runs the corpus below and
// the reproducers kept in tools/skin-fuzz/seeds.
#ifndef ZEMB_TESTS_SKIN_SKINFUZZTARGETS_H
#define ZEMB_TESTS_SKIN_SKINFUZZTARGETS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace skin_fuzz {

bool bmpFile(const uint8_t* data, size_t size);
bool pngFile(const uint8_t* data, size_t size);
bool zipArchive(const uint8_t* data, size_t size);
bool skinDescription(const uint8_t* data, size_t size);
// A "window" element with its layers and widgets, read, composed at its
// skin size and stretched, and probed with pointer positions. Needs the GUI
// application: a test makes its own first; otherwise one is made on the
// offscreen platform.
bool skinWindow(const uint8_t* data, size_t size);
// A whole description loaded from a skin folder (holding the pictures
// "a.bmp" and "b.png"), validated, given its resize zones and driven with
// presses, moves and releases on every window, drags and slides included.
// A failure must list only numbered parse errors; a pointer gesture must end
// with nothing held. Needs the GUI application like skinWindow.
bool loadedSkin(const uint8_t* data, size_t size);

// Starting inputs of each target (by the target's folder name: "bmp",
// "png", "zip", "description", "window", "skin"), made by the test writers.
std::map<std::string, std::vector<std::string>> seedCorpus();

}  // namespace skin_fuzz

#endif
