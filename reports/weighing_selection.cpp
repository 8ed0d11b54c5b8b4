/*
 * Builds the weighing report's selection defaults, publishes them as expression variables, and
 * tests WData records against them. defaultSelection reads the first and last CODE of each open
 * code table, and publishSelection declares one variable per field. selected reads fields through
 * the work area, while RecordSelector applies the same rules to raw record bytes using offsets
 * resolved once in its constructor. Both tests compare through compareLimit, so a limit shorter
 * than the field constrains only its own length.
 */
#include "reports/weighing_selection.h"

#include <cstring>

#include "core/cp874.h"
#include "storage/work_areas.h"

namespace kelvo::reports {

std::string thaiNines() {
  std::string nine = tis("๙");
  std::string out;
  for (int i = 0; i < 20; ++i) out += nine;
  return out;
}

namespace {

// First and last code of the code table open under `alias`, in code order.
void codeRange(Runtime& rt, const char* alias, std::string& first, std::string& last, std::size_t width) {
  // Both ends are blanks of the given width when the alias is not open or the table is empty.
  first = last = std::string(width, ' ');
  WorkArea* a = workAreas(rt).find(alias);
  if (!a) return;
  a->goTop();
  if (a->eof()) return;
  first = a->field("CODE").asText();
  a->goBottom();
  last = a->field("CODE").asText();
  // The area is returned to its first record after the last code has been read.
  a->goTop();
}

}  // namespace

WeighingSelection defaultSelection(Runtime& rt) {
  WeighingSelection s;
  // Eight blanks: no report code chosen yet.
  s.reportCode = std::string(8, ' ');
  s.dayBeg = s.dayEnd = rt.clock().today();
  s.truEnd = thaiNines();
  codeRange(rt, "CARTYPE", s.typBeg, s.typEnd, 10);
  codeRange(rt, "COMPANY", s.comBeg, s.comEnd, 10);
  codeRange(rt, "PRODUCT", s.proBeg, s.proEnd, 10);
  codeRange(rt, "SUBCON", s.tabBeg, s.tabEnd, 10);
  return s;
}

void publishSelection(VariableScope& scope, const WeighingSelection& s) {
  auto text = [&](const char* name, const std::string& v) { scope.declare(name, Value::text(v)); };
  text("CREPNAM", s.reportCode);
  text("CEJECT", s.eject ? "Y" : "N");
  text("CNUMBEG", s.numBeg);
  text("CNUMEND", s.numEnd);
  text("CTICBEG", s.ticBeg);
  text("CTICEND", s.ticEnd);
  scope.declare("DDAYBEG", Value::date(s.dayBeg));
  scope.declare("DDAYEND", Value::date(s.dayEnd));
  text("CTIMBEG", s.timBeg);
  text("CTIMEND", s.timEnd);
  text("CTYPBEG", s.typBeg);
  text("CTYPEND", s.typEnd);
  text("CCOMBEG", s.comBeg);
  text("CCOMEND", s.comEnd);
  text("CPROBEG", s.proBeg);
  text("CPROEND", s.proEnd);
  text("CTABBEG", s.tabBeg);
  text("CTABEND", s.tabEnd);
  text("CTRUBEG", s.truBeg);
  text("CTRUEND", s.truEnd);
  // OMETER is declared empty and NACTUAL as 0, although the selection holds no field for either.
  scope.declare("OMETER", Value());
  scope.declare("NACTUAL", Value::number(0));
}

// Compares only the common prefix. When that prefix is equal, a value at least as long as the
// limit counts as equal, and a shorter value sorts before. For example, "12345" against limit
// "123" gives 0, and against "1234567" gives -1. An empty limit equals every value.
int compareLimit(std::string_view v, std::string_view limit) {
  const std::size_t n = std::min(v.size(), limit.size());
  // memcmp compares bytes as unsigned char, so code-page-874 Thai bytes sort after ASCII digits
  // and letters.
  if (int c = n ? std::memcmp(v.data(), limit.data(), n) : 0; c != 0) return c < 0 ? -1 : 1;
  return v.size() >= limit.size() ? 0 : -1;
}

bool selected(const WeighingSelection& s, WorkArea& w) {
  Value v;
  auto text = [&](const char* name) {
    w.readField(name, v);
    return v.isText() ? v.asText() : std::string();
  };
  auto within = [&](const char* name, const std::string& beg, const std::string& end) {
    std::string t = text(name);
    return compareLimit(t, beg) >= 0 && compareLimit(t, end) <= 0;
  };
  // A non-text field reads as an empty text, so a STAT that is not the text "2" rejects the
  // record.
  if (text("STAT") != "2") return false;
  if (!within("TICKET1", s.numBeg, s.numEnd)) return false;
  w.readField("DAYOUT", v);
  // The moment is DAYOUT as yyyymmdd (eight blanks when not a date) followed by TMOUT. Because the
  // date comes first, the time limits only bite on the boundary days. With timEnd "24:00:00", a
  // TMOUT of "23:59:59" on dayEnd still passes.
  std::string moment = v.isDate() ? v.asDate().dtos() : std::string(8, ' ');
  moment += text("TMOUT");
  if (compareLimit(moment, s.dayBeg.dtos() + s.timBeg) < 0 || compareLimit(moment, s.dayEnd.dtos() + s.timEnd) > 0)
    return false;
  return within("TICKET2", s.ticBeg, s.ticEnd) && within("CARTYPE", s.typBeg, s.typEnd) &&
         within("COMPANY", s.comBeg, s.comEnd) && within("PRODUCT", s.proBeg, s.proEnd) &&
         within("SUBCON", s.tabBeg, s.tabEnd) && within("TRUCK", s.truBeg, s.truEnd);
}

// Keeps a reference to s, which must outlive the selector. The two moment limits are concatenated
// once here rather than on every record.
RecordSelector::RecordSelector(const WeighingSelection& s, WorkArea& w)
    : s_(s),
      stat_(at(w, "STAT")),
      ticket1_(at(w, "TICKET1")),
      ticket2_(at(w, "TICKET2")),
      dayout_(at(w, "DAYOUT")),
      tmout_(at(w, "TMOUT")),
      cartype_(at(w, "CARTYPE")),
      company_(at(w, "COMPANY")),
      product_(at(w, "PRODUCT")),
      subcon_(at(w, "SUBCON")),
      truck_(at(w, "TRUCK")),
      momentBeg_(s.dayBeg.dtos() + s.timBeg),
      momentEnd_(s.dayEnd.dtos() + s.timEnd) {}

RecordSelector::FieldAt RecordSelector::at(WorkArea& w, const char* name) const {
  int i = w.fieldIndex(name);
  // A field the table lacks gets offset 0 and width 0 and reads as an empty text. A missing STAT
  // therefore rejects every record.
  if (i < 0) return {};
  const DbfField& f = w.table().fields()[static_cast<std::size_t>(i)];
  return {f.offset, f.width};  // from the record start: the deletion flag is byte 0
}

bool RecordSelector::within(const char* rec, FieldAt f, const std::string& beg, const std::string& end) const {
  std::string_view t = field(rec, f);
  return compareLimit(t, beg) >= 0 && compareLimit(t, end) <= 0;
}

bool RecordSelector::operator()(const char* rec) const {
  // Byte 0 is the deletion flag; a record marked '*' never passes.
  if (rec[0] == '*') return false;
  if (field(rec, stat_) != "2") return false;
  if (!within(rec, ticket1_, s_.numBeg, s_.numEnd)) return false;
  char moment[32];
  const std::size_t dw = static_cast<std::size_t>(dayout_.width), tw = static_cast<std::size_t>(tmout_.width);
  // DAYOUT and TMOUT together must fit the 32-byte buffer, otherwise the record is rejected before
  // any copy.
  if (dw + tw > sizeof moment) return false;
  // A DBF date is stored as its eight yyyymmdd characters, so the raw bytes form the same moment
  // text that selected builds through dtos.
  std::memcpy(moment, rec + dayout_.offset, dw);
  std::memcpy(moment + dw, rec + tmout_.offset, tw);
  std::string_view m(moment, dw + tw);
  if (compareLimit(m, momentBeg_) < 0 || compareLimit(m, momentEnd_) > 0) return false;
  return within(rec, ticket2_, s_.ticBeg, s_.ticEnd) && within(rec, cartype_, s_.typBeg, s_.typEnd) &&
         within(rec, company_, s_.comBeg, s_.comEnd) && within(rec, product_, s_.proBeg, s_.proEnd) &&
         within(rec, subcon_, s_.tabBeg, s_.tabEnd) && within(rec, truck_, s_.truBeg, s_.truEnd);
}

}  // namespace kelvo::reports
