/*
 * Moves element values to or from one iostream, with a single flag choosing the direction for all
 * visits. An element's accept selects the method here; a writing visit puts out the value and a
 * blank, while a reading visit extracts one value and stores it through the element's own setters.
 * The stream position is the only link between values, so a reader must visit the same kinds of
 * elements in the order in which they were written.
 */
#include "framework/StringStreamNameValueElementVisitor.h"

#include <iomanip>
#include <istream>
#include <locale>
#include <sstream>
#include <string>

#include "framework/PropertyNameValueElementVisitor.h"
#include "framework/TypedNameValueElements.h"
#include "framework/ZembException.h"

namespace {

// The default floating-point form, whatever flags the stream carries.
std::string floatText(float value) {
    // A fresh stream with the classic locale gives a decimal point and no digit grouping, and
    // 0.1234567 becomes 0.123457.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

// Extraction skips leading white space, which also consumes the blank left behind by the value
// before.
std::string readWord(std::istream& in) {
    std::string word;
    in >> word;
    return word;
}

template <typename Number>
Number readNumber(std::istream& in) {
    // A stream already at its end fails before touching the number, so this 0 is what the caller
    // gets. Digits beyond the range of Number yield its nearest limit, such as 2147483647 for
    // int32_t, and leave the stream failed for the visits that follow.
    Number number = 0;
    in >> number;
    return number;
}

}  // namespace

// Visits reach the stream through this check, so a missing stream ends in an exception instead of
// a null dereference.
std::iostream& StringStreamNameValueElementVisitor::stream() {
    if (stream_ == nullptr) {
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                 "StringStreamNameValueElementVisitor: no stream set");
    }
    return *stream_;
}

void StringStreamNameValueElementVisitor::visitStringNameValueElement(NameValueElement& element) {
    if (reading_) {
        element.setValue(readWord(stream()));
    } else {
        stream() << element.getValue() << ' ';
    }
}

void StringStreamNameValueElementVisitor::visitInt16NameValueElement(Int16NameValueElement& element) {
    if (reading_) {
        // Reading wide and then keeping the low 16 bits accepts the signed and the unsigned
        // spelling alike: 65535 and -1 both become -1.
        element.set(static_cast<int16_t>(static_cast<uint16_t>(readNumber<long long>(stream()))));
    } else {
        stream() << element.get() << ' ';
    }
}

void StringStreamNameValueElementVisitor::visitIntNameValueElement(IntNameValueElement& element) {
    if (reading_) {
        element.set(readNumber<int32_t>(stream()));
    } else {
        stream() << element.get() << ' ';
    }
}

void StringStreamNameValueElementVisitor::visitLongNameValueElement(LongNameValueElement& element) {
    if (reading_) {
        element.set(readNumber<int32_t>(stream()));
    } else {
        stream() << element.get() << ' ';
    }
}

void StringStreamNameValueElementVisitor::visitBoolNameValueElement(BoolNameValueElement& element) {
    if (reading_) {
        // Any word other than "true", including the empty one from an exhausted stream, gives
        // false.
        element.set(lowerCase(readWord(stream())) == "true");
    } else {
        stream() << element.getValue() << ' ';
    }
}

void StringStreamNameValueElementVisitor::visitFloat16NameValueElement(Float16NameValueElement& element) {
    if (reading_) {
        element.set(readNumber<float>(stream()));
    } else {
        stream() << floatText(element.get()) << ' ';
    }
}

void StringStreamNameValueElementVisitor::visitFloatNameValueElement(FloatNameValueElement& element) {
    if (reading_) {
        element.set(readNumber<float>(stream()));
    } else {
        stream() << floatText(element.get()) << ' ';
    }
}

void StringStreamNameValueElementVisitor::visitUnsignedInt8NameValueElement(UnsignedInt8NameValueElement& element) {
    if (reading_) {
        // Stays 0 if the stream has no character left to extract.
        char byte = 0;
        stream() >> byte;
        element.set(static_cast<uint8_t>(byte));
    } else {
        stream().put(static_cast<char>(element.get())).put(' ');
    }
}

void StringStreamNameValueElementVisitor::visitUnsignedInt16NameValueElement(
    UnsignedInt16NameValueElement& element) {
    if (reading_) {
        // Larger numbers keep their low 16 bits, so 70000 becomes 4464.
        element.set(static_cast<uint16_t>(readNumber<unsigned long>(stream())));
    } else {
        stream() << element.get() << ' ';
    }
}

void StringStreamNameValueElementVisitor::visitUnsignedInt24NameValueElement(
    UnsignedInt24NameValueElement& element) {
    // No 24-bit limit: the value is handled as the 32-bit element it is.
    visitUnsignedInt32NameValueElement(element);
}

void StringStreamNameValueElementVisitor::visitUnsignedInt32NameValueElement(
    UnsignedInt32NameValueElement& element) {
    if (reading_) {
        element.set(readNumber<uint32_t>(stream()));
    } else {
        stream() << element.get() << ' ';
    }
}

void StringStreamNameValueElementVisitor::visitUnsignedInt64NameValueElement(
    UnsignedInt64NameValueElement& element) {
    if (reading_) {
        std::string word;
        // The width limits the extraction to eight characters, the most that fit into 64 bits; the
        // stream resets it afterwards.
        stream() >> std::setw(8) >> word;
        uint64_t value = 0;
        for (std::size_t i = 0; i < word.size(); ++i) {
            // The cast to unsigned char comes first, because a byte of 0x80 or more could
            // otherwise be sign-extended over the higher bits. The bytes 0x02 0x01 give 0x0102,
            // which is 258.
            value |= static_cast<uint64_t>(static_cast<unsigned char>(word[i])) << (8 * i);
        }
        element.set(value);
    } else {
        const uint64_t value = element.get();
        // The value 258 goes out as the bytes 2 and 1 followed by six zero bytes.
        for (int i = 0; i < 8; ++i) stream().put(static_cast<char>((value >> (8 * i)) & 0xFF));
        stream().put(' ');
    }
}

void StringStreamNameValueElementVisitor::visitUnsignedCharArrayNameValueElement(
    UnsignedCharArrayNameValueElement& element) {
    std::iostream& io = stream();
    if (!reading_) {
        if (element.getData() != nullptr) {
            // The element's size decides how many bytes are read from its array, so it must not
            // exceed the allocation.
            io.write(reinterpret_cast<const char*>(element.getData()), element.getSize());
        }
        io.put(' ');
        return;
    }
    std::string bytes;
    if (io >> std::ws) {
        // Peeking leaves the closing blank in the stream, where the next extraction skips it.
        for (int next = io.peek(); next != std::char_traits<char>::eof() && next != ' '; next = io.peek()) {
            bytes += static_cast<char>(io.get());
        }
    }
    // The extra byte holds a closing zero that the size does not count, so even an empty result is
    // a non-null array. It must come from new[] because the element takes it over and releases it
    // with delete[].
    auto* data = new unsigned char[bytes.size() + 1];
    bytes.copy(reinterpret_cast<char*>(data), bytes.size());
    data[bytes.size()] = 0;
    element.setSize(static_cast<uint32_t>(bytes.size()));
    element.setData(data);
}

void StringStreamNameValueElementVisitor::visitBitArrayNameValueElement(BitArrayNameValueElement&) {
    throw VisitorConfigurationException(ExceptionType::errorStop,
                                        VisitorConfigurationException::visitorMethodNotImplemented,
                                        "StringStreamNameValueElementVisitor::visitBitArrayNameValueElement()");
}
