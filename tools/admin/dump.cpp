// kelvo-admin dump DIR TABLE [--order N]: prints a table of the site as UTF-8 CSV, in
// record order or in the order of its index N, with the deletion mark ("*") as the first
// column. kelvo-admin dump FILE prints a table file that is no site's (a backup) the same
// way, in record order, opened only for reading (a backup on read-only media can be read);
// a save left half-done in it is rolled back first when its folder may be written, and is
// an error otherwise. Text loses its trailing blanks; numbers are written as stored, dates as yyyymmdd.
// The user table's TRUSTEE column shows the rights held by number and name ("1 การบันทึก
// ข้อมูลการชั่ง; 11 การพิมพ์บัตรชั่งซ้ำใหม่", the numbers kelvo-admin user --rights takes); the
// users' password hashes never leave the site this way: its PASS_W column is blank.
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "shell/trustee.h"
#include "storage/journal.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/console_messages.h"
#include "tools/admin/csv_cell.h"
#include "tools/admin/options.h"
#include "tools/admin/rights_text.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kDump;

namespace {

namespace fs = std::filesystem;

std::string cell(const DbfField& f, const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: return csvCell(toUtf8Lossy(rtrimBlanks(v.asText())));
    case Value::Type::Number: return std::string(trimBlanks(formatNumber(v.num(), f.width, f.decimals)));
    case Value::Type::Date: return v.asDate().empty() ? std::string() : v.asDate().dtos();
    case Value::Type::Logical: return v.asLogical() ? "T" : "F";
    default: return {};
  }
}

// A column whose content is a secret: printed blank. A backup of the user table holds it too.
bool secretColumn(const DbfField& f) { return iequals(f.name, "PASS_W"); }

// One record as a CSV line; `rights` turns a TRUSTEE field into the rights by name.
std::string csvLine(bool deleted, const std::vector<DbfField>& fields, bool rights,
                    const std::function<void(int, Value&)>& read) {
  std::string line = deleted ? "*" : "";
  Value v;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    line += ",";
    if (secretColumn(fields[i])) continue;
    read(static_cast<int>(i), v);
    if (rights && fields[i].name == "TRUSTEE")
      line += csvCell(rightsByName(v.asText()));
    else
      line += cell(fields[i], v);
  }
  return line;
}

std::string headerLine(const std::vector<DbfField>& fields) {
  std::string line = "DELETED";
  for (const DbfField& f : fields) line += "," + f.name;
  return line;
}

// A table file of no site: read-only at the file level. A hot journal beside it is rolled back
// through the engine first, which needs its folder writable.
int dumpFile(const fs::path& file) {
  std::fprintf(stderr, tr("kelvo-admin dump: file %s\n"), file.c_str());
  fs::path journal = Journal::journalPathFor(file);
  std::error_code ec;
  if (fs::exists(journal, ec) && fs::file_size(journal, ec) > 0) {
    if (auto problem = accessProblem(file, Access::Replace)) {
      std::fprintf(stderr,
                   tr("kelvo-admin dump: %s: a save was left half-done (%s) and cannot be rolled back here: %s\n"),
                   file.c_str(), journal.filename().c_str(), problem->c_str());
      return 1;
    }
    ConsoleMessages messages;
    Runtime rt(Platform{nullptr, &messages});
    installExpressions(rt);
    WorkAreas& w = workAreas(rt);
    if (!w.current().open(file, "DUMPED", false)) {
      std::fprintf(stderr, "kelvo-admin dump: %s: %s\n", file.c_str(), whyNotOpened(file, Access::ReadWrite).c_str());
      return 1;
    }
    w.closeAll();  // rolled back at the open
  }
  std::unique_ptr<DbfFile> t = DbfFile::open(file, Env::system(), true);
  const std::vector<DbfField>& fields = t->fields();
  bool rights = t->fieldIndex("TRUSTEE") >= 0 && t->fieldIndex("PASS_W") >= 0;
  std::printf("%s\n", headerLine(fields).c_str());
  std::string rec(static_cast<std::size_t>(t->recordLength()), ' ');
  for (std::uint32_t n = 1; n <= t->recordCount(); ++n) {
    t->readRecord(n, rec.data());
    std::printf("%s\n", csvLine(rec[0] == '*', fields, rights, [&](int i, Value& v) {
                  readFieldInto(fields[static_cast<std::size_t>(i)], rec.data(), v);
                }).c_str());
  }
  return 0;
}

