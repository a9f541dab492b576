#ifndef ZEMB_FRAMEWORK_NUMBERTEXT_H
#define ZEMB_FRAMEWORK_NUMBERTEXT_H

#include <cstdint>
#include <string>

// Reading and writing the text forms of numbers. The readers behave like the
// C library's formatted input on a 64-bit system (leading white space
// skipped, a sign accepted, the longest number at the start taken, the rest
// ignored, a value too wide for the directive keeps its low bits) but are
// defined for every input: a text without a number gives 0, an overlong
// number saturates at the 64-bit limit before it is narrowed.
namespace NumberText {

// "%d": signed decimal, low 32 bits.
int32_t readInt(const std::string& text);
// "%u": unsigned decimal ("-1" gives 4294967295), low 32 bits.
uint32_t readUnsigned(const std::string& text);
// An unsigned decimal of up to 64 bits.
uint64_t readUnsigned64(const std::string& text);
// "%f": a decimal floating-point number.
float readFloat(const std::string& text);

// True when the whole text (after leading white space) is a decimal number
// that fits the signed or unsigned 64-bit range.
bool isInteger(const std::string& text);

std::string formatInt(int64_t value);        // "%d" / "%ld"
std::string formatUnsigned(uint64_t value);  // "%u" / 64-bit decimal
std::string formatFloat(double value);       // "%f"

}  // namespace NumberText

#endif
