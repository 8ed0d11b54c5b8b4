/*
 * Holds a date as a day count from 1 January 1970 plus a flag that tells a real date from the
 * empty one, and converts both ways through std::chrono's year_month_day. fromYmd is the only
 * place that checks a date; parseDisplay and parseDtos read digits, feed them to it and turn any
 * failure into the empty Date. The accessors and formatters answer 0 or blanks for the empty date
 * without converting anything.
 */
#include "core/date.h"

#include <chrono>
#include <cstdio>

namespace kelvo {

namespace chr = std::chrono;

Date Date::fromDays(std::int32_t daysSinceEpoch) {
  Date d;
  d.days_ = daysSinceEpoch;
  d.set_ = true;
  return d;
}

std::optional<Date> Date::fromYmd(int year, int month, int day) {
  // The ranges are checked before the chrono types are built; ok() then rejects days the month
  // lacks, such as 31/02.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                          chr::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return std::nullopt;
  return fromDays(static_cast<std::int32_t>(chr::sys_days{ymd}.time_since_epoch().count()));
}

namespace {
chr::year_month_day ymdOf(std::int32_t days) { return chr::year_month_day{chr::sys_days{chr::days{days}}}; }
}  // namespace

int Date::year() const { return set_ ? static_cast<int>(ymdOf(days_).year()) : 0; }
int Date::month() const { return set_ ? static_cast<int>(static_cast<unsigned>(ymdOf(days_).month())) : 0; }
int Date::day() const { return set_ ? static_cast<int>(static_cast<unsigned>(ymdOf(days_).day())) : 0; }

int Date::dayOfWeek() const {
  if (!set_) return 0;
  // c_encoding gives 0 for Sunday, so adding 1 yields 1 = Sunday through 7 = Saturday.
  return static_cast<int>(chr::weekday{chr::sys_days{chr::days{days_}}}.c_encoding()) + 1;
}

std::string Date::display() const {
  if (!set_) return std::string(10, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day(), month(), year());
  return buf;
}

std::string Date::dtos() const {
  if (!set_) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", year(), month(), day());
  return buf;
}

namespace {
// Reads an unsigned decimal of exactly `len` digits; -1 when any is not a digit.
int digits(std::string_view s, std::size_t pos, std::size_t len) {
  // Text that ends too early gives -1, the same as a non-digit.
  if (pos + len > s.size()) return -1;
  int v = 0;
  for (std::size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}
}  // namespace

Date Date::parseDisplay(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Only "dd/mm/yy" (8 characters) or "dd/mm/yyyy" (10) can pass once the blanks are trimmed.
  if (text.size() != 8 && text.size() != 10) return Date{};
  if (text[2] != '/' || text[5] != '/') return Date{};
  int d = digits(text, 0, 2), m = digits(text, 3, 2);
  // The year takes whatever follows the second slash: 2 digits or 4.
  int y = digits(text, 6, text.size() - 6);
  if (d < 0 || m < 0 || y < 0) return Date{};
  // Two-digit years: 79 becomes 2079 and 80 becomes 1980.
  if (text.size() == 8) y += (y >= 80) ? 1900 : 2000;
  return fromYmd(y, m, d).value_or(Date{});
}

Date Date::parseDtos(std::string_view text) {
  if (text.size() != 8) return Date{};
  int y = digits(text, 0, 4), m = digits(text, 4, 2), d = digits(text, 6, 2);
  if (y < 0 || m < 0 || d < 0) return Date{};
  return fromYmd(y, m, d).value_or(Date{});
}

Date Date::plusDays(std::int64_t n) const {
  // An empty date stays empty however many days are added.
  if (!set_) return *this;
  return fromDays(static_cast<std::int32_t>(days_ + n));
}

}  // namespace kelvo
