// One save across several tables: the journals of each table tied together by a super-
// journal, so that a crash or power loss at any moment leaves either every table as the save
// made it or every table as it was before (docs/formats.md, "Saves of several tables").
//
// The commit of a group, once every table's writes are held in its journal:
//   1. the super-journal (beside the first table's journal, its name carrying a random
//      save number) is written, listing every journal of the save; its writer holds a lock
//      on it for as long as the save runs;
//   2. each journal receives its before-images and a record naming the super-journal (by a
//      path from the journal's folder) and the save number; the super-journal, its folder
//      and every journal are synced, all at the same time (before that nothing of the
//      tables is written, so a journal naming a super-journal that never reached the disk
//      has nothing to undo);
//   3. the held writes go to the files, which are then synced all at the same time;
//   4. the super-journal is removed and its folder synced: this is the moment the save is
//      committed, for every table at once;
//   5. the journals are emptied.
// Whoever finds one of these journals hot (its writer died) rolls it back only while the
// super-journal still exists; when it is gone the save committed and the journal is just
// emptied. The last one to roll back removes the super-journal.
//
// WorkAreas::SaveTogether is what the rest of the program uses: while one is open, every
// save of every work area of the workstation joins it, and the tables keep their index
// write locks (or their exclusive open) until it commits or is abandoned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"

namespace kelvo {

class Journal;

// A journal's record of the super-journal it belongs to.
struct SuperRef {
  std::string path;  // from the journal's folder, '/' between the parts
  std::uint64_t id = 0;
};

// Why `path` may not name a super-journal (absolute, or not ending in a super-journal's
// name); nullopt when it may.
std::optional<std::string> superPathProblem(const std::string& path);

enum class SuperState {
  Present,      // the save has not committed
  Gone,         // it has: its removal was the commit
  Unreachable,  // its folder is not there from this workstation: undecidable
};
SuperState superState(Env& env, const std::filesystem::path& superPath, std::uint64_t id);

// Removes the super-journal at `superPath` when its writer is gone (its lock is free) and no
// journal it lists still names it. Best effort: a failure leaves it for the next one.
void removeSuperIfUnneeded(Env& env, const std::filesystem::path& superPath, std::uint64_t id);

// The commit of several journals as one. Journals are added in the order their tables were
// first written; the first one's folder holds the super-journal.
class JournalGroup {
 public:
  explicit JournalGroup(Env& env) : env_(env) {}
  void add(Journal& journal) { journals_.push_back(&journal); }
  // Steps 1 to 5 for every journal that holds writes (a plain commit when only one does).
  // Throws std::system_error; every table is then as before the save, the journals' held
  // writes are kept.
  void commit();

 private:
  Env& env_;
  std::vector<Journal*> journals_;
};

}  // namespace kelvo
