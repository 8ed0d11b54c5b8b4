// The tables of the system as created from their definitions: structures, indexes with
// the key texts other parts write differently, consec's counters, the old Userlist width,
// and an independent reader walking our index keys in the order we do.
#include "storage/table_defs.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/cp874.h"
#include "core/text.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;

// Checks the catalogue as a whole and the wdata definition in detail, then requires of every
// definition a field list that checkFieldList accepts (it answers an empty string) and a directory
// variable of CDRV1 or CDRV2.
TEST(TableDefs, EveryPersistentTableHasItsDirectoryAliasAndIndexes) {
  ASSERT_EQ(persistentTables().size(), 10u);
  const TableDef* w = findTable("wdata");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->dirVariable, "CDRV2");
  EXPECT_EQ(w->alias, "WDATA");
  EXPECT_EQ(w->fields.size(), 32u);
  ASSERT_EQ(w->indexes.size(), 2u);
  EXPECT_EQ(w->indexes[1].key, "DTOS(DAYIN)+TMIN+TICKET1");
  // Lookups here use names in mixed case and are dereferenced at once, so each must find its
  // table; only the unknown name gives nullptr.
  EXPECT_EQ(findTable("CONSEC")->indexes.size(), 0u);
  // Field 3 of Userlist is the one whose width the legacy test below replaces with
  // kLegacyPassWidth.
  EXPECT_EQ(findTable("Userlist")->fields[3].width, kPassWidth);
  EXPECT_EQ(findTable("nosuch"), nullptr);
  for (const TableDef& d : persistentTables()) {
    EXPECT_EQ(checkFieldList(d.fields), "") << d.file;
    EXPECT_TRUE(d.dirVariable == "CDRV1" || d.dirVariable == "CDRV2") << d.file;
  }
}

// Blanks are dropped from the code before it is joined to the prefix, e.g. "AD MIN " gives
// "P_ADMIN"; a refused code raises kCreate with the prefix and the raw code as the file name.
TEST(TableDefs, WorkTableNamesNeverLeaveTheWorkDirectory) {
  Station s;
  EXPECT_EQ(workTableName(s.rt(), "P_", "AD MIN "), "P_ADMIN");
  EXPECT_EQ(workTableName(s.rt(), "R_", "J.DOE "), "R_J.DOE") << "a dot inside a name stays in the directory";
  // Separators of either kind, a drive colon, a bare "..", or a tab: each must both be reported by
  // codeLeavesDirectory and stop workTableName.
  for (const char* code : {"../X", "..\\X", "A/B", "C:X", "..", "TAB\tX"}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(codeLeavesDirectory(code));
    try {
      workTableName(s.rt(), "D_", code);
      // Reached only when workTableName returned instead of throwing.
      ADD_FAILURE() << "a name was built";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.description().genCode, gencode::kCreate);
      EXPECT_EQ(e.description().fileName, std::string("D_") + code);
    }
  }
  // "...X" has no separator and is not exactly "..", so it stays in the directory, yet
  // codeIsFileSafe still refuses it: the editor check is stricter than the path check.
  EXPECT_FALSE(codeLeavesDirectory("...X"));
  EXPECT_FALSE(codeIsFileSafe("...X")) << "the editors refuse dots in new codes";
}

// Before each test, every persistent table is created in a fresh directory; s is declared after
// dir, so the Station and its open areas go before the directory is removed.
class SiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const TableDef& d : persistentTables()) createTable(s.rt(), d, dir.prefix());
  }
  TempDir dir;
  Station s;
};

