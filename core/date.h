// A calendar date as the tables and expressions know it: a day number, with a distinct
// empty date that displays as blanks and sorts before every real date. Cheap to copy.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

class Date {
 public:
  constexpr Date() = default;  // the empty date

  // Day number counted from 1 January 1970 (negative before). Valid dates only.
  static Date fromDays(std::int32_t daysSinceEpoch);
  // Empty when the day does not exist (31/02, month 13...).
  static std::optional<Date> fromYmd(int year, int month, int day);

  bool empty() const { return !set_; }
  std::int32_t days() const { return days_; }  // 0 for the empty date
  int year() const;                            // 0 for the empty date
  int month() const;
  int day() const;
  int dayOfWeek() const;  // 1 = Sunday ... 7 = Saturday, 0 for the empty date

  // "dd/mm/yyyy"; ten blanks for the empty date.
  std::string display() const;
  // yyyymmdd, eight blanks for the empty date (the sortable form used in index keys).
  std::string dtos() const;
  // Parses "dd/mm/yyyy" or "dd/mm/yy" (two-digit years fall in 1980-2079). Blank text or
  // text that is no valid date gives the empty date.
  static Date parseDisplay(std::string_view text);
  // Parses yyyymmdd as stored in a table; blanks or garbage give the empty date.
  static Date parseDtos(std::string_view text);

  Date plusDays(std::int64_t n) const;

  friend bool operator==(const Date&, const Date&) = default;
  friend std::strong_ordering operator<=>(const Date& a, const Date& b) {
    if (a.set_ != b.set_) return a.set_ ? std::strong_ordering::greater : std::strong_ordering::less;
    return a.days_ <=> b.days_;
  }

 private:
  std::int32_t days_ = 0;
  bool set_ = false;
};

}  // namespace kelvo
