// kelvo-admin init, check, reindex and dump, run as the site administrator runs them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "core/cp874.h"
#include "core/text.h"
#include "storage/table_defs.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/process.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;

using AdminRun = test::ProcessRun;

// Runs the kelvo-admin binary at the KELVO_ADMIN path with `args` as one command line; the
// returned run carries the exit code and the captured output that every test below inspects.
AdminRun admin(const std::string& args) {
  return test::runCommandLine(KELVO_ADMIN, args);
}

// Each test starts from a freshly initialised site in its own temporary directory, so tests never
// see each other's records or damage.
class AdminTest : public ::testing::Test {
 protected:
  // Every test relies on `init` having succeeded; a failed init stops the test here with the
  // tool's output.
  void SetUp() override {
    site = dir / "site";
    AdminRun r = admin("init " + site.string());
    ASSERT_EQ(r.code, 0) << r.out;
  }
  // OPEN and NET_USE take a path prefix to which the table name is appended, hence the trailing
  // slash.
  std::string prefix() { return site.string() + "/"; }
  // Appends three weighings in the order B-2, A-1, C-3, so they become records 1, 2 and 3, and
  // their index order differs from their record order.
  void addWeighings(Station& s) {
    ASSERT_TRUE(OPEN(s.rt(), prefix(), "WData", "stat+truck", false, "WData", "WData", "WDATA"));
    // Attaches the second weighing index as well, so each commit below also updates WData2.NTX.
    s.cur().attachIndex(site / "WData2.NTX");
    const char* trucks[] = {"B-2", "A-1", "C-3"};
    int day = 20;
    for (const char* t : trucks) {
      ASSERT_TRUE(ADD_REC(s.rt(), 0));
      s.cur().setField("STAT", Value::text("1"));
      s.cur().setField("TRUCK", Value::text(t));
      // The comma inside the remark makes the dump quote this field.
      s.cur().setField("REMARK1", Value::text(tis("หิน, ทราย")));
      // `day--` dates B-2 on the 20th, A-1 on the 19th and C-3 on the 18th, so ordering by date
      // reverses the truck order.
      s.cur().setField("DAYIN", Value::date(test::ymd(2026, 12, day--)));
      s.cur().setField("W1", Value::number(15230));
      s.cur().commit();
      // Releases the locks held by the workstation before the next append.
      s.areas().unlockAll();
    }
    s.areas().closeAll();
  }
  TempDir dir;
  std::filesystem::path site;
};

TEST_F(AdminTest, InitMakesASoundSiteAndRefusesToMakeItTwice) {
  for (const TableDef& d : persistentTables()) {
    // Every persistent table must have its DBF file and one NTX file for each of its indexes.
    EXPECT_TRUE(std::filesystem::exists(site / (d.file + ".DBF"))) << d.file;
    for (const IndexDef& ix : d.indexes) EXPECT_TRUE(std::filesystem::exists(site / (ix.file + ".NTX"))) << ix.file;
  }
  EXPECT_TRUE(std::filesystem::is_directory(site / "work"));
  std::string ini = test::readFile(site / "KELVO.INI");
  EXPECT_NE(ini.find("[Path]"), std::string::npos);
  // The INI file uses CRLF line ends and a relative table path, so the site still works after the
  // folder is moved.
  EXPECT_NE(ini.find("Table=.\\\r\n"), std::string::npos) << ini;  // the site's own folder, wherever it is
  struct stat st {};
  ASSERT_EQ(::stat((site / "KELVO.INI").c_str(), &st), 0);
  // Only the permission bits are compared. Owner read/write and group read leave no access for
  // other accounts.
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "it holds the unlock code: not for other accounts";
  AdminRun again = admin("init " + site.string());
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.out.find("already holds a site"), std::string::npos);
  // The refused second init must leave the existing configuration byte for byte as it was.
  EXPECT_EQ(test::readFile(site / "KELVO.INI"), ini);
  AdminRun check = admin("check " + site.string());
  EXPECT_EQ(check.code, 0) << check.out;
  // The check prints a status word padded to a fixed width before the file name; a fresh site's
  // consec table already holds 2 records.
  EXPECT_NE(check.out.find("ok     consec.DBF: 2 records"), std::string::npos) << check.out;
}

