// kelvo-admin hq summary --db CONNINFO --from YYYY-MM-DD --to YYYY-MM-DD [--by site|day|customer|product]
// [--csv FILE]: tonnage, trips and amounts across the sites that publish into a head office
// database (headoffice/publish.h), read by SQL from its view kelvo.weighing. It works on the
// database, not on a site: the database's own grants decide who may read it.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "headoffice/publish.h"
#include "tools/admin/commands.h"
#include "tools/admin/csv_cell.h"
#include "tools/admin/head_office_messages.h"
#include "tools/admin/site_session.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kHq;

namespace {

namespace fs = std::filesystem;

int run(const Args& args) {
  auto o = parseOptions(args, {"--db", "--from", "--to", "--by", "--csv"}, {}, "hq");
  if (!o || o->positional.size() != 1 || o->positional[0] != "summary" || !o->values.count("--db"))
    return std::fprintf(stderr, tr("usage: kelvo-admin %s\n"), tr(kHq.usage)), 2;
  auto from = o->date("--from", "hq"), to = o->date("--to", "hq");
  if (!from || !to) return 2;
  const std::string by = o->values.count("--by") ? o->values.at("--by") : "site";
  if (by != "site" && by != "day" && by != "customer" && by != "product") {
    std::fprintf(stderr, tr("kelvo-admin hq: --by takes site, day, customer or product\n"));
    return 2;
  }
  std::vector<std::vector<std::string>> rows;
  try {
    headoffice::Connection c(o->values.at("--db"));
    rows = headoffice::summary(c, o->values.at("--from"), o->values.at("--to"), by);
  } catch (const headoffice::PublishError& e) {
    std::fprintf(stderr, "kelvo-admin hq: %s\n", headOfficeErrorText(e).c_str());
    return 1;
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (const std::string& cell : row) line += (line.empty() ? "" : ",") + csvCell(cell);
    text += line + "\n";
  }
  if (o->values.count("--csv")) {
    // Written under a temporary name and renamed when complete.
    fs::path file = fs::absolute(o->values.at("--csv"));
    fs::path temp = file.parent_path() / ("." + file.filename().string() + "-" + std::to_string(::getpid()));
    {
      std::ofstream out(temp, std::ios::binary);
      out << text;
      out.close();
      if (!out) {
        std::error_code ec;
        fs::remove(temp, ec);
        std::fprintf(stderr, tr("kelvo-admin hq: %s cannot be written\n"), file.c_str());
        return 1;
      }
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) {
      fs::remove(temp, ec);
      std::fprintf(stderr, tr("kelvo-admin hq: %s cannot be written\n"), file.c_str());
      return 1;
    }
  } else {
    std::fputs(text.c_str(), stdout);
  }
  if (rows.size() <= 1) {
    std::fprintf(stderr, tr("kelvo-admin hq: no completed weighings in the period\n"));
    return 3;
  }
  return 0;
}

}  // namespace

extern const Command kHq = {
    "hq",
    N_("hq summary --db CONNINFO --from YYYY-MM-DD --to YYYY-MM-DD [--by site|day|customer|product] [--csv FILE]"),
    run,
    N_("  Tonnage, trips and amounts of the completed weighings of every site that publishes into the head\n"
       "  office database (kelvo-admin publish), weighings purged at their site included, as CSV. Needs no\n"
       "  site and no log-in: the database's grants decide who reads it.\n")};

}  // namespace kelvo::admin
