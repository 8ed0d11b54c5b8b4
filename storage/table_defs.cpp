/*
 * Holds the fixed layout of the program's persistent tables and the helpers that create them and
 * name per-user work tables. makeTables builds every definition once into a static that
 * persistentTables hands out and findTable searches by either of two names. createTable writes a
 * new DBF from a definition and opens it exclusively in a free work area. It then seeds the consec
 * table, builds each index and commits, restoring the caller's selected area on the way out. Two
 * checks on user codes decide whether a code may become part of a file name.
 */
#include "storage/table_defs.h"

#include "storage/storage_error.h"

#include "core/error.h"
#include "core/text.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"

namespace kelvo {

namespace {

// Each entry lists three names, the fields and the indexes. A field is name, dBase type code (C
// character, N numeric, D date), width and, for numbers, decimals. An index is its file name and
// key expression.
std::vector<TableDef> makeTables() {
  std::vector<TableDef> t;
  // WData alone has two indexes. In the second, DTOS turns DAYIN into text so that it concatenates
  // with TMIN and TICKET1 into one character key.
  t.push_back({"WData",
               "CDRV2",
               "WDATA",
               {{"STAT", 'C', 1},     {"TRUCK", 'C', 20},    {"CARTYPE", 'C', 10},  {"COMPANY", 'C', 10},
                {"PRODUCT", 'C', 10}, {"SUBCON", 'C', 10},   {"REMARK1", 'C', 20},  {"REMARK2", 'C', 20},
                {"REMARK3", 'C', 20}, {"FACTOR", 'C', 1},    {"VATCASE", 'C', 1},   {"PRICE", 'N', 12, 4},
                {"RATE", 'N', 10, 3}, {"VAT_R", 'N', 10, 2}, {"TICKET1", 'C', 10},  {"DAYIN", 'D', 8},
                {"TMIN", 'C', 8},     {"W1", 'N', 6, 0},     {"TICKET2", 'C', 10},  {"DAYOUT", 'D', 8},
                {"TMOUT", 'C', 8},    {"W2", 'N', 6, 0},     {"ADJ_W1", 'N', 12, 4}, {"ADJ_W2", 'N', 12, 4},
                {"ADJ_M", 'N', 12, 4}, {"STAFF", 'C', 6},    {"PROCESS", 'C', 1},   {"PRINT1", 'N', 2, 0},
                {"PRINT2", 'N', 2, 0}, {"SCALEIN", 'N', 1, 0}, {"SCALEOUT", 'N', 1, 0}, {"LINK", 'C', 20}},
               {{"WData", "STAT+TRUCK"}, {"WData2", "DTOS(DAYIN)+TMIN+TICKET1"}}});
  t.push_back({"Audit",
               "CDRV2",
               "AUDIT",
               {{"DATE", 'D', 8},
                {"TIME", 'C', 8},
                {"TICKET", 'C', 10},
                {"STAFF", 'C', 6},
                {"DESCRIP", 'C', 20},
                {"OLDDATA", 'C', 20},
                {"NEWDATA", 'C', 20}},
               {{"Audit", "DTOS(DATE)+TIME"}}});
  t.push_back({"Company",
               "CDRV1",
               "COMPANY",
               {{"CODE", 'C', 10},
                {"NAME", 'C', 60},
                {"ADDR1", 'C', 60},
                {"ADDR2", 'C', 60},
                {"PLACE1", 'C', 60},
                {"PLACE2", 'C', 60},
                {"REMARKS", 'C', 60}},
               {{"Company", "CODE"}}});
  t.push_back({"Product",
               "CDRV1",
               "PRODUCT",
               {{"CODE", 'C', 10},
                {"NAME", 'C', 60},
                {"RATE", 'N', 10, 3},
                {"PRICE_K", 'N', 10, 3},
                {"PRICE_T", 'N', 10, 3},
                {"PRICE_Q", 'N', 10, 3},
                {"PRICE_C", 'N', 10, 3},
                {"REMARKS", 'C', 60}},
               {{"Product", "CODE"}}});
  t.push_back({"Cartype",
               "CDRV1",
               "CARTYPE",
               {{"CODE", 'C', 10},
                {"NAME", 'C', 60},
                {"QIN", 'N', 10, 0},
                {"QOUT", 'N', 10, 0},
                {"FACTOR", 'C', 1},
                {"LDATE", 'D', 8},
                {"REMARKS", 'C', 60}},
               {{"Cartype", "CODE"}}});
  t.push_back({"TruckDT",
               "CDRV1",
               "TRUCKDT",
               {{"CODE", 'C', 20},
                {"NAME", 'C', 60},
                {"DRIVER", 'C', 60},
                {"WEIGHT", 'N', 6, 0},
                {"LDATE", 'D', 8},
                {"REMARKS", 'C', 60}},
               {{"TruckDT", "CODE"}}});
  t.push_back({"Subcon",
               "CDRV1",
               "SUBCON",
               {{"CODE", 'C', 10}, {"NAME", 'C', 60}, {"DESCRIP", 'C', 60}, {"REMARKS", 'C', 60}},
               {{"Subcon", "CODE"}}});
  t.push_back({"Userlist",
               "CDRV1",
               "USERLIST",
               {{"CODE", 'C', 6},
                {"NAME", 'C', 60},
                {"TRUSTEE", 'C', 80},
                {"PASS_W", 'C', kPassWidth},
                {"REMARKS", 'C', 60}},
               {{"Userlist", "CODE"}}});
  t.push_back({"Replist", "CDRV1", "REPLIST", {{"CODE", 'C', 8}, {"NAME", 'C', 60}}, {{"Replist", "CODE"}}});
  // consec has one field and no index; createTable seeds it with two records.
  t.push_back({"consec", "CDRV1", "CONSEC", {{"CODE", 'C', 10}}, {}});
  return t;
}

}  // namespace

const std::vector<TableDef>& persistentTables() {
  // The static is built on the first call, only once even with concurrent callers, so references
  // and pointers into it stay valid for the program's life.
  static const std::vector<TableDef> tables = makeTables();  // immutable after first use
  return tables;
}

// A linear, case-insensitive match against either the file or the alias; the first match wins, and
// the result is nullptr when none matches.
const TableDef* findTable(std::string_view name) {
  for (const TableDef& d : persistentTables())
    if (iequals(d.file, name) || iequals(d.alias, name)) return &d;
  return nullptr;
}

const FieldList& scriptTableFields() {
  // Every script table has the same layout: a single 200-character text field named Code.
  static const FieldList fields = {{"Code", 'C', 200}};
  return fields;
}

// Refuses any dot as well as separators, colons and control characters, so "A.B" fails here though
// codeLeavesDirectory accepts it. An empty code passes.
bool codeIsFileSafe(std::string_view code) {
  for (unsigned char c : code)
    if (c == '/' || c == '\\' || c == ':' || c == '.' || c < 0x20 || c == 0x7F) return false;
  return true;
}

// Dots count only when the whole code, trimmed of blanks, is "." or ".."; separators, colons and
// control characters fail wherever they appear.
bool codeLeavesDirectory(std::string_view code) {
  std::string_view c = trimBlanks(code);
  if (c == "." || c == "..") return true;
  for (unsigned char ch : code)
    if (ch == '/' || ch == '\\' || ch == ':' || ch < 0x20 || ch == 0x7F) return true;
  return false;
}

std::string workTableName(Runtime& rt, std::string_view prefix, std::string_view userCode) {
  // A refused code fails with a create error that names prefix plus code as the file.
  if (codeLeavesDirectory(userCode)) {
    rt.fail(storageError(gencode::kCreate, storagecode::kCreate,
                         "Create error: the user code \"" + std::string(userCode) + "\" cannot name a work table",
                         std::string(prefix) + std::string(userCode)));
  }
  std::string out(prefix);
  // Blanks are dropped: prefix "WK" and user code "AB 1" give "WKAB1".
  for (char c : userCode)
    if (c != ' ') out.push_back(c);
  return out;
}

void createTable(Runtime& rt, const TableDef& def, std::string_view dir, std::string_view consecStart) {
  std::string base = std::string(dir) + def.file;
  std::filesystem::path path = rt.paths().resolve(base + ".DBF");
  std::error_code ec;
  // An existing table is never overwritten; the create fails before anything is written.
  if (std::filesystem::exists(path, ec)) {
    rt.fail(storageError(gencode::kCreate, storagecode::kCreate, "Create error: the table exists already",
                         path.string()));
  }
  DbfFile::create(path, def.fields, rt.clock().today());
  WorkAreas& w = workAreas(rt);
  // The caller's area number is saved, and area 0 picks a free area, so the new table opens
  // without touching the caller's tables.
  int saved = w.currentArea();
  w.select(0);
  WorkArea& a = w.current();
  // Restore closes the new table and reselects the saved area when the function ends, normally or
  // by an exception. A failure while closing is swallowed, because a destructor that throws during
  // unwinding would terminate the program.
  struct Restore {
    WorkAreas& w;
    WorkArea& a;
    int saved;
    ~Restore() {
      try {
        a.close();
      } catch (...) {
      }
      w.select(saved);
    }
  } restore{w, a, saved};
  // The table opens exclusively under the definition's alias with up to 5 seconds' wait; a new
  // table held elsewhere is reported as an open error.
  if (!NET_USE(rt, base, true, 5, def.alias)) {
    rt.fail(storageError(gencode::kOpen, storagecode::kOpen, "Open error: the new table is in use", path.string()));
  }
  if (iequals(def.file, "consec")) {
    // Two records, each with CODE set to consecStart, are appended before the indexes are built,
    // so the indexes include them.
    for (int i = 0; i < 2; ++i) {
      a.append();
      a.setField("CODE", Value::text(std::string(consecStart)));
    }
  }
  // Index files resolve against the same directory as the table.
  for (const IndexDef& ix : def.indexes) a.buildIndex(rt.paths().resolve(std::string(dir) + ix.file + ".NTX"), ix.key);
  // The commit writes the seeded records and the indexes before Restore closes the area.
  a.commit();
}

}  // namespace kelvo
