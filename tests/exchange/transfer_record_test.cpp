// Transfer records: every type written from a table and read back, the bytes of a weighing
// line, the number and date encodings, and the lines a receiver must refuse.
#include <gtest/gtest.h>

#include <map>

#include "core/cp874.h"
#include "core/text.h"
#include "exchange/transfer_record.h"
#include "tests/exchange/exchange_site.h"

namespace kelvo {
namespace {

using namespace exchange;
using test::ymd;

// One character per record type, the first for type 1: '1' asks for that type and a blank leaves
// it out. All nine are asked for here.
constexpr std::string_view kAll = "111111111";

// Field values by name for one record of a type's table.
using Fields = std::map<std::string, Value>;

Value text(std::string s) { return Value::text(std::move(s)); }
Value num(double v) { return Value::number(v); }

// Appends one record with `fields` to the type's table and returns its transfer record.
std::string written(test::ExchangeSite& s, int type, const Fields& fields) {
  // Each call opens the type's table again and closes it at the end, so one site can take every
  // sample in turn.
  WorkArea& a = s.open(recordLayout(type).table);
  // The append must succeed, or the fields below would be set on no new record.
  EXPECT_TRUE(ADD_REC(s.rt(), 0));
  for (const auto& [name, v] : fields) a.setField(name, v);
  // The record is committed and unlocked before it is encoded, so the line is made from what the
  // table now holds.
  a.commit();
  a.unlockAll();
  std::string line = transferRecord(type, a);
  a.close();
  return line;
}

// Built once and shared by every test: one record for each of types 1 to 9. Fields left out stay
// empty, and EveryTypeReadsBackAsWritten expects them back empty. Type 8 carries a PASS_W value
// that must never show on the wire.
const std::map<int, Fields>& samples() {
  static const std::map<int, Fields> m = {
      {1, {{"STAT", text("2")},        {"TRUCK", text(tis("70-1234 กทม"))}, {"CARTYPE", text("01")},
           {"COMPANY", text("C001")},  {"PRODUCT", text("P01")},            {"SUBCON", text("S1")},
           {"REMARK1", text("first")}, {"FACTOR", text("1")},               {"VATCASE", text("2")},
           {"PRICE", num(12.5)},       {"RATE", num(-1.25)},                {"VAT_R", num(7)},
           {"TICKET1", text("0000000012")}, {"DAYIN", Value::date(ymd(2026, 12, 16))}, {"TMIN", text("07:55:10")},
           {"W1", num(15000)},         {"TICKET2", text("0000000007")},     {"TMOUT", text("08:10:00")},
           {"W2", num(5000)},          {"ADJ_W1", num(1.5)},                {"ADJ_M", num(-20)},
           {"STAFF", text("CLERK")},   {"PROCESS", text("2")},              {"PRINT1", num(3)},
           {"SCALEIN", num(1)},        {"SCALEOUT", num(9)}}},
      {2, {{"DATE", Value::date(ymd(2026, 1, 2))}, {"TIME", text("23:59:59")}, {"TICKET", text("0000000012")},
           {"STAFF", text("ADMIN")}, {"DESCRIP", text(tis("แก้ไขน้ำหนัก"))}, {"OLDDATA", text("15000")},
           {"NEWDATA", text("15020")}}},
      {3, {{"CODE", text("C001")}, {"NAME", text(tis("บริษัท ทดสอบ จำกัด"))}, {"ADDR1", text("1 Road")},
           {"PLACE2", text("Bangkok")}, {"REMARKS", text("r")}}},
      {4, {{"CODE", text("P01")}, {"NAME", text("Sand")}, {"RATE", num(1.5)}, {"PRICE_K", num(0.125)},
           {"PRICE_T", num(250)}, {"PRICE_Q", num(999999.999)}, {"PRICE_C", num(-3)}, {"REMARKS", text("x")}}},
      {5, {{"CODE", text("01")}, {"NAME", text("In")}, {"QIN", num(120)}, {"QOUT", num(7)}, {"FACTOR", text("1")},
           {"LDATE", Value::date(ymd(2024, 2, 29))}, {"REMARKS", text("r")}}},
      {6, {{"CODE", text("70-1234")}, {"NAME", text("Truck")}, {"DRIVER", text("Somchai")}, {"WEIGHT", num(12000)},
           {"REMARKS", text("r")}}},
      {7, {{"CODE", text("S1")}, {"NAME", text("Sub")}, {"DESCRIP", text("d")}, {"REMARKS", text("r")}}},
      {8, {{"CODE", text("CLERK")}, {"NAME", text("Clerk")}, {"TRUSTEE", text("\x02\x02 ")},
           {"PASS_W", text("$argon2id$v=19$secret")}, {"REMARKS", text("r")}}},
      {9, {{"CODE", text("R01")}, {"NAME", text("Daily")}}},
  };
  return m;
}

TEST(TransferRecord, LineLengthsOfEveryType) {
  // Whole line lengths, type prefix, checksum and CR LF included, indexed by type minus one.
  const int lengths[] = {274, 104, 380, 190, 171, 230, 200, 222, 78};
  for (int type = 1; type <= 9; ++type) EXPECT_EQ(lineLength(type), lengths[type - 1]) << type;
  // A user line grows or shrinks with its password column: the 6-wide column is swapped for one
  // kPassWidth wide.
  EXPECT_EQ(lineLength(8, kPassWidth), 222 - 6 + kPassWidth);
}

TEST(TransferRecord, EveryTypeReadsBackAsWritten) {
  test::ExchangeSite s;
  for (const auto& [type, fields] : samples()) {
    SCOPED_TRACE(type);
    std::string line = written(s, type, fields);
    // Type 8 comes from this site's user table, so its line is measured with the wide password
    // column. Every other type uses the default of 6.
    int passWidth = type == 8 ? kPassWidth : 6;  // our user table's PASS_W is wide
    ASSERT_EQ(line.size(), static_cast<std::size_t>(lineLength(type, passWidth)));
    // A line starts with a blank and the type digit, such as " 1" for a weighing.
    EXPECT_EQ(line.substr(0, 2), " " + std::to_string(type));
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_TRUE(checksumMatches(line));
    ReadLine r = readTransferRecord(line, kAll);
    ASSERT_EQ(r.kind, LineKind::Record) << r.why;
    EXPECT_EQ(r.record.type, type);
    const RecordLayout& l = recordLayout(type);
    // Every field of the layout must come back present, whether the sample set it or not.
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
      std::string name = l.fields[i].name;
      ASSERT_TRUE(r.record.values[i].has_value()) << name;
      const Value& got = *r.record.values[i];
      auto it = fields.find(name);
      // Whatever hash the table holds, the password column goes out as kPassWidth blanks.
      if (name == "PASS_W") {
        EXPECT_EQ(got.asText(), std::string(kPassWidth, ' ')) << "the credential never leaves";
      } else if (it == fields.end()) {
        EXPECT_TRUE(got.isEmpty()) << name;
      } else if (got.isText()) {
        // Text comes back padded to its wire width, so the sample is padded the same way before
        // comparing.
        EXPECT_EQ(got.asText(), padRight(it->second.asText(), static_cast<std::size_t>(l.fields[i].width))) << name;
      } else {
        // Numbers and dates compare as values, not as their wire text.
        EXPECT_EQ(got, it->second) << name;
      }
    }
  }
}

TEST(TransferRecord, AWeighingLineHasItsFieldsInTheirColumns) {
  test::ExchangeSite s;
  std::string line = written(s, 1, samples().at(1));
  // from and to are 1-based and inclusive, as the column positions of the format are given. For
  // example, at(3, 3) is the single STAT byte.
  auto at = [&](int from, int to) { return line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)); };
  EXPECT_EQ(at(3, 3), "2");
  EXPECT_EQ(at(4, 23), padRight(tis("70-1234 กทม"), 20));
  // PRICE 12.5 goes out 10 wide with 4 decimals. RATE and VAT_R below show 3 and 2 decimals in
  // their own 10-wide columns.
  EXPECT_EQ(at(126, 135), "   12.5000");
  EXPECT_EQ(at(136, 145), "    -1.250");
  EXPECT_EQ(at(146, 155), "      7.00");
  EXPECT_EQ(at(156, 165), "0000000012");
  EXPECT_EQ(at(166, 175), "16/12/2026");
  EXPECT_EQ(at(176, 183), "07:55:10");
  EXPECT_EQ(at(184, 189), " 15000");
  // This date column is not set in the sample, so it goes out as blanks with its slashes kept.
  EXPECT_EQ(at(200, 209), "  /  /    ");
  EXPECT_EQ(at(244, 253), "  -20.0000");
  EXPECT_EQ(at(254, 259), "CLERK ");
  EXPECT_EQ(at(261, 262), " 3");
  // PRINT1 at 261-262 reads " 3", and the unset two-wide column after it reads " 0". SCALEIN and
  // SCALEOUT, one byte each, give "19".
  EXPECT_EQ(at(263, 264), " 0");
  EXPECT_EQ(at(265, 266), "19");
  // The checksum is the sum of the first 266 bytes, taken as unsigned so Thai bytes add their full
  // value. It is printed right-aligned in 6 columns at 267-272, just before CR LF.
  long sum = 0;
  for (unsigned char c : line.substr(0, 266)) sum += c;
  char expected[32];
  std::snprintf(expected, sizeof expected, "%6ld", sum);
  EXPECT_EQ(at(267, 272), expected);
  EXPECT_EQ(at(273, 274), "\r\n");
}

