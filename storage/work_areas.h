// The work areas of one workstation (areas 1 to 255), the current area, the global
// soft-seek switch, and the DataContext through which expressions read fields. Made as
// rt.component<WorkAreas>(); it attaches itself as the Runtime's open tables and detaches
// (closing every table, which drops every lock) when the Runtime ends.
// Areas are made on first use; an unused area costs one pointer.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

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
  // Closes every table and selects area 1.
  void closeAll();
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

}  // namespace kelvo