TEST_F(SiteTest, CreatedTablesOpenWithTheKeyTextsEveryCallerWrites) {
  // SetUp already made Company, so a second createTable must throw and leave the existing files
  // alone.
  EXPECT_THROW(createTable(s.rt(), *findTable("Company"), dir.prefix()), RuntimeError) << "never replaces a table";
  // consec: exactly two counter records.
  ASSERT_TRUE(NET_USE(s.rt(), dir.prefix() + "CONSEC", true, 10, "consec"));
  EXPECT_EQ(s.cur().reccount(), 2u);
  // Text fields read back padded to their width, here "1" to 10 characters.
  s.cur().goTo(2);
  EXPECT_EQ(s.cur().field("CODE").asText(), padRight("1", 10));
  s.areas().closeAll();

  // The weighing table under the alias WDATA, with the key texts that name the alias.
  ASSERT_TRUE(OPEN(s.rt(), dir.prefix(), "WData", "wdata->stat+wdata->truck", false, "WData", "wdata", "WDATA"));
  WorkArea& w = s.cur();
  // The second index, keyed on DTOS(DAYIN)+TMIN+TICKET1, is the one order 2 uses below.
  w.attachIndex(s.rt().paths().resolve(dir.prefix() + "wdata2.ntx"));
  EXPECT_EQ(w.indexes()[1].keyText, "DTOS(DAYIN)+TMIN+TICKET1");
  struct Visit {
    const char* stat;
    std::string truck;
    int day;
    const char* time;
    const char* ticket;
  };
  // Two visits on day 16 with stat "1" and one on day 15 with stat "2"; the second truck text goes
  // through tis like the other non-ASCII values.
  const Visit visits[] = {{"2", "70-1234", 15, "09:00:00", "0000000001"},
                          {"1", tis("กข-1234"), 16, "08:30:00", "0000000002"},
                          {"1", "70-0001", 16, "07:00:00", "0000000003"}};
  for (const Visit& v : visits) {
    ASSERT_TRUE(ADD_REC(s.rt(), 0));
    w.setField("STAT", Value::text(v.stat));
    w.setField("TRUCK", Value::text(v.truck));
    w.setField("DAYIN", Value::date(test::ymd(2026, 12, v.day)));
    w.setField("TMIN", Value::text(v.time));
    w.setField("TICKET1", Value::text(v.ticket));
    w.commit();
    s.areas().unlockAll();
  }
  // The first key is STAT then TRUCK, so "170-0001" is stat "1" plus the third visit's truck;
  // truck 70-1234 was stored with stat "2", so the hard seek fails and leaves the area at the end
  // position.
  EXPECT_TRUE(w.seekValue(Value::text("170-0001"), false)) << "a truck's pending weigh-in";
  EXPECT_FALSE(w.seekValue(Value::text("170-1234"), false)) << "that truck's weighing is complete";
  EXPECT_TRUE(w.eof());
  w.setOrder(2);
  // Order 2 sorts by DTOS day, then time: day 15 (ticket 1) first, then day 16 at 07:00 (ticket 3)
  // before 08:30 (ticket 2).
  std::vector<std::string> tickets;
  for (w.goTop(); !w.eof(); w.skip()) tickets.push_back(w.field("TICKET1").asText());
  EXPECT_EQ(tickets, (std::vector<std::string>{"0000000001", "0000000003", "0000000002"}));
}

// The created Userlist is swapped for one with the legacy width in field 3; a password written
// shared must read back unchanged after OPEN, which finds no Userlist.NTX left on disk.
TEST_F(SiteTest, AUserlistWithTheOldPasswordWidthStillOpensAndReads) {
  std::filesystem::remove(dir / "Userlist.DBF");
  std::filesystem::remove(dir / "Userlist.NTX");
  FieldList old = findTable("Userlist")->fields;
  old[3].width = kLegacyPassWidth;
  // Created as USERLIST.DBF although the removed file was Userlist.DBF, then opened as USERLIST
  // and as Userlist, so the opens must match the name without regard to case.
  DbfFile::create(dir / "USERLIST.DBF", old, test::ymd(2020, 1, 1));
  ASSERT_TRUE(NET_USE(s.rt(), dir.prefix() + "USERLIST", false, 5));
  ASSERT_TRUE(ADD_REC(s.rt(), 0));
  s.cur().setField("CODE", Value::text("ADMIN"));
  s.cur().setField("PASS_W", Value::text("x1y2z3"));
  s.cur().commit();
  s.areas().closeAll();
  ASSERT_TRUE(OPEN(s.rt(), dir.prefix(), "Userlist", "code", false, "Userlist", "Userlist"));
  ASSERT_TRUE(s.cur().seekValue(Value::text("ADMIN"), false));
  EXPECT_EQ(s.cur().field("PASS_W").asText(), "x1y2z3");
}

