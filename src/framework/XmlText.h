#ifndef ZEMB_FRAMEWORK_XMLTEXT_H
#define ZEMB_FRAMEWORK_XMLTEXT_H

#include <cstddef>
#include <string>

// Conversion between the program's texts (UTF-8 in std::string) and the XML
// library's UTF-16 strings. Both directions are total: a byte sequence that is
// not UTF-8, or a lone surrogate, becomes U+FFFD instead of failing, so a
// stray file name can never stop a document from being written.
namespace XmlText {

std::u16string toXml(const std::string& text);
// A null pointer gives the empty text.
std::string fromXml(const char16_t* text);
std::string fromXml(const char16_t* text, std::size_t length);

}  // namespace XmlText

#endif