// A weighing line with `edit` applied and its checksum made right again.
std::string edited(std::string line, std::size_t pos, std::string_view bytes) {
  // pos is 1-based like the column positions above. The last 8 bytes (6 of checksum and CR LF) are
  // dropped and rebuilt, so the edit alone decides whether the line is good.
  line.replace(pos - 1, bytes.size(), bytes);
  std::string body = line.substr(0, line.size() - 8);
  char sum[32];
  std::snprintf(sum, sizeof sum, "%6ld", checksum(body));
  return body + sum + "\r\n";
}

TEST(TransferRecord, ANumberTooWideForItsWireFieldLosesDecimalsBeforeItsValue) {
  // PRICE is 12 wide with 4 decimals in the table, 10 wide on the wire.
  struct Case {
    double price;
    const char* wire;  // positions 126-135
  } cases[] = {
      {123456.0, "123456.000"}, {1234567.8912, "1234567.89"}, {9999999.9999, "10000000.0"},
      {-999999.5, "-999999.50"}, {-0.00005, "   -0.0001"},
  };
  for (const Case& c : cases) {
    // A fresh site for each case, so each PRICE is written into a table of its own.
    test::ExchangeSite s;
    std::string line = written(s, 1, {{"PRICE", num(c.price)}});
    EXPECT_EQ(line.substr(125, 10), c.wire) << c.price;
    ReadLine r = readTransferRecord(line, kAll);
    ASSERT_EQ(r.kind, LineKind::Record) << r.why;
    // Index 11 is PRICE, the twelfth field of the weighing layout.
    ASSERT_TRUE(r.record.values[11].has_value());
    // What arrives is the rounded wire value, not the value the sending table held.
    EXPECT_EQ(r.record.values[11]->num(), std::strtod(c.wire, nullptr));
  }
  // A value that does not fit even without decimals goes out as asterisks, which arrive
  // as missing rather than as 0.
  test::ExchangeSite s;
  std::string line = written(s, 6, {{"CODE", text("T")}, {"WEIGHT", num(999999)}});
  // The WEIGHT column is overwritten by hand, and edited makes the checksum right again, so only
  // the asterisks are new.
  line = edited(line, 143, "**********");
  ReadLine r = readTransferRecord(line, kAll);
  ASSERT_EQ(r.kind, LineKind::Record) << r.why;
  // Index 3 is WEIGHT, after CODE, NAME and DRIVER.
  EXPECT_FALSE(r.record.values[3].has_value());
}

