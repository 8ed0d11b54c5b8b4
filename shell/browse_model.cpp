/*
 * Shows rowCount_ rows around the work area's current record. Each move changes the area's record
 * and current_, the screen row the record should sit on, and then calls refresh. refresh rereads
 * those rows and puts the area back on the record.
 */
#include "shell/browse_model.h"

#include <algorithm>

#include "core/runtime.h"
#include "storage/expr/picture.h"
#include "storage/work_areas.h"

namespace kelvo {

BrowseModel::BrowseModel(Runtime& rt, std::string alias, std::vector<BrowseColumn> columns)
    : rt_(rt), alias_(std::move(alias)), columns_(std::move(columns)) {
  // blocks_ runs parallel to columns_. A column with a text callback or an empty expression gets a
  // null entry, and readRow then fills its cell from the callback or leaves it empty.
  for (const BrowseColumn& c : columns_)
    blocks_.push_back(c.text || c.expression.empty() ? nullptr : rt_.compiler().compile(c.expression));
}

BrowseModel::~BrowseModel() = default;

WorkArea& BrowseModel::area() {
  WorkArea* w = workAreas(rt_).find(alias_);
  if (!w) {
    ErrorDescription d;
    d.genCode = gencode::kNoTable;
    d.subsystem = "BROWSE";
    d.description = "Alias does not exist: " + alias_;
    rt_.fail(d);
  }
  return *w;
}

void BrowseModel::setRowCount(int n) { rowCount_ = std::max(1, n); }

void BrowseModel::setKeyRange(std::optional<std::string> prefix) { area().setScope(std::move(prefix)); }

BrowseRow BrowseModel::readRow(WorkArea& w) {
  BrowseRow row;
  row.recno = w.recno();
  row.deleted = w.deleted();
  // The expressions name fields without an alias, so w's area is selected while they are
  // evaluated.
  WorkAreas::Select here(workAreas(rt_), w.number());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].text)
      row.cells.push_back(columns_[i].text());
    else if (blocks_[i])
      row.cells.push_back(transform(blocks_[i]->eval(rt_, {}), ""));
    else
      row.cells.emplace_back();
  }
  row.textColour = rowColour ? rowColour(w) : (row.deleted ? browse_colours::kRed : browse_colours::kBlack);
  return row;
}

void BrowseModel::refresh() {
  ++generation_;
  rows_.clear();
  WorkArea& w = area();
  // Past the last record the list falls back to the last one. A second eof after goBottom means
  // the table or range is empty.
  if (w.eof()) w.goBottom();
  if (w.eof()) {
    current_ = 0;
    return;
  }
  const std::uint32_t here = w.recno();
  current_ = std::clamp(current_, 0, rowCount_ - 1);
  // Trace with 20 records, the current record 18 and current_ 2. The loop steps back to 16 and the
  // read takes 16..20 (5 rows). The fill then prepends 15 down to 11. current_ becomes 7, where
  // record 18 now stands.
  int above = 0;
  while (above < current_) {
    w.skip(-1);
    if (w.bof()) break;
    ++above;
  }
  if (above < current_) w.goTop();  // skip(-1) stopped on the first record
  while (static_cast<int>(rows_.size()) < rowCount_ && !w.eof()) {
    rows_.push_back(readRow(w));
    w.skip(1);
  }
  // Near the end of the table the screen fills from above.
  if (static_cast<int>(rows_.size()) < rowCount_ && rows_.front().recno) {
    w.goTo(rows_.front().recno);
    std::vector<BrowseRow> more;
    while (static_cast<int>(rows_.size() + more.size()) < rowCount_) {
      w.skip(-1);
      if (w.bof()) break;
      more.push_back(readRow(w));
    }
    above += static_cast<int>(more.size());
    rows_.insert(rows_.begin(), std::make_move_iterator(more.rbegin()), std::make_move_iterator(more.rend()));
  }
  current_ = above;
  w.goTo(here);
}

void BrowseModel::down() {
  WorkArea& w = area();
  if (w.eof()) return refresh();
  w.skip(1);
  // At the last record the highlight stays put. Otherwise it moves down one screen row, capped at
  // the bottom row so the list scrolls.
  if (w.eof())
    w.goBottom();
  else
    current_ = std::min(current_ + 1, rowCount_ - 1);
  refresh();
}

void BrowseModel::up() {
  WorkArea& w = area();
  if (w.eof()) return refresh();
  w.skip(-1);
  // At the first record skip(-1) reports bof and the highlight keeps its row.
  if (!w.bof()) current_ = std::max(current_ - 1, 0);
  refresh();
}

void BrowseModel::pageDown() {
  WorkArea& w = area();
  if (w.eof()) return refresh();
  // Moving one screen less a row, with current_ unchanged, makes the old bottom row the new top
  // row.
  w.skip(rowCount_ - 1);
  if (w.eof()) {
    w.goBottom();
    current_ = rowCount_ - 1;
  }
  refresh();
}

void BrowseModel::pageUp() {
  WorkArea& w = area();
  if (w.eof()) return refresh();
  w.skip(-(rowCount_ - 1));
  if (w.bof()) current_ = 0;
  refresh();
}

void BrowseModel::top() {
  area().goTop();
  current_ = 0;
  refresh();
}

void BrowseModel::bottom() {
  area().goBottom();
  current_ = rowCount_ - 1;
  refresh();
}

void BrowseModel::selectRow(int i) {
  if (i < 0 || i >= static_cast<int>(rows_.size())) return;
  area().goTo(rows_[static_cast<std::size_t>(i)].recno);
  current_ = i;
  refresh();
}

std::uint32_t BrowseModel::position() { return area().position(); }
std::uint32_t BrowseModel::count() { return area().keyCount(); }

void BrowseModel::thumbTo(std::uint32_t k) {
  WorkArea& w = area();
  std::uint32_t n = w.keyCount();
  if (n == 0) return refresh();
  k = std::clamp<std::uint32_t>(k, 1, n);
  w.goPosition(k);
  // The thumb's place on the bar says where the row stands on the screen too.
  current_ = n <= 1 ? 0 : static_cast<int>(static_cast<std::uint64_t>(k - 1) * static_cast<std::uint64_t>(rowCount_ - 1) / (n - 1));
  refresh();
}

void BrowseModel::placeCurrentAt(int row) {
  current_ = std::clamp(row, 0, rowCount_ - 1);
  refresh();
}

}  // namespace kelvo
