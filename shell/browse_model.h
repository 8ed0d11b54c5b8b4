// The browse every list window shows (code tables, the weighing window's search and pending
// lists, the audit trail): rows of a table in the order of its controlling index, bound to
// the table's work area by alias. The current record of the area is the highlighted row;
// moving in the list moves the area, and a caller that moves the area (a seek) calls
// refresh() to have the list follow.
//
// Only the rows on screen are read: refresh() steps back from the current record to the top
// row and reads the rows down from there, one record read per row, then returns to the
// current record. Nothing else is cached, so another workstation's change shows at the next
// refresh. The scroll thumb is the current record's place in the index (position(),
// count()); thumbTo(k) goes to the k-th key in logarithmic time.
//
// Toolkit-free: ui/browse_view draws it and forwards keys, clicks and the thumb.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/value.h"

namespace kelvo {

class Runtime;
class WorkArea;

struct BrowseColour {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const BrowseColour&, const BrowseColour&) = default;
};

namespace browse_colours {
inline constexpr BrowseColour kBlack{0, 0, 0};
inline constexpr BrowseColour kWhite{255, 255, 255};
inline constexpr BrowseColour kRed{255, 0, 0};
inline constexpr BrowseColour kSilver{192, 192, 192};
inline constexpr BrowseColour kGreen{0, 255, 0};
}  // namespace browse_colours

struct BrowseColumn {
  std::string header;      // code-page-874 bytes, leading blanks included
  std::string expression;  // evaluated with the row's record current ("CODE", "WEIGHT")
  int width = 0;           // pixels; 0 = as wide as the browse finds fit
  bool rightAligned = false;
  // Instead of an expression: the cell text computed by the caller (same record current).
  std::function<std::string()> text;
};

struct BrowseRow {
  std::uint32_t recno = 0;
  std::vector<std::string> cells;  // code-page-874 bytes
  BrowseColour textColour;
  bool deleted = false;
};

class BrowseModel {
 public:
  BrowseModel(Runtime& rt, std::string alias, std::vector<BrowseColumn> columns);
  ~BrowseModel();
  BrowseModel(const BrowseModel&) = delete;
  BrowseModel& operator=(const BrowseModel&) = delete;

  const std::vector<BrowseColumn>& columns() const { return columns_; }
  const std::string& alias() const { return alias_; }
  // The bound work area; a RuntimeError when its table is not open.
  WorkArea& area();

  // Colours the window names. A row's text colour comes from rowColour (evaluated with the
  // row's record current) or, without one, red for a record marked deleted, black otherwise.
  BrowseColour background = browse_colours::kWhite;
  BrowseColour headerText = browse_colours::kBlack;
  BrowseColour headerBackground = browse_colours::kSilver;
  BrowseColour selectionBackground{0, 0, 128};
  std::function<BrowseColour(const WorkArea&)> rowColour;

  // How many rows the screen shows (the view sets it from its height; at least 1).
  void setRowCount(int n);
  int rowCount() const { return rowCount_; }

  // A key range: only records whose controlling key begins with `prefix`.
  void setKeyRange(std::optional<std::string> prefix);

  // Reads the rows on screen around the current record, keeping the highlighted row on the
  // same screen row where the records allow. The end position (an empty table or range)
  // shows no rows; otherwise a list past its last record goes back to the last one.
  void refresh();
  const std::vector<BrowseRow>& rows() const { return rows_; }
  // Index of the highlighted row in rows(), -1 when there are none.
  int currentRow() const { return rows_.empty() ? -1 : current_; }

  // Moves; each moves the area's current record and refreshes.
  void down();
  void up();
  void pageDown();
  void pageUp();
  void top();
  void bottom();
  void selectRow(int i);  // a click on row i
  // The scroll thumb: the current record's place (1-based; 0 at the end position) and the
  // number of keys in range; thumbTo goes to the k-th.
  std::uint32_t position();
  std::uint32_t count();
  void thumbTo(std::uint32_t k);
  // Shows the current record on screen row `row` (0-based) with the records before it above.
  void placeCurrentAt(int row);

  // Bumped by every refresh, so a view knows it has something new to draw.
  int generation() const { return generation_; }

 private:
  BrowseRow readRow(WorkArea& w);

  Runtime& rt_;
  std::string alias_;
  std::vector<BrowseColumn> columns_;
  std::vector<std::shared_ptr<const CodeBlock>> blocks_;
  std::vector<BrowseRow> rows_;
  int rowCount_ = 10;
  int current_ = 0;  // the screen row of the current record
  int generation_ = 0;
};

}  // namespace kelvo
