// Thai month names and dates written with the Buddhist-era year, for report titles and
// line programs: MONTHNAME and BCYEAR. Results are code-page-874 bytes.
#pragma once

#include <string>

#include "core/date.h"

namespace kelvo::reports {

// The Thai name of month 1..12 without surrounding blanks; an empty text for any other n.
std::string monthName(long long month);
// "วันที่  dd  <month name>  พ.ศ.yyyy" with the Buddhist-era year (year + 543); an empty
// text for the empty date.
std::string bcYear(Date d);

}  // namespace kelvo::reports
