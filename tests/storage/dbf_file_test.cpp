// The DBF file itself: header, field conversions, append, damaged files, failed writes,
// and an independent reader (Perl's XBase module) reading what we wrote.
#include "storage/dbf_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "core/cp874.h"
#include "core/error.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// The five fields shared by most tests below. The record length is 34: one flag byte, then the
// widths 12, 8, 4, 8 and 1. The header length is 193: a 32-byte header, five 32-byte descriptors
// and one terminator byte.
const FieldList kFields = {
    {"NAME", 'C', 12}, {"PRICE", 'N', 8, 2}, {"W1", 'N', 4, 0}, {"DAYIN", 'D', 8}, {"OK", 'L', 1},
};

// Dereferences the result of fromYmd without a check, so it is only called with real calendar
// dates.
Date day(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// The first byte of a record is its deletion flag, and a blank there leaves the record undeleted.
// Every field also starts out blank.
std::string blankRecord(const DbfFile& t) { return std::string(static_cast<std::size_t>(t.recordLength()), ' '); }

TEST(DbfFile, CreateWritesTheDbase3Layout) {
  TempDir dir;
  DbfFile::create(dir / "T.DBF", kFields, day(2026, 12, 16));
  std::string b = readFile(dir / "T.DBF");
  // An empty table is its 193 header bytes plus one final byte: 32 + 160 + 1 + 1 = 194.
  ASSERT_EQ(b.size(), 32u + 5 * 32 + 1 + 1);
  EXPECT_EQ(b[0], 0x03);
  // The year is kept as its offset from 1900 in one byte. Bytes 2 and 3 hold the month and day as
  // given.
  EXPECT_EQ(static_cast<unsigned char>(b[1]), 126);  // 2026 - 1900
  EXPECT_EQ(b[2], 12);
  EXPECT_EQ(b[3], 16);
  // The record count in bytes 4 to 7 starts at zero.
  EXPECT_EQ(b.substr(4, 4), std::string("\0\0\0\0", 4));
  // The header length is stored little-endian in bytes 8 and 9: 193 = 0xC1 in the low byte and 0
  // in the high byte.
  EXPECT_EQ(static_cast<unsigned char>(b[8]) | (static_cast<unsigned char>(b[9]) << 8), 32 + 5 * 32 + 1);
  // The record length in byte 10 counts the flag byte before the field widths.
  EXPECT_EQ(static_cast<unsigned char>(b[10]), 1 + 12 + 8 + 4 + 8 + 1);
  // A field name is NUL-padded within its descriptor. The type sits 11 bytes into the descriptor,
  // the width 16 bytes in and the decimals 17 bytes in.
  EXPECT_EQ(b.substr(32, 5), std::string("NAME\0", 5));
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(b[64 + 11], 'N');
  EXPECT_EQ(b[64 + 16], 8);
  EXPECT_EQ(b[64 + 17], 2);
  // The terminator follows the last descriptor, and the damaged-file test below refuses a file
  // without it.
  EXPECT_EQ(b[32 + 5 * 32], 0x0D);
  EXPECT_EQ(b.back(), 0x1A);
}

// One row of the conversion table: the value written, the exact bytes expected in the field, and
// the value readField gives back for those bytes.
struct FieldCase {
  const char* field;
  Value value;
  const char* stored;
  Value readBack;
};

// Each case writes a single field into a fresh blank record, then checks the stored bytes and the
// value read back. Text is padded or cut to 12 columns. Numbers are right-aligned with the field's
// decimals. 1.005 is stored as 1.01. 12345 does not fit width 4, so it becomes asterisks and reads
// back as 0. An empty date is eight blanks.
TEST(DbfFile, FieldsAreStoredAsOtherReadersExpect) {
  TempDir dir;
  DbfFile::create(dir / "T.DBF", kFields, day(2026, 1, 1));
  auto t = DbfFile::open(dir / "T.DBF");
  const FieldCase cases[] = {
      {"NAME", Value::text("abc"), "abc         ", Value::text("abc         ")},
      {"NAME", Value::text("longer than twelve"), "longer than ", Value::text("longer than ")},
      {"PRICE", Value::number(3.14159), "    3.14", Value::number(3.14)},
      {"PRICE", Value::number(-5), "   -5.00", Value::number(-5)},
      {"PRICE", Value::number(1.005), "    1.01", Value::number(1.01)},
      {"W1", Value::number(12345), "****", Value::number(0)},
      {"W1", Value::number(-999), "-999", Value::number(-999)},
      {"DAYIN", Value::date(day(2026, 12, 16)), "20261216", Value::date(day(2026, 12, 16))},
      {"DAYIN", Value::date(Date{}), "        ", Value::date(Date{})},
      {"OK", Value::logical(true), "T", Value::logical(true)},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.stored);
    std::string rec = blankRecord(*t);
    // fieldIndex returns an int, -1 when the name is absent, so it is cast before indexing
    // fields().
    const DbfField& f = t->fields()[static_cast<std::size_t>(t->fieldIndex(c.field))];
    ASSERT_TRUE(writeField(f, rec.data(), c.value));
    EXPECT_EQ(rec.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width)), c.stored);
    Value back = readField(f, rec.data());
    EXPECT_EQ(back, c.readBack);
    // A number read back carries the field's own width and decimals as well as its value.
    if (back.isNumber()) {
      EXPECT_EQ(back.asNumber().width, f.width);
      EXPECT_EQ(back.asNumber().decimals, f.decimals);
    }
  }
  std::string rec = blankRecord(*t);
  const DbfField& name = t->fields()[0];
  // writeField reports a type mismatch by returning false rather than throwing.
  EXPECT_FALSE(writeField(name, rec.data(), Value::number(1))) << "a number does not go into a text field";
  EXPECT_EQ(t->fieldIndex("price"), 1) << "field names are found in any case";
  EXPECT_EQ(t->fieldIndex("NOPE"), -1);
}

