// The receiving side of a transfer (mergeRecord): each received record is merged by its key
// into its table: added when new, its deletion mark removed, and its fields written, all
// under one record lock with one commit.
//
// Promises:
// - The tables of the types a call asks for are opened (shared, with their indexes) before
//   the call starts, so a merge never waits for an open, and every lock wait inside a merge
//   is bounded (kLockWait): a record that cannot be locked in time is not stored, and the
//   caller does not acknowledge it, so the sender sends it again.
// - A field that arrived as asterisks, or whose value does not fit the receiving column,
//   keeps the stored value; the result names such fields.
// - Audit entries are appended unless an identical entry exists (their date and time do not
//   make a unique key). A weighing type the receiver has keeps its ticket counters (QIN,
//   QOUT); one new here takes the sender's. A received user takes the sender's rights
//   (TRUSTEE) but never a password: an existing user keeps theirs, a new one arrives
//   without, and cannot log in until an administrator gives one.
// - A weighing type, report or user whose code could not be a file name is refused whole.
// Costs: one index seek and one record write with its commit (fdatasync) per record.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "exchange/transfer_record.h"

namespace kelvo::exchange {

struct MergeResult {
  bool stored = false;              // committed; false when the record could not be locked in time
  // The record's code would name a file and cannot be one ("../../EV", "/ETC", ".."): a
  // weighing type, report or user code the editors and import refuse. Nothing of the
  // record is stored; the caller acknowledges it (sending it again would not mend it) and
  // names it in the call's result.
  bool refused = false;
  bool added = false;               // a new record was appended
  bool undeleted = false;           // the matching record was marked deleted
  std::vector<std::string> kept;    // fields that kept the stored value
  bool withoutPassword = false;     // a user record stored that has no password (new here)
};

class RecordMerge {
 public:
  // Lock waits inside a merge, in seconds: well inside the sender's 5-second wait for "OK".
  static constexpr int kLockWait = 2;

  explicit RecordMerge(Runtime& rt);
  // Closes the tables; left by an error, gives up what they hold unsaved instead. Never
  // throws: a failure to close is logged (logUnreported). Call close() to have it raised.
  ~RecordMerge();
  RecordMerge(const RecordMerge&) = delete;
  RecordMerge& operator=(const RecordMerge&) = delete;

  // Opens the table of each type whose position in `selection` holds "1". Shows nothing;
  // false, with the table's file name in `failed`, when one is missing or held by another
  // workstation for longer than the open's wait (10 seconds). Tables opened here before are
  // closed first.
  bool open(std::string_view selection, std::string* failed = nullptr);
  // Closes every table opened here; the first failure to write is raised afterwards.
  void close();

  // Merges one record of a type opened above.
  MergeResult mergeRecord(const TransferRecord& r);

 private:
  Runtime& rt_;
  std::array<int, kRecordTypes + 1> area_{};  // work area of each type, 0 when not open
  int unwinding_;  // exceptions on their way when made
};

}  // namespace kelvo::exchange