int runDump(const Options& line) {
  const Options* o = &line;
  // One argument naming a file: a table of no site (a backup).
  std::error_code ec;
  if (o->positional().size() == 1) {
    const std::string& file = o->positional()[0];
    if (!o->value("--order") && fs::is_regular_file(file, ec)) {
      try {
        return dumpFile(fs::absolute(file));
      } catch (const RuntimeError& e) {
        std::fprintf(stderr, "kelvo-admin dump: %s\n", toUtf8Lossy(e.what()).c_str());
        return 1;
      }
    }
    return usageOf(kDump);
  }
  fs::path site = o->positional()[0];
  const TableDef* def = findTable(o->positional()[1]);
  if (!def) {
    std::fprintf(stderr, tr("kelvo-admin dump: no table %s in a site (tables:"), o->positional()[1].c_str());
    for (const TableDef& d : persistentTables()) std::fprintf(stderr, " %s", d.file.c_str());
    std::fprintf(stderr, ")\n");
    return 2;
  }
  int order = 0;
  if (auto orderText = o->value("--order")) {
    char* end = nullptr;
    long n = std::strtol(orderText->c_str(), &end, 10);
    if (orderText->empty() || *end || n < 1 || n > static_cast<long>(def->indexes.size())) {
      std::fprintf(stderr, tr("kelvo-admin dump: %s has %zu index(es); --order takes 1 to %zu\n"), def->file.c_str(),
                   def->indexes.size(), def->indexes.size());
      return 2;
    }
    order = static_cast<int>(n);
  }
  if (!siteExists(site)) return noSite("dump", site);
  announceSite("dump", site);
  AdminStation station(site);
  Runtime& rt = station.rt;
  std::string dir = siteDirectory(site, *def);
  WorkAreas& w = workAreas(rt);
  w.select(0);
  std::filesystem::path table = rt.paths().resolve(dir + def->file + ".DBF");
  // An account that may not write the site reads it only; everyone else opens it as the
  // program does, rolling back a save a workstation left half-done.
  bool readOnly = tableAccessProblem(table).has_value();
  auto problem = rt.paths().exists(dir + def->file + ".DBF") ? accessProblem(table, Access::Read) : std::nullopt;
  if (problem ||
      !(readOnly ? openReadOnly(rt, dir + def->file, 5, def->alias) : NET_USE(rt, dir + def->file, false, 5, def->alias))) {
    std::string why = problem ? *problem : whyNotOpened(table, readOnly ? Access::Read : Access::ReadWrite);
    if (why == inUseByAnother()) why = tr("held exclusively by another workstation");
    std::fprintf(stderr, "kelvo-admin dump: %s: %s\n", table.c_str(), why.c_str());
    return 1;
  }
  WorkArea& a = w.current();
  if (order > 0) {
    for (const IndexDef& ix : def->indexes) a.attachIndex(rt.paths().resolve(dir + ix.file + ".NTX"));
    a.setOrder(order);
  }
  const auto& fields = a.table().fields();
  bool users = iequals(def->file, "Userlist");
  std::printf("%s\n", headerLine(fields).c_str());
  WorkArea::ReadAhead batches(a);
  for (a.goTop(); !a.eof(); a.skip())
    std::printf("%s\n", csvLine(a.deleted(), fields, users, [&](int i, Value& v) { a.readField(i, v); }).c_str());
  return 0;
}

}  // namespace

extern const Command kDump = {.name = "dump",
                              .usage = N_("dump DIR TABLE [--order N] | dump FILE"),
                              .main = runDump,
                              .options = {{"--order", "N"}},
                              .positional = {1, 2}};

}  // namespace kelvo::admin
