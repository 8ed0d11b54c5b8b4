// The audit trail as a comma-separated text file, for the copy button of the audit list
// and kelvo-admin audit: one line per entry whose date lies in the range (both ends
// included), in the order of the audit index; the fields in the table's order, a text
// without its trailing blanks in double quotes (a double quote inside doubled), a date as
// yyyymmdd (an empty date as nothing), a number without leading blanks; CR LF after each
// line and one byte 0x1A at the end. Bytes are code page 874, as stored.
#pragma once

#include <filesystem>
#include <string>

#include "core/date.h"

namespace kelvo {

class WorkArea;

// The file's bytes for the entries of `audit` (open with its date-and-time index
// controlling) from `from` to `to`; `count` receives the number of lines. Leaves the
// area at the end.
std::string auditCsv(WorkArea& audit, Date from, Date to, std::size_t* count = nullptr);

// Writes the file: under a temporary name, renamed over `path` when complete. Throws
// std::system_error when it cannot be written.
std::size_t writeAuditCsv(WorkArea& audit, Date from, Date to, const std::filesystem::path& path);

}  // namespace kelvo