TEST_F(AdminTest, DumpPrintsCsvInIndexOrderWithTheDeletionMark) {
  {
    Station s;
    addWeighings(s);
    ASSERT_TRUE(NET_USE(s.rt(), prefix() + "WData", false, 5));
    // Record 2 is A-1; it is marked deleted so the dump's first column can be checked.
    s.cur().goTo(2);
    ASSERT_TRUE(REC_LOCK(s.rt(), 0));
    s.cur().setDeleted(true);
    s.areas().closeAll();
  }
  AdminRun r = admin("dump " + site.string() + " wdata --order 1");
  ASSERT_EQ(r.code, 0) << r.out;
  std::vector<std::string> lines;
  // Splits the output into lines. Output and standard error arrive mixed, so the line naming the
  // site is dropped.
  for (std::size_t at = 0; at < r.out.size();) {
    std::size_t nl = r.out.find('\n', at);
    std::string line = r.out.substr(at, nl - at);
    if (line.rfind("kelvo-admin dump: site ", 0) != 0) lines.push_back(line);  // the site named on standard error
    at = nl + 1;
  }
  // Four lines are expected: the CSV header plus the three weighings, the deleted one included.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 19), "DELETED,STAT,TRUCK,");
  // In STAT+TRUCK order, A-1 comes first. It is the deleted record, so its row begins with the `*`
  // mark and its empty fields show as bare commas.
  EXPECT_EQ(lines[1].substr(0, 12), "*,1,A-1,,,,,") << "A-1 (record 2, marked) first by STAT+TRUCK";
  EXPECT_NE(lines[1].find(",\"หิน, ทราย\","), std::string::npos) << lines[1];
  // Dates are dumped as YYYYMMDD; A-1's DAYIN from addWeighings is the 19th.
  EXPECT_NE(lines[1].find(",20261219,"), std::string::npos);
  EXPECT_NE(lines[1].find(",15230,"), std::string::npos);
  EXPECT_EQ(lines[2].substr(0, 8), ",1,B-2,,");
  AdminRun byDate = admin("dump " + site.string() + " WDATA --order 2");
  EXPECT_NE(byDate.out.find("C-3"), std::string::npos);
  // Order 2 is the date index, in which C-3 (the 18th) precedes A-1 (the 19th).
  EXPECT_LT(byDate.out.find("C-3"), byDate.out.find("A-1")) << "C-3 weighed in first";
  // A missing index number and an unknown table are both usage errors with exit code 2.
  EXPECT_EQ(admin("dump " + site.string() + " wdata --order 3").code, 2);
  EXPECT_EQ(admin("dump " + site.string() + " nosuch").code, 2);
}

