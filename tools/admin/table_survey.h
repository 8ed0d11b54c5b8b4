// What check and repair look for in one table of a site, read through a work area that has
// the table open (so a save left half-done by a workstation that died has been rolled back
// before anything is read):
// - blank records: an append interrupted before its fields were written leaves a record of
//   blanks that no index holds (every record a workstation saves carries at least a code,
//   a state or a date, so a wholly blank, unmarked record is never data);
// - an uncounted tail: bytes after the records the header counts and the end-of-file mark;
// - the faults of each index file: its structure, and every record indexed exactly once
//   under the key its expression gives now.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "storage/table_defs.h"
#include "storage/work_area.h"

namespace kelvo::admin {

// The numbers of the blank, unmarked records of the open table, in record order; in shared
// use without the ones another workstation is saving now (it holds their record locks).
std::vector<std::uint32_t> blankRecords(WorkArea& a);

// The bytes of the table file after its counted records and the end-of-file mark.
std::uint64_t uncountedTail(WorkArea& a);

// The faults of the index file `ntx` of the table open in `a`; empty when
// the index is sound. At most `limit` faults about single records, then how many more.
// `blank` records are not required to be in the index (they are reported as blank).
// `keys` receives the number of keys of a sound index. The area's indexes are cleared.
std::vector<std::string> indexFaults(WorkArea& a, const std::filesystem::path& ntx,
                                     const std::set<std::uint32_t>& blank, std::uint32_t* keys = nullptr,
                                     int limit = 10);

// "3, 7, 12" (at most the first `shown` numbers, then "...").
std::string recordList(const std::vector<std::uint32_t>& records, std::size_t shown = 10);

}  // namespace kelvo::admin
