/*
 * Turns one workstation's public variables into DeviceSettings and reads the fixed-position fields
 * of a port setting string. Each setting is read through textOf or numberOf. Both accept either a
 * text or a number variable and fall back to the default when the variable is missing or holds
 * another type. Positions in the port string count from 1.
 */
#include "devices/device_settings.h"

#include <cctype>

#include "core/text.h"
#include "core/value.h"

namespace kelvo {

namespace {

std::string_view field(std::string_view s, std::size_t from1, std::size_t len) {
  // A start past the end gives empty text; substr shortens a field that runs past the end of the
  // string.
  if (from1 - 1 >= s.size()) return {};
  return s.substr(from1 - 1, len);
}

int threeDigits(std::string_view s, std::size_t from1) {
  double v = leadingNumber(field(s, from1, 3));
  // "002" gives 2, a blank or non-numeric field gives 0 through leadingNumber, and a negative
  // number reads as 0.
  return v < 0 ? 0 : static_cast<int>(v);
}

// A setting as text, whether start-up left it text or made it a number.
std::string textOf(const Variables& vars, std::string_view name, std::string_view dflt) {
  const Value* v = vars.find(name);
  if (!v) return std::string(dflt);
  if (v->isText()) return v->asText();
  if (v->isNumber()) return plainNumber(v->num());
  return std::string(dflt);
}

double numberOf(const Variables& vars, std::string_view name, double dflt) {
  const Value* v = vars.find(name);
  if (!v) return dflt;
  if (v->isNumber()) return v->num();
  if (v->isText()) return leadingNumber(v->asText());
  return dflt;
}

}  // namespace

std::string PortSetting::lineConfigText(int port) const {
  std::string_view s = text;
  std::string_view baud = field(s, 1, 5);
  bool digits = !baud.empty();
  for (char c : baud) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  // With the default "09600,E,7,1,...", the baud field is all digits and reads as 9600, so port 1
  // gives "COM1:9600,E,7,1". A field with any other character, such as "9600 ", is passed on
  // unchanged.
  std::string baudText = digits ? std::to_string(static_cast<long>(leadingNumber(baud))) : std::string(baud);
  return "COM" + std::to_string(port) + ":" + baudText + std::string(field(s, 6, 6));
}

std::optional<LineConfig> PortSetting::lineConfig(int port) const { return parseLineConfig(lineConfigText(port)).config; }

int PortSetting::startChar() const { return threeDigits(text, 13); }
int PortSetting::headerLength() const { return threeDigits(text, 17); }
int PortSetting::weightWidth() const { return threeDigits(text, 21); }

DeviceSettings DeviceSettings::fromVariables(const Variables& vars) {
  DeviceSettings s;
  // CCPORT1..CCPORT4 fill ports[0]..ports[3]; a missing variable keeps the default string.
  for (int n = 1; n <= 4; ++n) s.ports[n - 1].text = textOf(vars, "CCPORT" + std::to_string(n), PortSetting::kDefault);
  s.scaleAssignment = textOf(vars, "CCPORT", "112");
  s.minus = std::string(trimBlanks(textOf(vars, "CMINUS", "0")));
  s.statBit = static_cast<int>(numberOf(vars, "CTLDST", 3));
  s.signBit = static_cast<int>(numberOf(vars, "SIGNBIT", 7));
  s.timerMs = static_cast<int>(numberOf(vars, "NINTERV", 300));
  s.stable = static_cast<int>(numberOf(vars, "CSTABLE", 3));
  // Flags compare trimmed text, so " 1" counts as "1"; a number variable holding 1 becomes "1"
  // through plainNumber and counts too.
  s.zeroFirst = trimBlanks(textOf(vars, "CZEROW", "0")) == "1";
  s.waitForOperator = trimBlanks(textOf(vars, "CWREAD", "1")) == "2";
  s.cancelButton = trimBlanks(textOf(vars, "LRW_EXIT", "0")) == "1";
  s.ioPort = static_cast<int>(numberOf(vars, "CIOADDR", 0));
  if (const Value* out = vars.find("CIOADD"); out && out->isArray()) {
    const Array& a = out->asArray();
    // At most six entries are read. A shorter array leaves the rest at their default of 1, and an
    // entry that is neither number nor text keeps its default.
    for (std::size_t i = 0; i < 6 && i < a.size(); ++i) {
      if (a[i].isNumber()) s.outPatterns[i] = static_cast<int>(a[i].num());
      else if (a[i].isText()) s.outPatterns[i] = static_cast<int>(leadingNumber(a[i].asText()));
    }
  }
  s.resetPattern = static_cast<int>(numberOf(vars, "CIOADDI", 0));
  s.ioDirection = static_cast<int>(numberOf(vars, "CIODIR", 0));
  s.respond = trimBlanks(textOf(vars, "CRESPOND", "N")) == "Y";
  s.sound = trimBlanks(textOf(vars, "CSOUND", "Y")) == "Y";
  // CDRV1 is kept untrimmed, unlike the flags above.
  s.tableDir = textOf(vars, "CDRV1", ".\\");
  return s;
}

}  // namespace kelvo
