// Progress of the long table operations: an index build, a pack and a copy tell how far they
// are, in steps no longer than ProgressTicker::kEvery records, never going back, and end
// with done == total.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::Station;
using test::TempDir;

struct Call {
  std::uint64_t done, total;
};

void expectSound(const std::vector<Call>& calls, std::uint64_t total) {
  ASSERT_FALSE(calls.empty());
  std::uint64_t last = 0;
  for (const Call& c : calls) {
    EXPECT_EQ(c.total, total);
    EXPECT_GE(c.done, last) << "progress went back";
    EXPECT_LE(c.done - last, ProgressTicker::kEvery) << "too long without news";
    last = c.done;
  }
  EXPECT_EQ(calls.back().done, total);
}

TEST(Progress, BuildPackAndCopyReportMonotoneStepsEndingAtTheTotal) {
  TempDir dir;
  const std::uint32_t n = 10000;  // more than two steps of kEvery
  DbfFile::create(dir / "CODES.DBF", test::codeFields(), test::ymd(2026, 1, 1));
  Station s;
  WorkArea& a = s.cur();
  ASSERT_TRUE(a.open(dir / "CODES.DBF", "", true));
  for (std::uint32_t i = 1; i <= n; ++i) {
    a.append();
    a.setField("CODE", Value::text("C" + std::to_string(n - i)));
    a.setField("QTY", Value::number(i));
    if (i % 3 == 0) a.setDeleted(true);
  }
  a.commit();
  const std::uint32_t kept = n - n / 3;

  struct Case {
    const char* what;
    std::function<void(const Progress&)> run;
    std::uint64_t total;
  };
  const Case cases[] = {
      {"index build", [&](const Progress& p) { a.buildIndex(dir / "CODES.NTX", "CODE", p); }, n},
      {"copy in index order",
       [&](const Progress& p) {
         a.attachIndex(dir / "CODES.NTX");
         EXPECT_EQ(a.copyTo(dir / "COPY.DBF", {}, p), n);
       },
       n},
      {"pack with two indexes",
       [&](const Progress& p) {
         a.buildIndex(dir / "QTY.NTX", "QTY");
         a.attachIndex(dir / "QTY.NTX");
         a.pack(p);
       },
       n + std::uint64_t{kept} * 2},  // every record, then the kept ones for each index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Call> calls;
    c.run([&](std::uint64_t done, std::uint64_t total) { calls.push_back({done, total}); });
    expectSound(calls, c.total);
  }
  EXPECT_EQ(a.reccount(), kept);
  EXPECT_EQ(a.keyCount(), kept);
}

// While nothing more is done but the work goes on, the figure is told again once the quiet
// time has passed since the last news, and not before.
TEST(Progress, AliveRepeatsTheLastFigureAfterAQuietTime) {
  std::vector<Call> calls;
  Progress p = [&](std::uint64_t d, std::uint64_t t) { calls.push_back({d, t}); };
  ProgressTicker::Clock::time_point now{};
  ProgressTicker ticker(p, 100, [&] { return now; });
  ticker.atNow(40);
  ticker.alive();
  ASSERT_EQ(calls.size(), 1u) << "told again at once";
  now += ProgressTicker::kQuiet - std::chrono::milliseconds(1);
  ticker.alive();
  ASSERT_EQ(calls.size(), 1u) << "told again before the quiet time passed";
  now += std::chrono::milliseconds(1);
  ticker.alive();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls.back().done, 40u);
  EXPECT_EQ(calls.back().total, 100u);
  ticker.alive();
  EXPECT_EQ(calls.size(), 2u) << "the quiet time counts again from the last news";
}

}  // namespace
}  // namespace kelvo
