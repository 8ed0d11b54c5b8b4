// kelvo-admin dump DIR TABLE [--order N]: prints a table of the site as UTF-8 CSV, in
// record order or in the order of its index N, with the deletion mark ("*") as the first
// column. Text loses its trailing blanks; numbers are written as stored, dates as yyyymmdd.
// The user table's TRUSTEE column shows the numbers of the rights held ("1 2 11"); the
// users' password hashes never leave the site this way: its PASS_W column is blank.
#include <cstdio>
#include <cstdlib>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/site_dirs.h"

namespace kelvo::admin {

extern const Command kDump;

namespace {

namespace fs = std::filesystem;

std::string csv(std::string s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string cell(const DbfField& f, const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: return csv(toUtf8Lossy(rtrimBlanks(v.asText())));
    case Value::Type::Number: return std::string(trimBlanks(formatNumber(v.num(), f.width, f.decimals)));
    case Value::Type::Date: return v.asDate().empty() ? std::string() : v.asDate().dtos();
    case Value::Type::Logical: return v.asLogical() ? "T" : "F";
    default: return {};
  }
}

// A column whose content is a secret: printed blank.
bool secretColumn(const TableDef& def, const DbfField& f) {
  return iequals(def.file, "Userlist") && iequals(f.name, "PASS_W");
}

int runDump(const Args& args) {
  int rc = 0;
  auto o = commandLine(kDump, args, 2, {"--order"}, {}, &rc);
  if (!o) return rc;
  fs::path site = o->positional()[0];
  const TableDef* def = findTable(o->positional()[1]);
  if (!def) {
    std::fprintf(stderr, "kelvo-admin dump: no table %s in a site (tables:", o->positional()[1].c_str());
    for (const TableDef& d : persistentTables()) std::fprintf(stderr, " %s", d.file.c_str());
    std::fprintf(stderr, ")\n");
    return 2;
  }
  int order = 0;
  if (auto orderText = o->value("--order")) {
    char* end = nullptr;
    long n = std::strtol(orderText->c_str(), &end, 10);
    if (orderText->empty() || *end || n < 1 || n > static_cast<long>(def->indexes.size())) {
      std::fprintf(stderr, "kelvo-admin dump: %s has %zu index(es); --order takes 1 to %zu\n", def->file.c_str(),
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
  auto problem = rt.paths().exists(dir + def->file + ".DBF") ? accessProblem(table, Access::ReadWrite) : std::nullopt;
  if (problem || !NET_USE(rt, dir + def->file, false, 5, def->alias)) {
    std::string why = problem ? *problem : whyNotOpened(table, Access::ReadWrite);
    if (why == "in use by another workstation") why = "held exclusively by another workstation";
    std::fprintf(stderr, "kelvo-admin dump: %s: %s\n", table.c_str(), why.c_str());
    return 1;
  }
  WorkArea& a = w.current();
  if (order > 0) {
    for (const IndexDef& ix : def->indexes) a.attachIndex(rt.paths().resolve(dir + ix.file + ".NTX"));
    a.setOrder(order);
  }
  const auto& fields = a.table().fields();
  // The user table's rights are characters 0x02 for "held": shown as the numbers of the
  // rights held ("1 2 11"), as kelvo-admin user --rights takes them.
  bool users = iequals(def->file, "Userlist");
  auto rightsHeld = [](const std::string& trustee) {
    std::string held;
    for (std::size_t i = 0; i < trustee.size() && i < 14; ++i)
      if (trustee[i] == '\x02') held += (held.empty() ? "" : " ") + std::to_string(i + 1);
    return held;
  };
  std::string line = "DELETED";
  for (const DbfField& f : fields) line += "," + f.name;
  std::printf("%s\n", line.c_str());
  Value v;
  for (a.goTop(); !a.eof(); a.skip()) {
    line = a.deleted() ? "*" : "";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      line += ",";
      if (secretColumn(*def, fields[i])) continue;
      a.readField(static_cast<int>(i), v);
      if (users && fields[i].name == "TRUSTEE")
        line += cell(fields[i], Value::text(rightsHeld(v.asText())));
      else
        line += cell(fields[i], v);
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

}  // namespace

extern const Command kDump = {"dump", "dump DIR TABLE [--order N]", runDump};

}  // namespace kelvo::admin
