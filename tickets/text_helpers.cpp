/*
 * Implements SPLIT's field cutting and number reading and TIME2TIME's minute count, all on plain
 * text, with leadingNumber doing each final numeric read.
 */
#include "tickets/text_helpers.h"

#include "core/text.h"

namespace kelvo::tickets {

std::string splitField(std::string_view text, long long n, std::string_view separator) {
  if (n < 1) return {};
  // With no separator, the whole text is the only field.
  if (separator.empty()) return n == 1 ? std::string(text) : std::string();
  // With one separator appended, field n ends at the n-th separator.
  std::string s(text);
  s.append(separator);
  std::size_t start = 0;
  for (long long field = 1;; ++field) {
    std::size_t end = s.find(separator, start);
    // Running out of separators before field n means there are fewer fields. For example, "a,b"
    // with n=3 becomes "a,b,", which has no third separator, so the result is empty.
    if (end == std::string::npos) return {};
    if (field == n) return s.substr(start, end - start);
    start = end + separator.size();
  }
}

// Filtering happens before reading. " 1,234.50 kg" keeps "1234.50" and gives 2 decimals: signs are
// skipped, then digits, then the digits after the first point are counted.
double splitNumber(std::string_view field, int* decimals) {
  std::string kept;
  for (char c : trimBlanks(field))
    if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') kept += c;
  if (decimals) {
    *decimals = 0;
    std::size_t i = 0;
    while (i < kept.size() && (kept[i] == '+' || kept[i] == '-')) ++i;
    while (i < kept.size() && kept[i] >= '0' && kept[i] <= '9') ++i;
    if (i < kept.size() && kept[i] == '.')
      for (++i; i < kept.size() && kept[i] >= '0' && kept[i] <= '9'; ++i) ++*decimals;
  }
  return leadingNumber(kept);
}

namespace {
double leadingPart(std::string_view s, std::size_t from, std::size_t len) {
  if (from >= s.size()) return 0;
  return leadingNumber(s.substr(from, len));
}
}  // namespace

double minutesBetween(Date date1, std::string_view time1, Date date2, std::string_view time2) {
  // Whole days between the dates, each worth 1440 minutes.
  double days = (date1.empty() || date2.empty()) ? 0 : static_cast<double>(date2.days()) - date1.days();
  auto hours = [](std::string_view t) { return leadingPart(t, 0, 2); };
  auto minutes = [](std::string_view t) { return t.size() >= 2 ? leadingPart(t, t.size() - 2, 2) : leadingPart(t, 0, 2); };
  // For example, 09:30 to 11:15 on the same day gives 60*11+15-60*9-30 = 105 minutes. A date one
  // day later adds 1440.
  return days * 1440 + 60 * hours(time2) + minutes(time2) - 60 * hours(time1) - minutes(time1);
}

}  // namespace kelvo::tickets
