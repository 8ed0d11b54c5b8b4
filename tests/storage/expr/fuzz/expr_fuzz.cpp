// Feeds arbitrary bytes to the expression compiler and evaluates what compiles, against a
// workstation with a few variables and an open table. Any outcome but a value or a
// RuntimeError (a crash, a sanitizer report, a hang, another exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/error.h"
#include "core/runtime.h"
#include "reports/report_functions.h"
#include "storage/expr/expressions.h"
#include "tests/storage/expr/fake_tables.h"
#include "tickets/ticket_functions.h"

namespace {

struct Harness {
  kelvo::ManualClock clock{kelvo::ManualClock::at(2013, 1, 5, 8, 15, 0)};
  kelvo::Runtime rt{kelvo::Platform{&clock, nullptr, nullptr, nullptr}};
  kelvo::test::FakeTables tables;
  Harness() {
    kelvo::installExpressions(rt);
    kelvo::tickets::registerTicketFunctions(rt);
    kelvo::reports::registerReportFunctions(rt);
    auto& w = tables.open("WDATA");
    w.fields.push_back({"TICKET1", kelvo::Value::text("0000000001")});
    w.fields.push_back({"DAYIN", kelvo::Value::date(*kelvo::Date::fromYmd(2013, 1, 5))});
    w.fields.push_back({"TMIN", kelvo::Value::text("08:15:00")});
    w.fields.push_back({"W1", kelvo::Value::number(15000, 7, 0)});
    rt.attachData(&tables);
    rt.vars().setPublic("CUNIT", kelvo::Value::text("KG"));
    rt.vars().setPublic("NET", kelvo::Value::number(12.5, 12, 3));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness h;  // one workstation for the whole run, as a program has
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    h.rt.eval(text);
  } catch (const kelvo::RuntimeError&) {
  }
  return 0;
}
