// Small byte-text helpers shared by every layer. Text is code-page-874 bytes: only a-z
// change case, Thai letters have none.
#pragma once

#include <string>
#include <string_view>

#include "core/env.h"  // writeFileAtomically, which lives with the file layer

namespace kelvo {

std::string upperAscii(std::string_view s);
std::string lowerAscii(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
std::string_view trimBlanks(std::string_view s);  // blanks and tabs at both ends
std::string_view rtrimBlanks(std::string_view s);
// Text padded with blanks or cut to exactly n bytes.
std::string padRight(std::string_view s, std::size_t n);
// The number the leading characters of s spell, leading blanks skipped; 0 when none
// (the configuration's and VAL()'s conversion).
double leadingNumber(std::string_view s);
// The eight bits of a character code, most significant first: 50 gives "00110010". Each
// bit is 1 when what is left of the code reaches its weight, which is then taken off, so
// a code above 255 gives 11111111 and one below 0 gives 00000000.
std::string DEC2BIN(int code);

}  // namespace kelvo
