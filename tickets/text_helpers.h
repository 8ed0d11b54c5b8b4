// SPLIT, field n of a separated text (report definitions, the truck checks of the
// weighing entry), and TIME2TIME, the minutes between two dates and times.
#pragma once

#include <string>
#include <string_view>

#include "core/date.h"

namespace kelvo::tickets {

// Field n (1-based) of `text` split at `separator`; an empty text when there are fewer
// fields (or n is below 1, or the separator is empty and n is not 1).
std::string splitField(std::string_view text, long long n, std::string_view separator);
// A field read as a number: blanks at both ends removed, only "0123456789.+-" kept, the
// rest read as a number (0 when nothing is left). `decimals` receives the decimals written.
double splitNumber(std::string_view field, int* decimals = nullptr);

// Minutes from (date1, time1) to (date2, time2); times as "hh:mm", the hours read from
// the first two characters and the minutes from the last two. An empty date counts as no
// days apart.
double minutesBetween(Date date1, std::string_view time1, Date date2, std::string_view time2);

}  // namespace kelvo::tickets
