/*
 * Binds the table operations and the table functions into the runtime's function registry. Each
 * binding is a lambda that reads its arguments through the optional-argument helpers below, calls
 * the operation in table_access or on the current work area, and wraps the result as a value.
 * Operations whose effects reach beyond the expression go through addTableChanging. Opening and
 * locking go through addTableOpening, with a full form and a reader form. The rest use plain add.
 * All of them act on the runtime's work areas, mostly the current one.
 */
#include "storage/storage_functions.h"

#include "storage/expr/errors.h"
#include "storage/expr/function_args.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"

namespace kelvo {

namespace {

using expr::Args;
using expr::argumentError;

// The table functions' arguments may all be left out (nil takes the default).
std::string text(Runtime& rt, const char* fn, Args a, std::size_t i, std::string dflt = {}) {
  return expr::optTextArg(rt, fn, a, i, std::move(dflt));
}
double number(Runtime& rt, const char* fn, Args a, std::size_t i, double dflt = 0) {
  return expr::optNumArg(rt, fn, a, i, dflt);
}
bool logical(Runtime& rt, const char* fn, Args a, std::size_t i, bool dflt = false) {
  return expr::optLogicalArg(rt, fn, a, i, dflt);
}
// Every operation that succeeds or fails reports it as a logical value.
Value yes(bool b) { return Value::logical(b); }

}  // namespace

void registerStorageFunctions(Runtime& rt) {
  FunctionRegistry& f = rt.functions();
  // Writing, appending, committing and closing change tables or what other workstations
  // may do with them: registered as table-changing, they refuse to run in an expression
  // read from a file. Opening and locking have a read-only form there, so that a ticket
  // script or a report definition can look a name up in a side table (an index key can
  // open nothing). Seeking and moving only read, and stay available everywhere.
  f.addTableOpening(
      "NET_USE",
      [](Runtime& rt, Args a) {
        // Arguments are file, exclusive flag, wait seconds and alias; an omitted wait is 0, which
        // the retry loop takes as no time limit.
        return yes(NET_USE(rt, text(rt, "NET_USE", a, 0), logical(rt, "NET_USE", a, 1),
                           static_cast<int>(number(rt, "NET_USE", a, 2)), text(rt, "NET_USE", a, 3)));
      },
      [](Runtime& rt, Args a) {
        logical(rt, "NET_USE", a, 1);  // checked, then read-only whatever it asks
        // The reader form drops the exclusive flag and passes the same file, wait and alias to
        // useForReading, which opens in a free area instead of the current one when that is taken.
        return yes(useForReading(rt, text(rt, "NET_USE", a, 0), static_cast<int>(number(rt, "NET_USE", a, 2)),
                                 text(rt, "NET_USE", a, 3)));
      });
  f.addTableOpening(
      "FIL_LOCK", [](Runtime& rt, Args a) { return yes(FIL_LOCK(rt, static_cast<int>(number(rt, "FIL_LOCK", a, 0)))); },
      [](Runtime& rt, Args a) {
        // The wait is read only so that it is checked; the reader form neither locks nor waits.
        number(rt, "FIL_LOCK", a, 0);
        return yes(lockForReading(rt));
      });
  f.addTableOpening(
      "REC_LOCK", [](Runtime& rt, Args a) { return yes(REC_LOCK(rt, static_cast<int>(number(rt, "REC_LOCK", a, 0)))); },
      [](Runtime& rt, Args a) {
        number(rt, "REC_LOCK", a, 0);
        return yes(lockForReading(rt));
      });
  // ADD_REC has no reader form, so an expression read from a file can never append.
  f.addTableChanging("ADD_REC", [](Runtime& rt, Args a) { return yes(ADD_REC(rt, static_cast<int>(number(rt, "ADD_REC", a, 0)))); });
  f.addTableOpening(
      "OPEN",
      [](Runtime& rt, Args a) {
        const char* fn = "OPEN";
        // The seven arguments map one to one onto OPEN's parameters: directory, table, key text,
        // exclusive flag, display name, index name, alias.
        return yes(OPEN(rt, text(rt, fn, a, 0), text(rt, fn, a, 1), text(rt, fn, a, 2), logical(rt, fn, a, 3),
                        text(rt, fn, a, 4), text(rt, fn, a, 5), text(rt, fn, a, 6)));
      },
      [](Runtime& rt, Args a) {
        const char* fn = "OPEN";
        text(rt, fn, a, 2);  // the key text: a reader builds no index
        logical(rt, fn, a, 3);
        // Arguments 2 and 3 are skipped here, so the reader receives directory, table, display
        // name, index name and alias.
        return yes(openForReading(rt, text(rt, fn, a, 0), text(rt, fn, a, 1), text(rt, fn, a, 4), text(rt, fn, a, 5),
                                  text(rt, fn, a, 6)));
      });
  f.add("E_SEEK", [](Runtime& rt, Args a) { return yes(E_SEEK(rt, text(rt, "E_SEEK", a, 0))); });
  f.add("XROUND", [](Runtime& rt, Args a) {
    // Decimals are read before the number. A negative count still rounds: XROUND(1234.5, -2)
    // scales by 0.01 to 12.345 and gives 1200. The value is then shown with 0 decimals.
    int d = static_cast<int>(number(rt, "XROUND", a, 1));
    double n = number(rt, "XROUND", a, 0);
    // The result keeps the display width of the number passed in; a missing or non-numeric first
    // argument gives width 10.
    int width = a.empty() || !a[0].isNumber() ? 10 : a[0].asNumber().width;
    return Value::number(XROUND(n, d), width, d < 0 ? 0 : d);
  });
  f.add("ZERO", [](Runtime& rt, Args a) {
    // An omitted width is 0, for which ZERO returns empty text.
    return Value::text(ZERO(number(rt, "ZERO", a, 0), static_cast<int>(number(rt, "ZERO", a, 1))));
  });

  f.add("DBSEEK", [](Runtime& rt, Args a) {
    WorkAreas& w = workAreas(rt);
    // The key is required. An omitted or nil soft flag takes the work areas' softSeek setting,
    // which E_SEEK turns on only around its own seek.
    if (a.empty()) argumentError(rt, "DBSEEK", a);
    bool soft = logical(rt, "DBSEEK", a, 1, w.softSeek());
    // The key goes in as the raw value of any type, and seekValue decides how it matches the
    // index.
    return yes(w.current().seekValue(a[0], soft));
  });
  f.add("DBSKIP", [](Runtime& rt, Args a) {
    // An omitted count skips one record forward. The cast truncates toward zero, so 1.9 skips 1
    // and -0.5 skips 0.
    workAreas(rt).current().skip(static_cast<long>(number(rt, "DBSKIP", a, 0, 1)));
    return Value();
  });
  f.add("DBGOTOP", [](Runtime& rt, Args) {
    workAreas(rt).current().goTop();
    return Value();
  });
  f.add("DBGOBOTTOM", [](Runtime& rt, Args) {
    workAreas(rt).current().goBottom();
    return Value();
  });
  f.add("DBGOTO", [](Runtime& rt, Args a) {
    double n = number(rt, "DBGOTO", a, 0);
    // Negative numbers become record 0 instead of wrapping through the unsigned conversion;
    // fractions truncate, so 3.7 goes to record 3.
    workAreas(rt).current().goTo(n < 0 ? 0 : static_cast<std::uint32_t>(n));
    return Value();
  });
  f.addTableChanging("DBCOMMIT", [](Runtime& rt, Args) {
    workAreas(rt).current().commit();
    return Value();
  });
  f.addTableChanging("DBCOMMITALL", [](Runtime& rt, Args) {
    workAreas(rt).commitAll();
    return Value();
  });
  f.addTableChanging("DBUNLOCK", [](Runtime& rt, Args) {
    workAreas(rt).current().unlockAll();
    return Value();
  });
  f.addTableChanging("DBUNLOCKALL", [](Runtime& rt, Args) {
    workAreas(rt).unlockAll();
    return Value();
  });
  f.add("DBSELECTAREA", [](Runtime& rt, Args a) {
    WorkAreas& w = workAreas(rt);
    // Text selects by alias, and an unknown alias is an argument error. Any other argument, or
    // none, is read as an area number, with 0 when omitted.
    if (!a.empty() && a[0].isText()) {
      if (!w.select(a[0].asText())) argumentError(rt, "DBSELECTAREA", a);
    } else {
      w.select(static_cast<int>(number(rt, "DBSELECTAREA", a, 0)));
    }
    return Value();
  });
  f.addTableChanging("DBCLOSEAREA", [](Runtime& rt, Args) {
    workAreas(rt).current().close();
    return Value();
  });
  f.addTableChanging("DBCLOSEALL", [](Runtime& rt, Args) {
    workAreas(rt).closeAll();
    return Value();
  });
  f.add("SELECT", [](Runtime& rt, Args a) {
    WorkAreas& w = workAreas(rt);
    // With no argument or nil it answers the current area's number; otherwise the area of the
    // alias given as text.
    if (a.empty() || a[0].isNil()) return Value::number(w.currentArea());
    return Value::number(w.areaOf(text(rt, "SELECT", a, 0)));
  });
  f.add("LASTREC", [](Runtime& rt, Args) {
    WorkArea& c = workAreas(rt).current();
    // When no table is open in the current area, this and the two counts below answer 0 without
    // asking the area.
    return Value::number(c.used() ? c.reccount() : 0);
  });
  f.add("ORDKEYNO", [](Runtime& rt, Args) {
    WorkArea& c = workAreas(rt).current();
    return Value::number(c.used() ? c.position() : 0);
  });
  f.add("ORDKEYCOUNT", [](Runtime& rt, Args) {
    WorkArea& c = workAreas(rt).current();
    return Value::number(c.used() ? c.keyCount() : 0);
  });
  f.addTableChanging("DBDELETE", [](Runtime& rt, Args) {
    workAreas(rt).current().setDeleted(true);
    return Value();
  });
  f.addTableChanging("DBRECALL", [](Runtime& rt, Args) {
    workAreas(rt).current().setDeleted(false);
    return Value();
  });
  f.addTableChanging("FIELDPUT", [](Runtime& rt, Args a) {
    WorkArea& c = workAreas(rt).current();
    // Both the field and the value are required. Text names the field; a number is a 1-based
    // position turned 0-based for setField, so FIELDPUT(1, x) writes the first field.
    if (a.size() < 2) argumentError(rt, "FIELDPUT", a);
    if (a[0].isText())
      c.setField(a[0].asText(), a[1]);
    else
      c.setField(static_cast<int>(number(rt, "FIELDPUT", a, 0)) - 1, a[1]);
    // It answers the value as given, not the field's stored form.
    return a[1];
  });
}

}  // namespace kelvo
