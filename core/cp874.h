// The one converter between the system's text (code page 874 bytes, as the tables store it)
// and UTF-8 (Qt, the terminal, UTF-8 files). Built on iconv's CP874. A byte or character that
// has no counterpart is reported, never dropped silently.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvo {

class TextConversionError : public std::runtime_error {
 public:
  TextConversionError(const std::string& what, std::size_t offset)
      : std::runtime_error(what), offset_(offset) {}
  std::size_t offset() const { return offset_; }  // byte offset of the first bad input byte
 private:
  std::size_t offset_;
};

// UTF-8 to code page 874. Throws TextConversionError on invalid UTF-8 or a character that
// code page 874 cannot hold. Thai literals in the sources go through here once.
std::string toCp874(std::string_view utf8);
// Code page 874 to UTF-8. Throws TextConversionError on a byte that code page 874 leaves
// undefined (0xDB-0xDE, 0xFC-0xFF and a few others).
std::string toUtf8(std::string_view cp874);
// As toUtf8, but each undefined byte becomes U+FFFD: for showing damaged data to a person.
std::string toUtf8Lossy(std::string_view cp874);
// As toCp874, but what code page 874 cannot hold becomes "?": for naming a file in a message.
std::string toCp874Lossy(std::string_view utf8);

// Shorthand for Thai literals in the sources: kelvo::tis("ไม่พบแฟ้ม ").
inline std::string tis(std::string_view utf8) { return toCp874(utf8); }

}  // namespace kelvo
