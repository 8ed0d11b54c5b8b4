// One cell of the CSV files kelvo-admin writes (dump, hq summary): as it stands, or in double
// quotes with its quotes doubled when it holds a comma, a quote or a line break.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::admin {

inline std::string csvCell(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace kelvo::admin
