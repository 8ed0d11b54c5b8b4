// The errors of the table engine: the sub-codes it reports (shown after the subsystem, as
// in "DBF/1011") and the one helper that builds their descriptions.
#pragma once

#include <string>

#include "core/error.h"

namespace kelvo {

namespace storagecode {
inline constexpr int kOpen = 1001;          // a table cannot be opened, or is held elsewhere
inline constexpr int kNoTable = 1001;       // the work area has no open table
inline constexpr int kAlias = 1002;         // the alias names another work area's table
inline constexpr int kNoField = 1003;       // no field (or variable) of that name
inline constexpr int kCreate = 1004;        // a table cannot be created
inline constexpr int kAreaNumber = 1005;    // work area number out of range, or none free
inline constexpr int kRead = 1010;          // a read failed
inline constexpr int kWrite = 1011;         // a write failed (the save is rolled back)
inline constexpr int kCorrupt = 1012;       // the file is damaged
inline constexpr int kDataType = 1020;      // a field written with a value of another type
inline constexpr int kLockRequired = 1022;  // a write without the record's lock
inline constexpr int kExclusive = 1023;     // the operation needs exclusive use
inline constexpr int kAppendLock = 1024;    // the append lock was refused
inline constexpr int kReadOnly = 1025;      // a write through a table opened read-only
inline constexpr int kIndex = 1201;         // an index or its key expression
}  // namespace storagecode

// An error of the table engine ("DBF" subsystem) about `fileName` (may be empty).
ErrorDescription storageError(int genCode, int subCode, std::string description, std::string fileName = {});

}  // namespace kelvo
