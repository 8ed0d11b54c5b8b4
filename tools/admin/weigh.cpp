// kelvo-admin weigh DIR --user CODE: a scripted operator at the weighing window of the site
// in DIR, without a display, for site rehearsals, automation and acceptance tests. The
// user's password is the first line of standard input (checked like the log-in, with that
// user's rights); every further line is one action of the operator (see
// weighing/script_session.h), and every event the operator would see or hear is printed on
// standard output. The W buttons read the configured port for real. At the end of input an
// open entry is cancelled. Exit code 0 unless the log-in or an error stopped the session.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "core/cp874.h"
#include "core/error.h"
#include "core/runtime.h"
#include "core/text.h"
#include "devices/devices.h"
#include "devices/port_map.h"
#include "reports/report_functions.h"
#include "shell/configuration.h"
#include "shell/trustee.h"
#include "shell/users.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tickets/ticket_functions.h"
#include "tools/admin/commands.h"
#include "tools/admin/password_input.h"
#include "tools/admin/site_config_copy.h"
#include "tools/admin/site_dirs.h"
#include "weighing/condition_rules.h"
#include "weighing/script_session.h"

namespace kelvo::admin {

extern const Command kWeigh;

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fprintf(stderr, "usage: kelvo-admin %s\n", kWeigh.usage);
  return 2;
}

// The first line of standard input, without echo when it is a terminal.
void say(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", toUtf8Lossy(std::string(trimBlanks(title))).c_str(), toUtf8Lossy(text).c_str());
}

int run(const Args& args) {
  std::optional<fs::path> site;
  std::string user;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--user" && i + 1 < args.size()) {
      user = args[++i];
    } else if (!args[i].empty() && args[i][0] != '-' && !site) {
      site = fs::path(args[i]);
    } else {
      return usage();
    }
  }
  if (!site || user.empty()) return usage();
  std::error_code ec;
  if (!fs::is_directory(*site, ec)) {
    std::fprintf(stderr, "kelvo-admin weigh: %s is not a directory\n", site->string().c_str());
    return 2;
  }
  std::optional<std::string> password = readPassword();
  // The program runs in the site's directory: its relative paths (".\") start there.
  fs::current_path(*site);

  weighing::ScriptSession session(std::cin, std::cout);
  Runtime rt(Platform{nullptr, &session, nullptr, nullptr});
  installExpressions(rt);
  registerStorageFunctions(rt);
  tickets::registerTicketFunctions(rt);
  reports::registerReportFunctions(rt);
  weighing::registerWeighingFunctions(rt);
  try {
    ReadOnlySiteConfiguration config(rt, fs::path("."), "weigh");
    std::fprintf(stderr, "kelvo-admin weigh: tables in %s, data in %s\n", rt.vars().text("CDRV1").c_str(),
                 rt.vars().text("CDRV2").c_str());
    Devices& dev = rt.component<Devices>();
    dev.setPortMap(PortMap::fromSite([&](std::string_view key) { return siteSetting(rt, "Ports", key); }));

    // A site this account may not write (a read-only file system, a folder without the
    // rights) is told as such: the log-in's own table would fail to open first, and that
    // would read as a wrong name or password.
    for (const TableDef& d : persistentTables()) {
      fs::path table = rt.paths().resolve(rt.vars().text(d.dirVariable) + d.file + ".DBF");
      if (!fs::exists(table, ec)) continue;  // the window reports a missing table itself
      if (std::optional<std::string> why = accessProblem(table, Access::ReadWrite)) {
        std::fprintf(stderr, "kelvo-admin weigh: %s: %s\n", table.c_str(), why->c_str());
        return 1;
      }
      if (std::optional<AccessProblem> p = tableAccessProblem(table)) {  // its journal, or the folder for one
        std::fprintf(stderr, "kelvo-admin weigh: %s: %s\n", p->file.c_str(), std::strerror(p->error));
        return 1;
      }
    }

    std::string code;
    try {
      code = toCp874(user);
    } catch (const TextConversionError&) {
    }
    if (!password || code.empty() || !USERCHK(rt, code, toCp874(*password))) {
      say(tis("  ส่วนบันทึกรหัสผ่าน"), tis("ชื่อและรหัสผ่านไม่ถูกต้อง"));
      return 1;
    }
    if (!Trustee::ofCurrentUser(rt).has(1)) {  // right 1: weighing record
      say("Information", tis("คุณไม่มีอำนาจในหัวข้อนี้"));
      return 1;
    }
    weighing::PROCESS(rt, session);
    workAreas(rt).closeAll();
    return 0;
  } catch (const RuntimeError& e) {
    try {
      workAreas(rt).closeAll();
    } catch (...) {
    }
    std::fprintf(stderr, "kelvo-admin weigh: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  } catch (const TextConversionError&) {
    std::fprintf(stderr, "kelvo-admin weigh: the password has a character code page 874 cannot hold\n");
    return 1;
  }
}

}  // namespace

const Command kWeigh{"weigh", "weigh DIR --user CODE   (password on stdin's first line, then one action a line)",
                     run};

}  // namespace kelvo::admin
