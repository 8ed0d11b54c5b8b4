/*
 * Picks an installed printer for a wanted name, ignoring case: an exact match wins, otherwise the
 * first name that contains the wanted text. An empty wanted name, or no match, gives no printer.
 */
#include "printing/printer_choice.h"

#include <algorithm>
#include <cctype>

namespace kelvo::printing {

namespace {
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

std::optional<std::size_t> choosePrinter(const std::vector<std::string>& installed, std::string_view wanted) {
  if (wanted.empty()) return std::nullopt;
  std::string w = upper(wanted);
  for (std::size_t i = 0; i < installed.size(); ++i)
    if (upper(installed[i]) == w) return i;
  for (std::size_t i = 0; i < installed.size(); ++i)
    if (upper(installed[i]).find(w) != std::string::npos) return i;
  return std::nullopt;
}

}  // namespace kelvo::printing
