// Fuzz targets of the inputs that reach the framework from outside the
// program. Each takes one input of arbitrary bytes; the first byte chooses a
// mode, the rest is the input proper. A target answers false when it finds
// the program's answer wrong (a round trip that loses data, a size that does
// not match); a crash or an exception other than the program's own ends the
// run by itself. The libFuzzer drivers live in tools/framework-fuzz, the
// reproducers of what they found in the test suites.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_targets {

// Base64url decoding and deciphering of an arbitrary text (mode 0), of a
// valid stream-key header followed by arbitrary tubs (mode 1), and the
// enciphering round trip of arbitrary bytes with a tub size of the input's
// choice (mode 2).
bool cipherText(const uint8_t* data, size_t size);

// A restricted graph factory loading an arbitrary document with the classes
// of a settings file (mode 0), of a server reply or form text (mode 1), of a
// batch file (mode 2) or of a preferences text (mode 3); a loaded tree must
// write out and read back to the same text.
bool restrictedGraph(const uint8_t* data, size_t size);

// The settings database reading an arbitrary file (mode 0) or an arbitrary
// plain text enciphered with the database key (mode 1); what it loaded must
// come back whole after a save, and a file it cannot load must survive as
// the damaged copy.
bool settingsFile(const uint8_t* data, size_t size);

// The text forms of the event records: ViewInfo (mode 0), MediaOpenRequest
// (mode 1) and HttpRequestSettings (mode 2); a record that reads must write
// out and read back equal.
bool recordTexts(const uint8_t* data, size_t size);

// The input of a target: the mode byte and the text.
std::string input(uint8_t mode, const std::string& text);

}  // namespace fuzz_targets
