// The expression language per record: an index key ("dtos(wdata->dayin)+wdata->tmin+
// wdata->ticket1") and a report column with TRANSFORM, evaluated against the current record
// of a real DBF table opened through the table engine, as the index builder and the report
// engine do (the benchmarks named ...OnDbf). The same expressions over an in-memory stand-in
// of the table (the others) show the language's own share. Each benchmark reports the heap
// allocations per evaluation, counted by replacing operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/runtime.h"
#include "storage/dbf_file.h"
#include "storage/expr/compiler.h"
#include "storage/expr/expressions.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tests/storage/expr/fake_tables.h"
#include "tests/support/temp_dir.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The counting operator new hands out malloc's memory, so free is its match; GCC does not
// see through the replacement and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace kelvo;

struct Workstation {
  Runtime rt{Platform{}};
  test::FakeTables tables;
  Workstation() {
    installExpressions(rt);
    auto& w = tables.open("WDATA");
    w.fields.push_back({"TICKET1", Value::text("0000012345")});
    w.fields.push_back({"DAYIN", Value::date(*Date::fromYmd(2013, 1, 5))});
    w.fields.push_back({"TMIN", Value::text("08:15:00")});
    w.fields.push_back({"W1", Value::number(15230, 7, 0)});
    w.fields.push_back({"PRICE", Value::number(12.75, 9, 2)});
    rt.attachData(&tables);
  }
  ~Workstation() { rt.attachData(nullptr); }
};

// The same record in a real table: WDATA.DBF in a throw-away directory, opened shared under
// the alias WDATA and positioned on its one record.
struct DbfWorkstation {
  test::TempDir dir;
  Runtime rt{Platform{}};
  DbfWorkstation() {
    installExpressions(rt);
    DbfFile::create(dir / "WDATA.DBF",
                    {{"TICKET1", 'C', 10}, {"DAYIN", 'D', 8}, {"TMIN", 'C', 8}, {"W1", 'N', 7, 0}, {"PRICE", 'N', 9, 2}},
                    *Date::fromYmd(2013, 1, 5));
    if (!NET_USE(rt, dir.prefix() + "WDATA", false, 5, "WDATA") || !ADD_REC(rt, 0)) std::abort();
    WorkArea& w = workAreas(rt).current();
    w.setField("TICKET1", Value::text("0000012345"));
    w.setField("DAYIN", Value::date(*Date::fromYmd(2013, 1, 5)));
    w.setField("TMIN", Value::text("08:15:00"));
    w.setField("W1", Value::number(15230, 7, 0));
    w.setField("PRICE", Value::number(12.75, 9, 2));
    w.commit();
    w.unlockAll();
    w.goTo(1);
  }
};

template <class Station>
void run(benchmark::State& state, const char* text, bool reuseResult) {
  Station ws;
  auto block = ws.rt.template component<expr::Compiler>().compileBlock(text);
  Value out;
  block->evalInto(ws.rt, {}, out);  // warm the evaluation frame
  long before = gAllocations.load();
  for (auto _ : state) {
    if (reuseResult) {
      block->evalInto(ws.rt, {}, out);
      benchmark::DoNotOptimize(out);
    } else {
      Value v = block->eval(ws.rt, {});
      benchmark::DoNotOptimize(v);
    }
  }
  state.counters["allocs/eval"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}

constexpr const char* kKey = "dtos(wdata->dayin)+wdata->tmin+wdata->ticket1";
constexpr const char* kColumn = "TRANSFORM(wdata->w1 * wdata->price / 1000, '999,999,999.99')";
constexpr const char* kCondition = "wdata->w1 > 10000 .AND. SUBSTR(wdata->ticket1, 1, 3) = '000'";

void IndexKeyOnDbf(benchmark::State& s) { run<DbfWorkstation>(s, kKey, false); }
void IndexKeyReusingResultOnDbf(benchmark::State& s) { run<DbfWorkstation>(s, kKey, true); }
void ReportColumnOnDbf(benchmark::State& s) { run<DbfWorkstation>(s, kColumn, false); }
void ConditionOnDbf(benchmark::State& s) { run<DbfWorkstation>(s, kCondition, false); }
void IndexKey(benchmark::State& s) { run<Workstation>(s, kKey, false); }
void IndexKeyReusingResult(benchmark::State& s) { run<Workstation>(s, kKey, true); }
void ReportColumn(benchmark::State& s) { run<Workstation>(s, kColumn, false); }
void Condition(benchmark::State& s) { run<Workstation>(s, kCondition, false); }

// Through rt.eval(text): the cache look-up by text on every call.
void IndexKeyByText(benchmark::State& state) {
  Workstation ws;
  const std::string text = "dtos(wdata->dayin)+wdata->tmin+wdata->ticket1";
  ws.rt.eval(text);
  long before = gAllocations.load();
  for (auto _ : state) {
    Value v = ws.rt.eval(text);
    benchmark::DoNotOptimize(v);
  }
  state.counters["allocs/eval"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}

void Compile(benchmark::State& state) {
  Workstation ws;
  long i = 0;
  for (auto _ : state) {
    // A new text each time: the cost of compiling, not of the cache.
    std::string text = "dtos(wdata->dayin)+wdata->tmin+wdata->ticket1+'" + std::to_string(i++) + "'";
    benchmark::DoNotOptimize(ws.rt.compiler().compile(text));
  }
}

BENCHMARK(IndexKeyOnDbf);
BENCHMARK(IndexKeyReusingResultOnDbf);
BENCHMARK(ReportColumnOnDbf);
BENCHMARK(ConditionOnDbf);
BENCHMARK(IndexKey);
BENCHMARK(IndexKeyReusingResult);
BENCHMARK(ReportColumn);
BENCHMARK(Condition);
BENCHMARK(IndexKeyByText);
BENCHMARK(Compile);

}  // namespace

BENCHMARK_MAIN();
