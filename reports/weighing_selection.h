// The selection of the weighing data report: the dialog's variables with their defaults,
// and the rules a WData record must meet to be reported. Text limits compare as the
// expression language's "=" does: a shorter limit compares only its own length.
#pragma once

#include <string>
#include <string_view>

#include "core/date.h"
#include "core/runtime.h"
#include "core/variables.h"

namespace kelvo {
class WorkArea;
}

namespace kelvo::reports {

struct WeighingSelection {
  std::string reportCode;  // CREPNAM, 8 characters
  bool eject = false;      // CEJECT "Y"
  std::string numBeg = "0000000000", numEnd = "9999999999";  // TICKET1
  std::string ticBeg = "0000000000", ticEnd = "9999999999";  // TICKET2
  Date dayBeg, dayEnd;                                        // DAYOUT
  std::string timBeg = "00:00:00", timEnd = "24:00:00";
  std::string typBeg, typEnd, comBeg, comEnd, proBeg, proEnd, tabBeg, tabEnd;
  std::string truBeg = std::string(20, ' '), truEnd;  // truEnd: twenty Thai nines
};

// Twenty Thai digit nines: sorts after every registration and equals no real key.
std::string thaiNines();

// The defaults of the dialog: today for both dates, the code ranges from the first to the
// last code of each code table (open under their aliases; blanks for an empty table).
WeighingSelection defaultSelection(Runtime& rt);

// Publishes CREPNAM, CEJECT, CNUMBEG ... CTRUEND in `scope`, for the definitions'
// expressions.
void publishSelection(VariableScope& scope, const WeighingSelection& s);

// -1, 0, 1 as `value` sorts before, equal to (by the "=" rule) or after `limit`.
int compareLimit(std::string_view value, std::string_view limit);

// The rules after the deletion mark and the definition's own condition: STAT "2", the
// ticket ranges, the weigh-out moment, the code ranges.
bool selected(const WeighingSelection& s, WorkArea& wdata);

// A selection read straight from a record's bytes, for the scans that read the table in
// blocks: field offsets looked up once.
class RecordSelector {
 public:
  RecordSelector(const WeighingSelection& s, WorkArea& wdata);
  bool operator()(const char* record) const;

 private:
  struct FieldAt {
    int offset = 0, width = 0;
  };
  FieldAt at(WorkArea& w, const char* name) const;
  std::string_view field(const char* rec, FieldAt f) const { return {rec + f.offset, static_cast<std::size_t>(f.width)}; }
  bool within(const char* rec, FieldAt f, const std::string& beg, const std::string& end) const;

  const WeighingSelection& s_;
  FieldAt stat_, ticket1_, ticket2_, dayout_, tmout_, cartype_, company_, product_, subcon_, truck_;
  std::string momentBeg_, momentEnd_;
};

}  // namespace kelvo::reports