TEST(TransferRecord, LinesThatAreNoRecordOfTheRequestAreDamaged) {
  test::ExchangeSite s;
  std::string good = written(s, 1, samples().at(1));
  std::string flipped = good;
  // One byte changes and the checksum is left as it was, so only the checksum betrays it.
  flipped[40] = static_cast<char>(flipped[40] + 1);
  struct Case {
    const char* what;
    std::string line;
    std::string_view selection;
    LineKind kind;
  } cases[] = {
      {"good", good, kAll, LineKind::Record},
      {"a byte changed", flipped, kAll, LineKind::Damaged},
      {"type not asked for", good, " 11111111", LineKind::Damaged},
      {"one byte short", edited(good.substr(0, 265) + good.substr(266), 3, "2"), kAll, LineKind::Damaged},
      {"one byte long", edited(good.substr(0, 266) + "x" + good.substr(266), 3, "2"), kAll, LineKind::Damaged},
      {"no CR LF", good.substr(0, good.size() - 2) + "\n\n", kAll, LineKind::Damaged},
      {"letter in a number", edited(good, 184, " 15O00"), kAll, LineKind::Damaged},
      {"number with a trailing blank", edited(good, 184, "15000 "), kAll, LineKind::Damaged},
      {"two points", edited(good, 126, "  12.50.00"), kAll, LineKind::Damaged},
      {"31 February", edited(good, 166, "31/02/2026"), kAll, LineKind::Damaged},
      {"half-empty date", edited(good, 166, "16/12/    "), kAll, LineKind::Damaged},
      {"empty date", edited(good, 200, "  /  /    "), kAll, LineKind::Record},
      {"asterisks", edited(good, 184, "******"), kAll, LineKind::Record},
      {"type 0", edited(good, 1, " 0"), kAll, LineKind::Damaged},
      {"number at the start", "12 apples\r\n", kAll, LineKind::Damaged},
      {"acknowledgement", "OK\r\n", kAll, LineKind::Damaged},
      {"empty", "", kAll, LineKind::Damaged},
      {"control line", "<< COMPLETED >>\r\n", kAll, LineKind::Control},
      {"control line without checksum", "<< INCORRECT PASSWORD >>\r\n", kAll, LineKind::Control},
  };
  for (const Case& c : cases) EXPECT_EQ(readTransferRecord(c.line, c.selection).kind, c.kind) << c.what;
}

