#include "weighing/consec.h"

#include <cmath>
#include <optional>

#include "core/text.h"
#include "core/value.h"
#include "core/runtime.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

namespace kelvo::weighing {

namespace {

constexpr int kConsecWait = 10;   // seconds, as every open of a shared table
constexpr std::size_t kCodeWidth = 10;

// The counter's text read as a number: leading blanks skipped, 0 for blanks or text that
// does not start with a digit.
double counterValue(const Value& code) {
  if (!code.isText()) return 0;
  std::string_view t = trimBlanks(code.asText());
  if (t.empty() || t.front() < '0' || t.front() > '9') return 0;
  return leadingNumber(t);
}

std::string counterText(double v) {
  std::string s(trimBlanks(formatNumber(v, 30, 0)));
  return s.size() > kCodeWidth ? s.substr(0, kCodeWidth) : s;
}

}  // namespace

std::string ticketNumber(double counter) {
  std::string digits(trimBlanks(formatNumber(std::fabs(counter), 30, 0)));
  if (digits.find('*') != std::string::npos) digits = "0";
  if (digits.size() < kCodeWidth) digits.insert(0, kCodeWidth - digits.size(), '0');
  return digits.substr(digits.size() - kCodeWidth);
}

namespace {

// The draw itself; the areas it opens are handed to `consecClosing` and `cartypeClosing`,
// which close them when the caller is done (also when this throws).
TicketDraw issueTickets(Runtime& rt, bool advance, bool in, bool out, std::string_view cartype,
                        ClosingAreas& consecClosing, ClosingAreas& cartypeClosing) {
  WorkAreas& w = workAreas(rt);
  TicketDraw result;
  bool want[3] = {false, in, out};

  w.select(0);
  std::string dir = rt.vars().text("CDRV1");
  if (!NET_USE(rt, dir + "consec", true, kConsecWait, "CONSEC")) {
    w.current().close();
    return result;  // Busy
  }
  consecClosing.watch(w.currentArea());
  WorkArea& consec = w.current();

  double global[3] = {0, 0, 0};
  bool perType = false;
  for (int d = 1; d <= 2; ++d) {
    if (!want[d]) continue;
    consec.goTo(static_cast<std::uint32_t>(d));
    global[d] = counterValue(consec.field("CODE"));
    if (!(global[d] > 0)) perType = true;
  }

  // Per-type counters: the weighing type's record lock orders the draws. consec stays open
  // meanwhile only when the other direction of the same save is global, so that the two
  // numbers of a single weighing are issued together or not at all.
  std::optional<double> typeCounter[3];
  WorkArea* cartypeArea = nullptr;
  if (perType) {
    bool anyGlobal = false;
    for (int d = 1; d <= 2; ++d)
      if (want[d] && global[d] > 0) anyGlobal = true;
    if (!anyGlobal || !advance) {
      consecClosing.forget();
      consec.close();
    }
    cartypeArea = w.find("CARTYPE");
    if (!cartypeArea) {
      const TableDef& def = *findTable("Cartype");
      if (!OPEN(rt, dir, def.file, def.indexes.front().key, false, def.file, def.indexes.front().file, def.alias))
        return result;  // the message has been shown by OPEN
      cartypeArea = &w.current();
      cartypeClosing.watch(cartypeArea->number());
    }
    w.select(cartypeArea->number());
    std::string code(rtrimBlanks(cartype));
    bool found = !trimBlanks(code).empty() &&
                 cartypeArea->seek(padRight(code, static_cast<std::size_t>(cartypeArea->indexes().empty()
                                                                           ? kCodeWidth
                                                                           : cartypeArea->indexes()[0].keySize)),
                                   false);
    if (!found) {
      result.status = TicketStatus::NoType;
      for (int d = 1; d <= 2; ++d)
        if (want[d] && global[d] > 0) (d == 1 ? result.in : result.out) = ticketNumber(global[d]);
      return result;
    }
    if (advance) REC_LOCK(rt, 0);  // waits as long as needed; the record is read again under it
    for (int d = 1; d <= 2; ++d)
      if (want[d] && !(global[d] > 0)) {
        Value v = cartypeArea->field(d == 1 ? "QIN" : "QOUT");
        typeCounter[d] = v.isNumber() ? v.num() : 0.0;
      }
  }

  for (int d = 1; d <= 2; ++d) {
    if (!want[d]) continue;
    double value = global[d] > 0 ? global[d] : *typeCounter[d];
    (d == 1 ? result.in : result.out) = ticketNumber(value);
  }

  if (advance) {
    if (perType) {
      for (int d = 1; d <= 2; ++d)
        if (typeCounter[d]) cartypeArea->setField(d == 1 ? "QIN" : "QOUT", Value::number(*typeCounter[d] + 1, 10, 0));
      cartypeArea->commit();
      cartypeArea->unlockAll();
    }
    if (consecClosing.watching()) {
      for (int d = 1; d <= 2; ++d)
        if (want[d] && global[d] > 0) {
          consec.goTo(static_cast<std::uint32_t>(d));
          consec.setField("CODE", Value::text(counterText(global[d] + 1)));
        }
      consec.commit();
    }
  }
  if (cartypeArea) cartypeArea->goTo(cartypeArea->recno());  // the next read sees the file
  result.status = TicketStatus::Issued;
  return result;
}

}  // namespace

TicketDraw drawTickets(Runtime& rt, bool advance, bool in, bool out, std::string_view cartype) {
  CallFrame frame(rt, "CONSEC");
  // consec is opened first and closed last, the area current before the call selected again.
  ClosingAreas consecArea(rt, ClosingAreas::Scope::Watched);
  ClosingAreas cartypeArea(rt, ClosingAreas::Scope::Watched);
  TicketDraw result = issueTickets(rt, advance, in, out, cartype, consecArea, cartypeArea);
  cartypeArea.close();
  consecArea.close();
  return result;
}

bool showOrDrawTicket(Runtime& rt, std::string_view mode, int direction) {
  if (direction != 1 && direction != 2) return true;
  bool advance = !mode.empty() && (mode.front() == 'A' || mode.front() == 'a');
  TicketDraw t = drawTickets(rt, advance, direction == 1, direction == 2, rt.vars().text("CSAY02"));
  if (t.status == TicketStatus::Busy) return false;
  rt.vars().set(direction == 1 ? "CSAY19" : "CSAY23", Value::text(direction == 1 ? t.in : t.out));
  return true;
}

}  // namespace kelvo::weighing
