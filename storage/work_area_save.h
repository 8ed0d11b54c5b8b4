// One save across every table a piece of work touches (a weighing with its ticket counter
// and its audit entries): while a SaveTogether is open, every save of every work area of
// the workstation (a record and its keys, an append's blank record and header count, a
// commit in exclusive use) is held in its table's journal instead of being made, and each
// table keeps its index write lock (its exclusive open, for a table used exclusively) until
// commit() makes all of them durable as one (storage/journal_group.h). A table closed
// meanwhile stays open, out of sight, until then. Without commit() (an error, a refusal)
// nothing of it reaches the files.
//
// Hold one only around short, non-interactive work: other workstations wait for the
// tables' index locks (readers too) while it is open. Tables are joined in the order they
// are first written; every caller writes them in the same order (ticket counter, weighings,
// audit trail), so two workstations never wait for each other. A second SaveTogether opened
// while one is open joins the first.
#pragma once

#include <memory>
#include <vector>

#include "core/runtime.h"
#include "storage/dbf_file.h"
#include "storage/work_area.h"

namespace kelvo {

class Journal;
class WorkAreas;

class SaveTogether {
 public:
  explicit SaveTogether(Runtime& rt);
  ~SaveTogether();
  SaveTogether(const SaveTogether&) = delete;
  SaveTogether& operator=(const SaveTogether&) = delete;

  // Makes every save held since construction durable as one. A failure is raised as the
  // write error of the first table (RuntimeError); every table is then as before.
  void commit();

 private:
  friend class WorkArea;
  struct Member {
    WorkArea* area;  // null once the area was closed (its table parked below)
    Journal* journal;
    File* lock;  // holds the index write lock; null in exclusive use
  };
  struct Parked {
    std::unique_ptr<Journal> journal;
    std::unique_ptr<DbfFile> table;
    std::vector<AttachedIndex> indexes;
  };
  // Called by a work area before it writes anything in the save.
  void join(WorkArea& a);
  bool member(const WorkArea& a) const;
  // Called by a work area being closed: its table stays open here until the end.
  void park(WorkArea& a);
  void broken() { broken_ = true; }
  void end(bool committed);

  Runtime& rt_;
  WorkAreas& areas_;
  bool outermost_;
  bool broken_ = false;
  bool ended_ = false;
  std::vector<Member> members_;
  std::vector<Parked> parked_;
};

}  // namespace kelvo