// Two handles on one file. appendRecord returns the new 1-based record number and rewrites the
// header count. The other handle keeps the count it read at open, 0 here, until refreshCount reads
// the header again.
TEST(DbfFile, AppendUpdatesTheHeaderThatAnotherOpenReads) {
  TempDir dir;
  DbfFile::create(dir / "T.DBF", kFields, day(2026, 1, 1));
  auto writer = DbfFile::open(dir / "T.DBF");
  auto reader = DbfFile::open(dir / "T.DBF");
  std::string rec = blankRecord(*writer);
  writeField(writer->fields()[0], rec.data(), Value::text(tis("ไทย")));
  EXPECT_EQ(writer->appendRecord(rec.data(), day(2026, 12, 16), true), 1u);
  EXPECT_EQ(writer->appendRecord(rec.data(), day(2026, 12, 16), true), 2u);
  EXPECT_EQ(reader->recordCount(), 0u) << "the count is a cache until refreshed";
  EXPECT_EQ(reader->refreshCount(), 2u);
  std::string back(rec.size(), '\0');
  reader->readRecord(2, back.data());
  // The Thai text takes 3 of NAME's 12 bytes here, so 9 blanks follow it.
  EXPECT_EQ(readField(reader->fields()[0], back.data()).asText(), tis("ไทย") + std::string(9, ' '));
  std::string b = readFile(dir / "T.DBF");
  // After two appends the file is 193 + 2 × 34 + 1 = 262 bytes, the final byte still being the end
  // marker.
  EXPECT_EQ(b.size(), static_cast<std::size_t>(writer->headerLength() + 2 * writer->recordLength() + 1));
  EXPECT_EQ(b.back(), 0x1A);
}

// A named way of corrupting a file's bytes, and the text the refusal message must contain.
struct Damage {
  const char* what;
  void (*apply)(std::string& bytes);
  const char* fault;
};

// A numeric field reads as the double nearest to its digits, exactly as the C library
// reads them, whether the text is the plain form written by us and other programs or an odd
// one (an exponent, interior blanks, trailing junk, more digits than a double holds).
TEST(DbfFile, NumericFieldsReadAsTheNearestDouble) {
  // Each case puts its 10 characters one byte into the record, after the flag byte, into a field
  // of width 10 and 4 decimals.
  struct Case {
    const char* text;  // the field's bytes
    double expected;
  };
  const Case cases[] = {
      {"         0", 0},
      {"          ", 0},
      {"**********", 0},  // a value that did not fit when it was written
      {"     12345", 12345},
      {"    -42.50", -42.5},
      {"      0.10", std::strtod("0.1", nullptr)},
      {"     -0.00", -0.0},
      {"     .0001", std::strtod(".0001", nullptr)},
      {"99999.9999", std::strtod("99999.9999", nullptr)},
      {"  1 2  3.5", 123.5},  // blanks inside are skipped
      {"       1e3", 1000},
      {"     12abc", 12},
      {"         -", 0},
      {"         .", 0},
      {"  1.2.3   ", 1.2},
  };
  // signbit is compared as well because -0.0 == 0.0. Without it, "     -0.00" could read as +0 and
  // still pass.
  for (const Case& c : cases) {
    DbfField f{"W", 'N', 10, 4, 1};
    std::string rec = std::string(" ") + c.text;
    Value v = readField(f, rec.data());
    ASSERT_TRUE(v.isNumber()) << c.text;
    EXPECT_EQ(v.num(), c.expected) << "[" << c.text << "]";
    EXPECT_EQ(std::signbit(v.num()), std::signbit(c.expected)) << "[" << c.text << "]";
  }
  // Every decimal of up to 15 digits, across the range a weight, a price or an amount takes,
  // reads to the very double strtod gives (a wrongly rounded last bit would show in totals).
  std::mt19937_64 rng(5);
  // The fixed seed makes every run test the same 200000 strings.
  for (int i = 0; i < 200000; ++i) {
    // 0 to 6 decimals and 1 to 15 digits. For example, 5 digits with 2 decimals gives "123.45".
    // Equal counts put the point first, as in ".12". When there are more decimals than digits, the
    // point index is negative, so no point is written and the text is a whole number.
    int decimals = static_cast<int>(rng() % 7);
    int digits = 1 + static_cast<int>(rng() % 15);
    std::string t;
    if (rng() % 4 == 0) t += '-';
    for (int d = 0; d < digits; ++d) {
      if (d == digits - decimals && decimals > 0) t += '.';
      t += static_cast<char>('0' + rng() % 10);
    }
    DbfField f{"W", 'N', 20, decimals, 1};
    // Width 20 holds the longest text, sign plus 15 digits plus point (17 characters),
    // right-aligned after the flag byte.
    std::string rec = " " + std::string(20 - t.size(), ' ') + t;
    ASSERT_EQ(readField(f, rec.data()).num(), std::strtod(t.c_str(), nullptr)) << t;
  }
}