TEST(TransferRecord, AUserLineOfTheNarrowPasswordWidthReadsToo) {
  // As an installation with a 6-wide PASS_W sends it: 222 characters.
  std::string body = " 8" + padRight("OLDUSR", 6) + padRight("Old user", 60) + padRight("\x02", 80) + "ABCDEF" +
                     padRight("remark", 60);
  char sum[32];
  std::snprintf(sum, sizeof sum, "%6ld", checksum(body));
  std::string line = body + sum + "\r\n";
  ASSERT_EQ(line.size(), 222u);
  ReadLine r = readTransferRecord(line, kAll);
  ASSERT_EQ(r.kind, LineKind::Record) << r.why;
  // The password width is not sent; it is worked out from the line's length.
  EXPECT_EQ(r.record.passWidth, 6);
  EXPECT_EQ(r.record.key, "OLDUSR");
  EXPECT_EQ(r.record.values[4]->asText(), padRight("remark", 60));
  // Any other width is damaged.
  std::string odd = body.substr(0, 154) + "XYZ" + body.substr(154);
  std::snprintf(sum, sizeof sum, "%6ld", checksum(odd));
  EXPECT_EQ(readTransferRecord(odd + sum + "\r\n", kAll).kind, LineKind::Damaged);
}

TEST(TransferRecord, MergeKeysAreBuiltAsTheReceivingIndexesHoldThem) {
  test::ExchangeSite s;
  // The weighing key is DAYIN as year, month and day, then TMIN, then TICKET1. The audit key is
  // DATE then TIME. The truck key is CODE padded to 20.
  EXPECT_EQ(readTransferRecord(written(s, 1, samples().at(1)), kAll).record.key, "2026121607:55:100000000012");
  EXPECT_EQ(readTransferRecord(written(s, 2, samples().at(2)), kAll).record.key, "2026010223:59:59");
  EXPECT_EQ(readTransferRecord(written(s, 6, samples().at(6)), kAll).record.key, padRight("70-1234", 20));
}

}  // namespace
}  // namespace kelvo