// True only when perl can load both XBase and XBase::Index; any nonzero status, a missing perl
// included, makes the test skip.
bool haveXBase() { return std::system("perl -MXBase -MXBase::Index -e 1 >/dev/null 2>&1") == 0; }

// Collects everything the command writes to its standard output; if popen fails the result is
// empty, so the test's comparison fails instead of crashing.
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

// Two lower-case hex digits per byte, so keys with bytes above 0x7F compare as plain text, e.g.
// "A1" gives "4131".
std::string hex(const std::string& s) {
  std::string h;
  char b[3];
  // Taking each byte as unsigned char keeps bytes above 0x7F from printing as negative,
  // sign-extended values.
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x", c);
    h += b;
  }
  return h;
}

// The Company index as we walk it and as XBase::Index walks the NTX file must list the same key
// bytes with the same record numbers in the same order.
TEST_F(SiteTest, PerlXBaseWalksOurIndexKeysInOurOrderIncludingThaiKeys) {
  if (!haveXBase()) GTEST_SKIP() << "perl XBase module not installed";
  ASSERT_TRUE(OPEN(s.rt(), dir.prefix(), "Company", "code", false, "Company", "Company"));
  WorkArea& c = s.cur();
  std::vector<std::string> codes = {tis("ข001"), "B", tis("ก"), "A10", tis("กข"), "A2", "0", "z"};
  // 7919 shares no factor with 1000, so i from 0 to 299 gives 300 distinct values in scrambled
  // order, e.g. i = 1 gives "N0919" and i = 2 gives "N0838".
  for (int i = 0; i < 300; ++i) codes.push_back("N" + ZERO(i * 7919 % 1000, 4));  // enough for page splits
  for (const std::string& code : codes) {
    ASSERT_TRUE(ADD_REC(s.rt(), 0));
    c.setField("CODE", Value::text(code));
    c.setField("NAME", Value::text(tis("บริษัท ") + code));
  }
  c.commit();
  s.areas().unlockAll();
  std::string ours;
  // Each line holds the padded CODE in hex, blanks included, then the record number, the format
  // walk.pl prints.
  for (c.goTop(); !c.eof(); c.skip()) ours += hex(c.field("CODE").asText()) + " " + std::to_string(c.recno()) + "\n";
  test::writeFile(dir / "walk.pl",
                  "use XBase::Index; my $i = XBase::Index->new($ARGV[0], type => 'C') or die XBase::Index->errstr;"
                  "$i->prepare_select; while (my ($k, $v) = $i->fetch) { print unpack('H*', $k), \" $v\\n\"; }");
  // Standard error is merged in, so a perl failure shows up in the mismatch rather than as empty
  // output.
  std::string theirs = run("perl " + (dir / "walk.pl").string() + " " + (dir / "Company.NTX").string() + " 2>&1");
  EXPECT_EQ(theirs, ours);
  // And the records behind those keys read the same through XBase.
  test::writeFile(dir / "read.pl",
                  "use XBase; my $t = XBase->new($ARGV[0]) or die XBase->errstr;"
                  "my @r = $t->get_record(2); print unpack('H*', $r[2]), \"\\n\";");
  // XBase numbers records from 0 and puts the deletion flag before the fields, so element 2 of
  // get_record(2) is NAME of the third record, made from codes[2]; the expected text carries no
  // trailing blanks.
  EXPECT_EQ(run("perl " + (dir / "read.pl").string() + " " + (dir / "Company.DBF").string() + " 2>&1"),
            hex(tis("บริษัท ") + codes[2]) + "\n");
}

}  // namespace
}  // namespace kelvo