// Each case starts from a sound table holding two records, alters the bytes, and expects open to
// throw a corruption error. That error names the file, includes the expected fault text, and
// cannot be defaulted.
TEST(DbfFile, DamagedFilesAreRefusedNamingTheFileAndTheFault) {
  const Damage damages[] = {
      {"empty file", [](std::string& b) { b.clear(); }, "too short"},
      {"cut inside the descriptors", [](std::string& b) { b.resize(50); }, "does not fit the file"},
      {"not a table", [](std::string& b) { b[0] = 'P'; }, "not a DBF table"},
      {"count beyond the file", [](std::string& b) { b[4] = 9; }, "record count 9 is beyond the end of the file"},
      {"record length wrong", [](std::string& b) { b[10] = static_cast<char>(b[10] + 1); }, "record length"},
      {"no terminator", [](std::string& b) { b[32 + 5 * 32] = 'X'; }, "not terminated"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    TempDir dir;
    DbfFile::create(dir / "T.DBF", kFields, day(2026, 1, 1));
    {
      auto t = DbfFile::open(dir / "T.DBF");
      std::string rec = blankRecord(*t);
      t->appendRecord(rec.data(), day(2026, 1, 1), true);
      t->appendRecord(rec.data(), day(2026, 1, 1), true);
    }
    std::string bytes = readFile(dir / "T.DBF");
    d.apply(bytes);
    writeFile(dir / "T.DBF", bytes);
    try {
      DbfFile::open(dir / "T.DBF");
      ADD_FAILURE() << "opened a damaged file";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.description().genCode, gencode::kCorruption);
      EXPECT_EQ(e.description().fileName, (dir / "T.DBF").string());
      EXPECT_NE(e.description().description.find(d.fault), std::string::npos) << e.what();
      EXPECT_FALSE(e.description().canDefault);
    }
    // Open only reads: the damaged bytes are still exactly what was written.
    EXPECT_EQ(readFile(dir / "T.DBF"), bytes) << "a refused file is left as it was";
  }
}

TEST(DbfFile, MissingFileIsAnOpenErrorThatIsNotQuiet) {
  TempDir dir;
  try {
    DbfFile::open(dir / "NONE.DBF");
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.description().genCode, gencode::kOpen);
    // 2 is the POSIX ENOENT code, "no such file or directory". The file name also appears in
    // what().
    EXPECT_EQ(e.description().osCode, 2);
    EXPECT_FALSE(e.description().canDefault);
    EXPECT_NE(std::string(e.what()).find("NONE.DBF"), std::string::npos);
  }
}

TEST(DbfFile, CreateRefusesABadFieldList) {
  TempDir dir;
  // Refused lists, in order: no fields; a 12-character name; two names differing only in case
  // (lookup ignores case); 4 decimals in a width of 5; and the type M.
  const FieldList bad[] = {
      {},
      {{"TOOLONGNAME1", 'C', 5}},
      {{"A", 'C', 5}, {"a", 'C', 5}},
      {{"N", 'N', 5, 4}},
      {{"M", 'M', 10}},
  };
  for (const FieldList& f : bad) {
    EXPECT_THROW(DbfFile::create(dir / "T.DBF", f, day(2026, 1, 1)), RuntimeError);
    // A refused create leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "T.DBF"));
  }
}

