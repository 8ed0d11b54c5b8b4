// The work areas of one workstation (areas 1 to 255), the current area, the global
// soft-seek switch, and the DataContext through which expressions read fields. Made as
// rt.component<WorkAreas>(); it attaches itself as the Runtime's open tables and detaches
// (closing every table, which drops every lock) when the Runtime ends.
// Areas are made on first use; an unused area costs one pointer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_context.h"
#include "core/runtime.h"
#include "storage/work_area.h"

namespace kelvo {

class SaveTogether;

class WorkAreas final : public DataContext {
 public:
  static constexpr int kMaxAreas = 255;

  explicit WorkAreas(Runtime& rt);
  ~WorkAreas() override;
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  WorkArea& current() { return area(current_); }
  // Area n (1..255); a number outside that range is a RuntimeError.
  WorkArea& area(int n);
  // Selects area n; 0 selects the lowest free one.
  void select(int n);
  // Selects the area of `alias`; false (nothing changes) when no table is open under it.
  bool select(std::string_view alias);
  // The area holding `alias`, nullptr when none.
  WorkArea* find(std::string_view alias);
  int lowestFree();
  // Closes every table and selects area 1. Every area is closed; the first failure to
  // write what was pending is raised afterwards.
  void closeAll();
  // Closes every table without writing what is not yet saved, and selects area 1 (see
  // WorkArea::abandon): for an operation on its way out with an error. Never throws.
  void abandonAll() noexcept;
  // Releases every lock of this workstation in every area.
  void unlockAll();
  // Writes every changed record of every area to disk.
  void commitAll();

  // The save of several tables in progress (storage/work_area_save.h), null when none.
  SaveTogether* together() const { return together_; }
  void setTogether(SaveTogether* t) { together_ = t; }

  bool softSeek() const { return softSeek_; }
  void setSoftSeek(bool on) { softSeek_ = on; }

  // Makes another area current for a scope (key evaluation, relations, alias->field).
  class Select {
   public:
    Select(WorkAreas& w, int n) : w_(w), saved_(w.current_) { w_.current_ = n; }
    ~Select() { w_.current_ = saved_; }
    Select(const Select&) = delete;
    Select& operator=(const Select&) = delete;

   private:
    WorkAreas& w_;
    int saved_;
  };

  // DataContext
  bool currentField(std::string_view name, Value& out) override;
  bool aliasField(std::string_view alias, std::string_view name, Value& out) override;
  int areaOf(std::string_view alias) override;
  int currentArea() override { return current_; }
  void selectArea(int n) noexcept override {
    if (n >= 1 && n <= kMaxAreas) current_ = n;
  }
  std::string currentAlias() override;
  bool deleted() override;
  bool eof() override;
  bool bof() override;
  bool found() override;
  long recno() override;
  long reccount() override;
  std::vector<WorkAreaReport> reportAreas() override;

 private:
  Runtime& rt_;
  std::array<std::unique_ptr<WorkArea>, kMaxAreas + 1> areas_;
  int current_ = 1;
  bool softSeek_ = false;
  SaveTogether* together_ = nullptr;
};

// The work areas of `rt`, made on first use.
inline WorkAreas& workAreas(Runtime& rt) { return rt.component<WorkAreas>(); }

// Errors that cannot be handed to the handler because the operation is already on its way
// out (a table closed by a destructor): written to standard error and the latest few kept,
// for whoever looks (tests, support). The error on its way, if any, is the one reported.
// rt.component<UnreportedErrors>().
struct UnreportedErrors {
  explicit UnreportedErrors(Runtime&) {}
  std::vector<std::string> lines;
};
void logUnreported(Runtime& rt, const ErrorDescription& d);

// How much one save of a table may hold in memory before its journal spills it to the files
// (storage/journal.h), for the tables this workstation opens from now on:
// rt.component<JournalSettings>(). Tests make it small to walk a spilling save write by write.
struct JournalSettings {
  explicit JournalSettings(Runtime&) {}
  std::int64_t spillBytes = 0;  // 0: Journal::kSpillBytes
};
// For a destructor that closes what its operation opened: runs `close`, and a failure it
// raises is logged (logUnreported) instead of leaving the destructor. Never throws.
void closeLogging(Runtime& rt, const std::function<void()>& close) noexcept;

// Closes the work areas an operation opened when it ends, however it ends, and never throws
// from its destructor (a throw there, while an error unwinds the stack, ends the program).
// - Left by an exception: what the areas hold unsaved is given up (WorkArea::abandon), so a
//   save that failed is not half committed by the close, and the error on its way is the
//   one reported.
// - The normal way out: call close() where a failure to write must be reported; it raises
//   like any other write. A failure left to the destructor is logged on the Runtime
//   (logUnreported) instead.
// Either every area (closeAll) or the one named by watch(), after which the area current at
// construction is selected again.
class ClosingAreas {
 public:
  enum class Scope { All, Watched };
  ClosingAreas(Runtime& rt, Scope scope);
  ~ClosingAreas();
  ClosingAreas(const ClosingAreas&) = delete;
  ClosingAreas& operator=(const ClosingAreas&) = delete;

  void watch(int area) { area_ = area; }
  void forget() { area_ = 0; }
  bool watching() const { return area_ != 0; }
  void close();

 private:
  Runtime& rt_;
  Scope scope_;
  int saved_;
  int area_ = 0;
  int unwinding_;
  bool done_ = false;
};

}  // namespace kelvo