TEST_F(AdminTest, DumpOfUserlistLeavesThePasswordColumnBlank) {
  const std::string hash = "3f9a7c11d2e4b5a6978899aabbccddee";
  {
    Station s;
    ASSERT_TRUE(NET_USE(s.rt(), prefix() + "Userlist", false, 5));
    s.cur().attachIndex(site / "Userlist.NTX");
    ASSERT_TRUE(ADD_REC(s.rt(), 0));
    s.cur().setField("CODE", Value::text("SOMCHA"));
    s.cur().setField("NAME", Value::text("Somchai"));
    s.cur().setField("TRUSTEE", Value::text("\x02\x02\x01"));
    s.cur().setField("PASS_W", Value::text(hash));
    s.cur().setField("REMARKS", Value::text("night shift"));
    s.cur().commit();
    s.areas().closeAll();
  }
  // Both natural record order and index order must withhold the password.
  for (const char* order : {"", " --order 1"}) {
    AdminRun r = admin("dump " + site.string() + " userlist" + order);
    ASSERT_EQ(r.code, 0) << r.out;
    // Even a prefix of the stored hash must not appear anywhere in the output.
    EXPECT_EQ(r.out.find(hash.substr(0, 8)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DELETED,CODE,NAME,TRUSTEE,PASS_W,REMARKS\n"), std::string::npos) << r.out;
    // PASS_W appears as an empty field between TRUSTEE and REMARKS, while every other column is
    // dumped.
    EXPECT_NE(r.out.find(",SOMCHA,Somchai,1 การบันทึกข้อมูลการชั่ง; 2 การจัดทำรายงานต่างๆ,,night shift\n"), std::string::npos)
        << r.out;
  }
}

// check while another workstation saves: the records' keys in both weighing indexes move
// all the time (STAT, TRUCK and DAYIN change) and weigh-ins are appended, yet each record
// and its entries are compared as of one moment, and a save in progress (a record appended
// and not yet filled in, too) is never reported as damage.
TEST_F(AdminTest, CheckWhileAnotherProcessSavesReportsNoFault) {
  // The table is seeded with 400 records, so the saver's record numbers 1 to kRecords always
  // exist.
  constexpr std::uint32_t kRecords = 400;
  {
    Station s;
    ASSERT_TRUE(OPEN(s.rt(), prefix(), "WData", "stat+truck", false, "WData", "WData", "WDATA"));
    s.cur().attachIndex(site / "WData2.NTX");
    for (std::uint32_t i = 0; i < kRecords; ++i) {
      ASSERT_TRUE(ADD_REC(s.rt(), 0));
      s.cur().setField("STAT", Value::text("1"));
      s.cur().setField("TRUCK", Value::text("T-" + std::to_string(i)));
      s.cur().setField("DAYIN", Value::date(test::ymd(2026, 1 + i % 12, 1 + i % 28)));
      s.cur().commit();
    }
    s.areas().closeAll();
  }
  // The forked child acts as the other workstation. It leaves only through `_exit` or the final
  // SIGKILL, so it never returns into gtest.
  pid_t saver = fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    Station s;
    if (!OPEN(s.rt(), prefix(), "WData", "stat+truck", false, "WData", "WData", "WDATA")) _exit(2);
    s.cur().attachIndex(site / "WData2.NTX");
    for (std::uint32_t i = 0;; ++i) {  // until killed
      // Every fifth pass appends a blank record and then fills it; the other passes relock and
      // rewrite an existing record.
      if (i % 5 == 0) {  // a weigh-in: a blank record appended, then its fields saved
        if (!ADD_REC(s.rt(), 0)) _exit(3);
      } else {
        // `(i * 7919) % kRecords` plus one spreads the rewrites over records 1 to 400.
        s.cur().goTo(1 + (i * 7919) % kRecords);
        if (!REC_LOCK(s.rt(), 0)) _exit(3);
      }
      // STAT and DAYIN change on every save, so each record's keys move in both indexes.
      s.cur().setField("STAT", Value::text(i % 2 ? "2" : "1"));
      s.cur().setField("TRUCK", Value::text("S-" + std::to_string(i)));
      s.cur().setField("DAYIN", Value::date(test::ymd(2027, 1 + i % 12, 1 + i % 28)));
      s.cur().commit();
      s.areas().unlockAll();
    }
  }
  // Twelve consecutive checks run during the saves. The loop stops at the first failure, so only
  // one report is printed.
  for (int run = 0; run < 12; ++run) {
    AdminRun check = admin("check " + site.string());
    EXPECT_EQ(check.code, 0) << "run " << run << "\n" << check.out;
    if (check.code != 0) break;
  }
  int status = 0;
  // With WNOHANG, waitpid returns 0 only while the child is still running. A nonzero result means
  // the saver took an `_exit` path, so the checks above raced against nothing.
  EXPECT_EQ(waitpid(saver, &status, WNOHANG), 0) << "the saver stopped early";
  kill(saver, SIGKILL);
  waitpid(saver, &status, 0);
}

// Describes one kind of damage: how to inflict it, which file and fault text the check must
// report, and whether reindex alone makes the site sound again.
struct SiteDamage {
  const char* what;
  void (*apply)(const std::filesystem::path& site);
  const char* file;
  // The expected fault text after the file name. An empty text matches any fault reported for that
  // file.
  const char* fault;
  // If true, reindex must bring the check back to a clean result.
  bool reindexRepairs;
};

TEST_F(AdminTest, CheckFindsEachDamageAndReindexRepairsTheIndexes) {
  {
    Station s;
    addWeighings(s);
  }
  // Damage accumulates across cases. Every repairable index case comes before the table cases, so
  // each check after a reindex sees no lasting damage.
  const SiteDamage damages[] = {
      {"a record appended by another program without its keys",
       [](const std::filesystem::path& site) {
         Station s;
         // NET_USE opens the table without attaching any index, so the appended record 4 gets no
         // keys.
         ASSERT_TRUE(NET_USE(s.rt(), site.string() + "/WData", false, 5));
         ASSERT_TRUE(ADD_REC(s.rt(), 0));
         s.cur().setField("TRUCK", Value::text("D-4"));
         s.cur().commit();
       },
       "WData.NTX", "record 4 is not in the index", true},
      {"an index of garbage",
       [](const std::filesystem::path& site) { test::writeFile(site / "Company.NTX", std::string(2048, '\x7f')); },
       "Company.NTX", "", true},
      {"an index whose key size does not match its expression",
       [](const std::filesystem::path& site) {
         // Userlist.NTX is keyed on the 6-character CODE, so a copy of it cannot match Subcon's
         // key expression.
         std::filesystem::copy_file(site / "Userlist.NTX", site / "Subcon.NTX",
                                    std::filesystem::copy_options::overwrite_existing);
       },
       "Subcon.NTX", "Corruption detected: key size 6", true},
      {"a missing index", [](const std::filesystem::path& site) { std::filesystem::remove(site / "Audit.NTX"); },
       "Audit.NTX", "missing", true},
      {"a record count beyond the file",
       [](const std::filesystem::path& site) {
         std::string b = test::readFile(site / "Product.DBF");
         // In the DBF header, bytes 4–7 hold the record count. Setting the low byte to 50 claims
         // more records than the file holds.
         b[4] = 50;
         test::writeFile(site / "Product.DBF", b);
       },
       "Product.DBF", "Corruption detected: record count 50 is beyond the end of the file", false},
      {"a field of a type the system cannot read",
       [](const std::filesystem::path& site) {
         std::string b = test::readFile(site / "Subcon.DBF");
         // Field descriptors start at byte 32 and are 32 bytes each, with the type letter at
         // offset 11: 32 + 96 + 11 = 139 for the fourth field.
         b[32 + 32 * 3 + 11] = 'X';  // the fourth field, REMARKS
         test::writeFile(site / "Subcon.DBF", b);
       },
       "Subcon.DBF", "field REMARKS has type X, which the system cannot read", false},
      {"a field of another type than the system keeps there",
       [](const std::filesystem::path& site) {
         std::string b = test::readFile(site / "Cartype.DBF");
         b[32 + 32 * 2 + 11] = 'C';  // QIN, a number
         test::writeFile(site / "Cartype.DBF", b);
       },
       "Cartype.DBF", "field QIN has type C where the system keeps type N", false},
  };
  for (const SiteDamage& d : damages) {
    SCOPED_TRACE(d.what);
    d.apply(site);
    AdminRun check = admin("check " + site.string());
    EXPECT_EQ(check.code, 1);
    // Faults are reported as `FAULT  ` followed by the file name and the fault text.
    EXPECT_NE(check.out.find(std::string("FAULT  ") + d.file + ": " + d.fault), std::string::npos) << check.out;
    if (d.reindexRepairs) {
      AdminRun re = admin("reindex " + site.string());
      EXPECT_EQ(re.code, 0) << re.out;
      AdminRun after = admin("check " + site.string());
      EXPECT_EQ(after.code, 0) << after.out;
    }
  }
  // A damaged table does not stop the check: the tables after it are checked too.
  AdminRun goesOn = admin("check " + site.string());
  EXPECT_EQ(goesOn.code, 1);
  // The damaged tables and indexes earlier in the check do not stop Replist.NTX from being
  // checked.
  EXPECT_NE(goesOn.out.find("ok     Replist.NTX"), std::string::npos) << goesOn.out;
  // A damaged table: reindex reports it, names the file and leaves it as it was.
  std::string before = test::readFile(site / "Product.DBF");
  AdminRun re = admin("reindex " + site.string());
  EXPECT_EQ(re.code, 1);
  EXPECT_NE(re.out.find("Product.DBF"), std::string::npos) << re.out;
  // Reindex fails on the damaged table without writing to its DBF.
  EXPECT_EQ(test::readFile(site / "Product.DBF"), before);
}

// A journal someone placed beside a table, aimed at a file outside the site, is never
// applied: the table refuses to open and check names it; repair sets it aside (without
// --yes it only says so), and the table opens as its files hold it.
TEST_F(AdminTest, RepairSetsAsideAJournalAimedOutsideItsTable) {
  {
    Station s;
    addWeighings(s);
  }
  // The target file lies in the site's parent directory, outside the site.
  std::filesystem::path victim = site.parent_path() / "victim.txt";
  test::writeFile(victim, std::string(2048, 'v'));
  // Header (format 2, salt 0), then a file record naming the victim; its checksum does not
  // matter, the name alone makes the journal invalid... so it is sealed properly anyway.
  std::string jnl = std::string("KELVOJNL") + std::string("\x02\0\0\0\0\0\0\0", 8);
  std::string name = victim.string();
  // The file record is a tag byte, twelve further bytes, the name's length as two bytes (low byte
  // first), then the name.
  std::string rec = "F" + std::string(4, '\0') + std::string("\x00\x08\0\0\0\0\0\0", 8);
  rec += static_cast<char>(name.size() & 0xff);
  rec += static_cast<char>(name.size() >> 8);
  rec += name;
  // Checksum: FNV-1a constants applied to each whole 8-byte word read low byte first, then to each
  // remaining byte; the 64-bit result is folded to 32 bits and appended low byte first.
  std::uint64_t h = 14695981039346656037ull;
  std::size_t i = 0;
  for (; i + 8 <= rec.size(); i += 8) {
    std::uint64_t w = 0;
    for (int b = 7; b >= 0; --b) w = (w << 8) | static_cast<unsigned char>(rec[i + static_cast<std::size_t>(b)]);
    h = (h ^ w) * 1099511628211ull;
  }
  for (; i < rec.size(); ++i) h = (h ^ static_cast<unsigned char>(rec[i])) * 1099511628211ull;
  std::uint32_t sum = static_cast<std::uint32_t>(h ^ (h >> 32));
  for (int b = 0; b < 4; ++b) rec += static_cast<char>((sum >> (8 * b)) & 0xff);
  // A block record with 1024 bytes of filler follows the file record.
  jnl += rec + "B" + std::string(4, '\0') + std::string(8, '\0') + std::string("\x00\x04\0\0", 4) +
         std::string(1024, 'X') + std::string(4, '\0');
  std::filesystem::path journal = site / "WData.JNL";
  test::writeFile(journal, jnl);

  AdminRun check = admin("check " + site.string());
  EXPECT_EQ(check.code, 1);
  EXPECT_NE(check.out.find("WData.JNL"), std::string::npos) << check.out;
  AdminRun dry = admin("repair " + site.string());
  // Without `--yes`, repair only reports what it would do, exits 2 and leaves the journal
  // untouched.
  EXPECT_EQ(dry.code, 2) << dry.out;
  EXPECT_NE(dry.out.find("WData.JNL: journal not applied: it names " + name), std::string::npos) << dry.out;
  EXPECT_EQ(test::readFile(journal), jnl);
  AdminRun repair = admin("repair --yes " + site.string());
  EXPECT_EQ(repair.code, 0) << repair.out;
  EXPECT_NE(repair.out.find("WData.JNL: set aside as WData.JNL.invalid"), std::string::npos) << repair.out;
  // Setting aside renames the journal; its bytes are kept as they were.
  EXPECT_EQ(test::readFile(site / "WData.JNL.invalid"), jnl);
  // The file the journal names keeps all 2048 of its bytes.
  EXPECT_EQ(test::readFile(victim), std::string(2048, 'v'));
  EXPECT_EQ(admin("check " + site.string()).code, 0);
}

// A workstation killed between ADD_REC and the save of its fields leaves a blank record no
// index holds; a table appended to without its header leaves records the header does not
// count. check reports both in one pass and repair removes them, holding the table alone.
TEST_F(AdminTest, CheckReportsBlankRecordsAndAnUncountedTailAndRepairRemovesThem) {
  {
    Station s;
    addWeighings(s);
  }
  // Two workstations each append a blank record and are killed before saving it, leaving blank
  // records 4 and 5.
  for (int i = 0; i < 2; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Station s;
      if (!NET_USE(s.rt(), prefix() + "WData", false, 5) || !ADD_REC(s.rt(), 0)) ::_exit(3);
      ::raise(SIGKILL);  // cut off before the save
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WIFSIGNALED tells the kill apart from an `_exit(3)` taken because NET_USE or ADD_REC failed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the workstation was cut off, status " << status;
  }
  // Then a workstation appends a record whose header count never reaches the disk.
  std::string bytes = test::readFile(site / "WData.DBF");
  // A DBF file ends with the 0x1A end-of-file byte.
  ASSERT_EQ(bytes.back(), '\x1a');
  std::size_t recordLength = static_cast<std::size_t>(DbfFile::open(site / "WData.DBF")->recordLength());
  bytes.pop_back();
  // Drops the end byte, repeats the last record's bytes and restores the end byte. The file grows
  // by one record while the header count stays at 5.
  bytes += bytes.substr(bytes.size() - recordLength) + "\x1a";
  test::writeFile(site / "WData.DBF", bytes);
  const std::string damaged = test::readFile(site / "WData.DBF");

  AdminRun check = admin("check " + site.string());
  EXPECT_EQ(check.code, 1);
  EXPECT_NE(check.out.find("FAULT  WData.DBF: 2 blank records (4, 5) left by an interrupted append"), std::string::npos)
      << check.out;
  // Beyond record 5 lie the uncounted copy and the end byte: recordLength + 1 bytes.
  EXPECT_NE(check.out.find("FAULT  WData.DBF: " + std::to_string(recordLength + 1) +
                           " bytes after record 5 that the header does not count"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("ok     Company.DBF"), std::string::npos) << "the other tables are checked too";

  AdminRun dry = admin("repair " + site.string());
  EXPECT_EQ(dry.code, 2) << dry.out;
  EXPECT_NE(dry.out.find("WData.DBF: 2 blank records (4, 5)"), std::string::npos) << dry.out;
  EXPECT_EQ(test::readFile(site / "WData.DBF"), damaged);

  {
    // Another workstation holds WData open, so repair with `--yes` must refuse the table.
    Station other;
    ASSERT_TRUE(NET_USE(other.rt(), prefix() + "WData", false, 5));
    AdminRun refused = admin("repair " + site.string() + " --yes");
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.out.find((site / "WData.DBF").string() + ": in use by another workstation; nothing changed"),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(test::readFile(site / "WData.DBF"), damaged);
  }

  AdminRun repair = admin("repair --yes " + site.string());
  EXPECT_EQ(repair.code, 0) << repair.out;
  // The rebuilt date index holds exactly the three real weighings.
  EXPECT_NE(repair.out.find("WData2.NTX: 3 keys"), std::string::npos) << repair.out;
  AdminRun after = admin("check " + site.string());
  EXPECT_EQ(after.code, 0) << after.out;
  // The two blank records and the uncounted tail are removed, leaving records 1 to 3.
  EXPECT_EQ(DbfFile::open(site / "WData.DBF")->recordCount(), 3u);
  EXPECT_EQ(admin("repair " + site.string()).code, 0) << "nothing left to repair";
  Station s;
  ASSERT_TRUE(OPEN(s.rt(), prefix(), "WData", "stat+truck", false, "WData", "WData", "WDATA"));
  std::string trucks;
  // Fields come back padded, hence trimBlanks. The walk follows the STAT+TRUCK index, so the order
  // shows the index was rebuilt too.
  for (s.cur().goTop(); !s.cur().eof(); s.cur().skip()) trucks += std::string(trimBlanks(s.cur().field("TRUCK").asText())) + " ";
  EXPECT_EQ(trucks, "A-1 B-2 C-3 ") << "every weighing kept, in its index";
}

TEST_F(AdminTest, ReindexRefusesATableInUse) {
  Station s;
  // An open Company table on another workstation makes reindex refuse it.
  ASSERT_TRUE(OPEN(s.rt(), prefix(), "Company", "code", false, "Company", "Company"));
  std::string before = test::readFile(site / "Company.NTX");
  AdminRun re = admin("reindex " + site.string());
  EXPECT_EQ(re.code, 1);
  EXPECT_NE(re.out.find("Company.DBF: in use"), std::string::npos) << re.out;
  // The refused reindex leaves Company's index bytes unchanged.
  EXPECT_EQ(test::readFile(site / "Company.NTX"), before);
}

}  // namespace
}  // namespace kelvo
