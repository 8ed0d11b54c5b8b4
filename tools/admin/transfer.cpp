// kelvo-admin transfer: the site transfer from the command line.
//   transfer line DIR TABLE --recno N   prints the transfer record of record N of TABLE (one
//       of the nine tables that travel) as it goes on the line: code-page-874 bytes, the
//       checksum and CR LF, for comparing with what another installation sends.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "exchange/transfer_record.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/site_dirs.h"

namespace kelvo::admin {

extern const Command kTransfer;

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fprintf(stderr,
               "usage: kelvo-admin transfer line DIR TABLE --recno N\n"
               "  TABLE: WData Audit Company Product Cartype TruckDT Subcon Userlist Replist\n");
  return 2;
}

// The record type of a table name, 0 when the table does not travel.
int typeOfTable(const std::string& name) {
  for (int t = 1; t <= exchange::kRecordTypes; ++t)
    if (iequals(exchange::recordLayout(t).table, name)) return t;
  const TableDef* def = findTable(name);
  if (!def) return 0;
  for (int t = 1; t <= exchange::kRecordTypes; ++t)
    if (iequals(exchange::recordLayout(t).table, def->file)) return t;
  return 0;
}

int runLine(const Args& args) {
  if (args.size() != 5 || args[3] != "--recno") return usage();
  fs::path site = args[1];
  int type = typeOfTable(args[2]);
  if (type == 0) {
    std::fprintf(stderr, "kelvo-admin transfer line: %s is not a table that is transferred\n", args[2].c_str());
    return usage();
  }
  char* end = nullptr;
  long recno = std::strtol(args[4].c_str(), &end, 10);
  if (args[4].empty() || *end || recno < 1) {
    std::fprintf(stderr, "kelvo-admin transfer line: --recno takes a record number from 1\n");
    return 2;
  }
  std::error_code ec;
  if (!fs::exists(siteConfigFile(site), ec)) {
    std::fprintf(stderr, "kelvo-admin transfer line: no site in %s (KELVO.INI missing)\n", site.c_str());
    return 1;
  }
  const TableDef* def = findTable(exchange::recordLayout(type).table);
  AdminStation station(site);
  Runtime& rt = station.rt;
  std::string dir = siteDirectory(site, *def);
  std::fprintf(stderr, "kelvo-admin transfer line: %s%s.DBF\n", toUtf8Lossy(dir).c_str(), def->file.c_str());
  WorkAreas& w = workAreas(rt);
  w.select(0);
  if (!rt.paths().exists(dir + def->file + ".DBF")) {
    std::fprintf(stderr, "kelvo-admin transfer line: %s.DBF is missing\n", def->file.c_str());
    return 1;
  }
  if (!NET_USE(rt, dir + def->file, false, 5, def->alias)) {
    std::fprintf(stderr, "kelvo-admin transfer line: %s.DBF is held exclusively by a workstation\n", def->file.c_str());
    return 1;
  }
  WorkArea& a = w.current();
  if (static_cast<std::uint32_t>(recno) > a.reccount()) {
    std::fprintf(stderr, "kelvo-admin transfer line: %s has %u records; there is no record %ld\n", def->file.c_str(),
                 a.reccount(), recno);
    return 1;
  }
  a.goTo(static_cast<std::uint32_t>(recno));
  if (a.deleted())
    std::fprintf(stderr, "kelvo-admin transfer line: record %ld is marked deleted and is never sent\n", recno);
  std::string line = exchange::transferRecord(type, a);
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

int run(const Args& args) {
  if (args.empty()) return usage();
  try {
    if (args[0] == "line") return runLine(args);
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin transfer: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  }
  return usage();
}

}  // namespace

const Command kTransfer{"transfer", "transfer line DIR TABLE --recno N   print the transfer record of one record", run};

}  // namespace kelvo::admin
