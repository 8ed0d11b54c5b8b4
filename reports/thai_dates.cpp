/*
 * Builds Thai month names and Buddhist-era dates as code-page-874 bytes. The UTF-8 literals are
 * converted once into a function-local static that both functions read.
 */
#include "reports/thai_dates.h"

#include <array>
#include <cstdio>

#include "core/cp874.h"

namespace kelvo::reports {

namespace {

struct Names {
  std::array<std::string, 12> month;
  std::string day = tis("วันที่  ");
  std::string era = tis("  พ.ศ.");
  Names() {
    const char* utf8[] = {"มกราคม",  "กุมภาพันธ์", "มีนาคม",   "เมษายน",  "พฤษภาคม",   "มิถุนายน",
                          "กรกฎาคม", "สิงหาคม",  "กันยายน", "ตุลาคม", "พฤศจิกายน", "ธันวาคม"};
    for (int i = 0; i < 12; ++i) month[i] = tis(utf8[i]);
  }
};

// Converted once, read-only afterwards.
const Names& names() {
  // Initialised on the first call, which is thread-safe under C++11 rules; later calls reuse the
  // converted texts.
  static const Names n;
  return n;
}

}  // namespace

std::string monthName(long long month) {
  // Month 0 or 13 returns before indexing, so the array is only read at 0..11.
  if (month < 1 || month > 12) return {};
  return names().month[static_cast<std::size_t>(month - 1)];
}

std::string bcYear(Date d) {
  if (d.empty()) return {};
  char day[8], year[16];
  std::snprintf(day, sizeof day, "%02d", d.day());
  // The day is padded to two digits and the year, raised by 543, to four. A day of 5 prints as 05.
  std::snprintf(year, sizeof year, "%04d", d.year() + 543);
  return names().day + day + "  " + monthName(d.month()) + names().era + year;
}

}  // namespace kelvo::reports