// A full disk, made with the file-size limit (which even root cannot write past): the
// append fails with a clear error and the file is exactly as before.
TEST(DbfFile, FailedAppendLeavesTheFileAsItWas) {
  TempDir dir;
  DbfFile::create(dir / "T.DBF", kFields, day(2026, 1, 1));
  auto t = DbfFile::open(dir / "T.DBF");
  std::string rec = blankRecord(*t);
  t->appendRecord(rec.data(), day(2026, 1, 1), true);
  std::string before = readFile(dir / "T.DBF");

  struct rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Once the size limit is reached, SIGXFSZ would end the process. Ignored, the write fails with
  // an error instead, which appendRecord must report.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  // The limit is the current size, so any byte that grows the file fails.
  lim.rlim_cur = before.size();
  setrlimit(RLIMIT_FSIZE, &lim);
  bool threw = false;
  try {
    t->appendRecord(rec.data(), day(2026, 1, 1), true);
  } catch (const RuntimeError& e) {
    threw = true;
    EXPECT_EQ(e.description().genCode, gencode::kWrite);
    EXPECT_EQ(e.description().fileName, (dir / "T.DBF").string());
  }
  // The limit and the handler are restored before the checks, so a failed expectation cannot leave
  // them in force for later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(threw);
  // The failed append leaves the cached count at 1, like the bytes on disk.
  EXPECT_EQ(t->recordCount(), 1u);
  EXPECT_EQ(readFile(dir / "T.DBF"), before);
}

// Exit status 0 only when perl loads the XBase module.
bool haveXBase() { return std::system("perl -MXBase -e 1 >/dev/null 2>&1") == 0; }

// Returns everything the command writes to stdout, or an empty string if popen fails.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(DbfFile, PerlXBaseReadsOurRecordsIncludingThaiText) {
  if (!haveXBase()) GTEST_SKIP() << "perl XBase module not installed";
  TempDir dir;
  DbfFile::create(dir / "T.DBF", kFields, day(2026, 1, 1));
  auto t = DbfFile::open(dir / "T.DBF");
  struct Row {
    std::string name;
    double price;
    double w1;
    Date dayin;
    bool ok;
    bool deleted;
  };
  const Row rows[] = {
      {tis("บริษัท ก"), 12.5, 1500, day(2026, 12, 16), true, false},
      {"PLAIN", -3.25, 0, Date{}, false, true},
      {tis("สินค้า"), 0, 9999, day(1999, 2, 28), false, false},
  };
  for (const Row& r : rows) {
    std::string rec = blankRecord(*t);
    // An asterisk in the flag byte marks the record deleted, which XBase reports as 1.
    rec[0] = r.deleted ? '*' : ' ';
    const auto& f = t->fields();
    writeField(f[0], rec.data(), Value::text(r.name));
    writeField(f[1], rec.data(), Value::number(r.price));
    writeField(f[2], rec.data(), Value::number(r.w1));
    writeField(f[3], rec.data(), Value::date(r.dayin));
    writeField(f[4], rec.data(), Value::logical(r.ok));
    t->appendRecord(rec.data(), day(2026, 12, 16), true);
  }
  // The name is printed as hex so Thai bytes are compared exactly, whatever the terminal's
  // encoding. A blank date comes back undefined and is printed as nothing.
  std::string script =
      "use XBase; my $t = XBase->new(name => $ARGV[0], ignorebadheader => 0) or die XBase->errstr;"
      "for my $i (0 .. $t->last_record) { my ($del, $name, $price, $w1, $day, $ok) = $t->get_record($i);"
      " printf \"%d|%s|%s|%s|%s|%s\\n\", $del, unpack('H*', $name), $price, $w1, (defined $day ? $day : ''),"
      " ($ok ? 'T' : 'F'); }";
  writeFile(dir / "read.pl", script);
  std::string out = run("perl " + (dir / "read.pl").string() + " " + (dir / "T.DBF").string() + " 2>&1");
  // Lower-case hex, two digits per byte, matching Perl's unpack 'H*'.
  auto hex = [](const std::string& s) {
    std::string h;
    char b[3];
    for (unsigned char c : s) {
      std::snprintf(b, sizeof b, "%02x", c);
      h += b;
    }
    return h;
  };
  // XBase strips trailing blanks of text and gives numbers as Perl numbers.
  std::string expected = "0|" + hex(tis("บริษัท ก")) + "|12.5|1500|20261216|T\n" + "1|" + hex("PLAIN") +
                         "|-3.25|0||F\n" + "0|" + hex(tis("สินค้า")) + "|0|9999|19990228|F\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace kelvo
