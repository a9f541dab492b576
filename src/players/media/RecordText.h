#ifndef ZEMB_PLAYERS_MEDIA_RECORDTEXT_H
#define ZEMB_PLAYERS_MEDIA_RECORDTEXT_H

#include <cstdint>
#include <iosfwd>
#include <string>

// Reading the numbers of the records that travel as event payloads. Payloads
// come from other threads and, in batch mode, from files, so a number is
// taken only when the whole word is one: "12abc", "1.5" or a value beyond 32
// bits is refused instead of being half read.
namespace RecordText {

// True when the text is an optional sign and decimal digits whose value fits
// a signed 32-bit integer; the value is stored then, and only then.
bool parseInt(const std::string& text, int32_t& value);

// Reads the next whitespace-delimited word of the stream as parseInt does.
// False (with the stream's failbit set) when there is no word or it is not
// such a number.
bool readInt(std::istream& in, int32_t& value);

}  // namespace RecordText

#endif
