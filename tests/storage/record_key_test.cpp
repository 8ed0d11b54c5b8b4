// Keys read straight from record bytes: for every key text of the form it takes, the same
// bytes as evaluating the expression gives, on records with blank, damaged and Thai fields;
// every other key text is left to the evaluator.
#include "storage/index_key.h"

#include <gtest/gtest.h>

#include "core/cp874.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;

// The bytes of DAY in each record: a date, a blank date, and dates a damaged or foreign file
// may hold (no such day, letters). The evaluator reads the last three as the blank date.
const char* const kDays[] = {"20260315", "        ", "20230231", "2023AB01", "20260315", "19991231"};

class RecordKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DbfFile::create(path, test::codeFields(), test::ymd(2026, 1, 1));
    {
      Station s;
      WorkArea& w = s.cur();
      ASSERT_TRUE(w.open(path, "CODES", true));
      for (int i = 0; i < static_cast<int>(std::size(kDays)); ++i) {
        w.append();
        w.setField("CODE", Value::text(i % 2 ? "A" + std::to_string(i) : ""));
        w.setField("NAME", Value::text(tis("ตาชั่ง ") + std::to_string(i)));
        w.setField("QTY", Value::number(i));
      }
      w.close();
    }
    auto t = DbfFile::open(path);
    std::string rec(static_cast<std::size_t>(t->recordLength()), ' ');
    const DbfField& day = t->fields()[3];
    for (std::uint32_t n = 1; n <= t->recordCount(); ++n) {
      t->readRecord(n, rec.data());
      rec.replace(static_cast<std::size_t>(day.offset), 8, kDays[n - 1]);
      t->writeRecord(n, rec.data());
    }
  }

  TempDir dir;
  std::filesystem::path path = dir / "CODES.DBF";
};

TEST_F(RecordKeyTest, GivesWhatEvaluatingTheKeyGives) {
  Station s;
  WorkArea& w = s.cur();
  ASSERT_TRUE(w.open(path, "CODES", false));
  auto table = DbfFile::open(path);
  std::string rec(static_cast<std::size_t>(table->recordLength()), ' ');
  for (const char* text : {"CODE", "code + name", "DTOS(DAY)+CODE", "NAME+DTOS( day )+CODE", "DTOS(DAY)"}) {
    SCOPED_TRACE(text);
    std::optional<RecordKey> key = RecordKey::of(text, table->fields());
    ASSERT_TRUE(key);
    std::shared_ptr<const CodeBlock> code = s.rt().compiler().compile(text);
    std::string got;
    for (std::uint32_t n = 1; n <= table->recordCount(); ++n) {
      SCOPED_TRACE("record " + std::to_string(n));
      w.goTo(n);
      Value v = code->eval(s.rt(), {});
      std::optional<std::string> expected = encodeKey(v, keyShapeOf(v));
      ASSERT_TRUE(expected);
      table->readRecord(n, rec.data());
      key->extract(rec.data(), got);
      EXPECT_EQ(got, *expected);
      EXPECT_EQ(key->size(), expected->size());
    }
  }
}

TEST_F(RecordKeyTest, LeavesEveryOtherKeyToTheEvaluator) {
  auto table = DbfFile::open(path);
  for (const char* text : {"QTY", "DAY", "DTOS(CODE)", "UPPER(CODE)", "CODE+", "+CODE", "CODE-NAME", "CODE+QTY",
                           "MISSING", "DTOS(DAY", "CODE NAME", "SUBSTR(CODE,1,3)", "CODES->CODE", "", "DTOS(DAY)+DAY"})
    EXPECT_FALSE(RecordKey::of(text, table->fields())) << text;
}

}  // namespace
}  // namespace kelvo
