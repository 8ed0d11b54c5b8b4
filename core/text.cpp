/*
 * Byte-text helpers that change case, compare, trim and pad using ASCII rules alone, plus a
 * leading-number reader and an eight-bit formatter. Case changes and comparisons touch only a-z,
 * so bytes above 127 pass through unchanged.
 */
#include "core/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace kelvo {

std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Leading blanks and tabs are removed here and trailing ones by rtrimBlanks, so " a b\t" gives "a
// b".
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return rtrimBlanks(s);
}

std::string_view rtrimBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// substr cuts longer text and resize pads shorter text: ("ab", 4) gives "ab  ", and ("abcdef", 4)
// gives "abcd".
std::string padRight(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, n));
  r.resize(n, ' ');
  return r;
}

double leadingNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // start is taken before the sign so strtod sees it, and only the scanned span reaches strtod: "
  // -12.5kg" gives -12.5, while "-" or "." alone gives 0 because no digit was seen.
  std::size_t start = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
  }
  if (!digits) return 0;
  std::string num(s.substr(start, i - start));
  return std::strtod(num.c_str(), nullptr);
}

std::string DEC2BIN(int code) {
  std::string bits(8, '0');
  int rest = code;
  // Weights run 128 down to 1, so code 5 passes every weight until 4 (leaving 1) and then 1,
  // giving "00000101".
  for (int pos = 1; pos <= 8; ++pos) {
    int weight = 1 << (8 - pos);
    if (rest >= weight) {
      bits[pos - 1] = '1';
      rest -= weight;
    }
  }
  return bits;
}

}  // namespace kelvo
