/*
 * Turns a "COMn:baud,parity,data,stop" text into a LineConfig field by field, refusing at the
 * first field out of range with its reason, and writes a LineConfig back in the same syntax.
 */
#include "devices/line_config.h"

#include <charconv>
#include <vector>

#include "core/text.h"

namespace kelvo {

namespace {

// The whole trimmed text must be a decimal number: from_chars stops at the first non-digit, so
// "7x" fails the end check, and a leading minus that from_chars accepts is refused by v < 0.
std::optional<int> wholeNumber(std::string_view s) {
  s = trimBlanks(s);
  if (s.empty()) return std::nullopt;
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

// Always yields at least one part, and empty parts are kept: "9600,E,7," gives four parts, the
// last one empty, which the stop-bit check then refuses.
std::vector<std::string_view> splitCommas(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto comma = s.find(',');
    parts.push_back(s.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    s.remove_prefix(comma + 1);
  }
}

LineConfigResult refuse(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

LineConfigResult parseLineConfig(std::string_view text) {
  std::string_view s = trimBlanks(text);
  // "COM1:" is the shortest text that can pass this check; the field checks below then refuse it.
  if (s.size() < 5 || !iequals(s.substr(0, 3), "COM")) return refuse("does not begin with COMn:");
  auto colon = s.find(':');
  if (colon == std::string_view::npos) return refuse("no colon after the port name");
  auto port = wholeNumber(s.substr(3, colon - 3));
  if (!port || *port < 1 || *port > 9) return refuse("port number is not 1 to 9");

  auto parts = splitCommas(s.substr(colon + 1));
  if (parts.size() != 4) return refuse("expected baud,parity,data,stop");
  LineConfig c;
  c.port = *port;

  auto baud = wholeNumber(parts[0]);
  if (!baud || *baud == 0) return refuse("baud rate is not a number");
  c.baud = *baud;

  std::string_view p = trimBlanks(parts[1]);
  if (p.size() != 1) return refuse("parity is not one letter");
  switch (p[0]) {
    case 'N': case 'n': c.parity = Parity::None; break;
    case 'E': case 'e': c.parity = Parity::Even; break;
    case 'O': case 'o': c.parity = Parity::Odd; break;
    case 'M': case 'm': c.parity = Parity::Mark; break;
    case 'S': case 's': c.parity = Parity::Space; break;
    default: return refuse("parity is not one of N, E, O, M, S");
  }

  auto data = wholeNumber(parts[2]);
  if (!data || *data < 5 || *data > 8) return refuse("data bits are not 5 to 8");
  c.dataBits = *data;
  auto stop = wholeNumber(parts[3]);
  if (!stop || (*stop != 1 && *stop != 2)) return refuse("stop bits are not 1 or 2");
  c.stopBits = *stop;
  return {c, {}};
}

std::string formatLineConfig(const LineConfig& c) {
  // Indexed by the enum's value, so this order must stay None, Even, Odd, Mark, Space.
  static constexpr char kParity[] = {'N', 'E', 'O', 'M', 'S'};
  return "COM" + std::to_string(c.port) + ":" + std::to_string(c.baud) + "," +
         kParity[static_cast<int>(c.parity)] + "," + std::to_string(c.dataBits) + "," + std::to_string(c.stopBits);
}

}  // namespace kelvo
