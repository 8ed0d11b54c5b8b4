// The error report: the value texts of the "Variables in use" section, and the complete
// eight-section report written to "Error.log". The platform sections are filled from what Linux
// offers (/proc, sysinfo, uname); their headings and fixed texts stay as every site's support
// staff know them.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "core/value.h"

namespace kelvo {

class Runtime;

// A value as "Variables in use" shows it: text in double quotes, an array "Len: " + length
// in 4 characters, anything else its value text.
std::string variableValueText(const Value& v);
// The processor's name, from /proc/cpuinfo.
std::string processorName();

// The "Called from" lines, innermost first, at most 72.
std::vector<std::string> stackLines(const Runtime& rt);

// The whole report, lines joined with CR LF. May throw when something it reads fails; the
// handler turns that into its stop box.
std::string buildErrorReport(Runtime& rt, const ErrorDescription& d);

// The number in a digit mask with thousands separators ("9,999,999"): digits right-aligned,
// a comma only where a digit stands to its left, asterisks when too wide.
std::string maskThousands(long long n, const std::string& mask);

}  // namespace kelvo
