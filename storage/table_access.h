// The table access layer every command uses: open shared or exclusive with a timed retry,
// open a table with its index (building a missing one), lock records and files, append,
// and three small helpers for expressions. Each operation works on the Runtime's work
// areas (rt.component<WorkAreas>()) and keeps no state of its own.
//
// Retry loops: a positive wait time bounds the attempts by the seconds-since-midnight
// clock; 0 retries until the attempt succeeds. Between attempts the loop yields the
// processor for a few milliseconds through rt.clock().pause(), so a test clock lets a
// ten-second wait pass at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime.h"

namespace kelvo {

// Why this account may not open the table at `table` (a DBF path) for reading and writing:
// the file that stands in the way (the table, the journal beside it, or the folder the
// journal is made in) and the system's error (EACCES, EROFS...). Nothing when it may. A lock
// another workstation holds is no such problem.
struct AccessProblem {
  std::filesystem::path file;
  int error = 0;
};
std::optional<AccessProblem> tableAccessProblem(const std::filesystem::path& table);

// Opens `file` (directory + name, without ".DBF") in the current work area, shared or
// exclusive, under `alias` (the file name when empty). False when the wait ran out, or at
// once when this account may not open the table at all (tableAccessProblem): waiting only
// helps against another workstation's lock.
bool NET_USE(Runtime& rt, std::string_view file, bool exclusive, int wait, std::string_view alias = {});
// The same for reading only (WorkArea::readOnly): nothing is written, no journal is made;
// waits like NET_USE while a workstation holds the table exclusively.
bool openReadOnly(Runtime& rt, std::string_view file, int wait, std::string_view alias = {});
// The forms NET_USE and OPEN take in a definition's expression (a ticket script, a report
// definition, the export: see StoredExpressionScope): the table opens for reading only,
// waiting like NET_USE while a workstation holds it exclusively. It opens in the current
// area when that is free, otherwise in the lowest free one, so no table the program holds
// is closed or replaced; an alias already open on the same table is only selected, with
// its order and position as they are. OPEN's index is attached when it exists (a reader builds none: a missing one is a message and
// false, as a missing table is).
bool useForReading(Runtime& rt, std::string_view file, int wait, std::string_view alias = {});
bool openForReading(Runtime& rt, std::string_view dir, std::string_view table, std::string_view displayName,
                    std::string_view indexName, std::string_view alias = {});
// FIL_LOCK and REC_LOCK in a definition's expression: nothing is locked (a reader needs no
// lock, and a lock taken here could let go of one the program holds); true when a table is
// open in the current area.
bool lockForReading(Runtime& rt);
// Locks the current table as a whole.
bool FIL_LOCK(Runtime& rt, int wait);
// Locks the current record (releasing this area's other record locks).
bool REC_LOCK(Runtime& rt, int wait);
// Appends a blank record, which becomes current and locked.
bool ADD_REC(Runtime& rt, int wait);
// Opens dir+table with the index dir+index (built when missing, or always on an exclusive
// open) in the lowest free area and makes it current. False after a message; one for a table
// this account may not open (permission, read-only file system) comes at once and names the
// file and the reason.
bool OPEN(Runtime& rt, std::string_view dir, std::string_view table, std::string_view keyText, bool exclusive,
          std::string_view displayName, std::string_view indexName, std::string_view alias = {});
// Positions the current table on the first key greater than every key beginning with
// `prefix` (at the end for an empty prefix). Always true.
bool E_SEEK(Runtime& rt, std::string_view prefix);
// Rounds half up with the fraction threshold 0.499999; a negative number is truncated.
double XROUND(double n, int decimals);
// `n` without decimals as exactly `width` characters, padded on the left with "0";
// asterisks when it needs more digits.
std::string ZERO(double n, int width);

// The message title of OPEN's two messages.
std::string openMessageTitle();

}  // namespace kelvo
