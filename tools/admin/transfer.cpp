// kelvo-admin transfer: the site transfer from the command line.
//   transfer line DIR TABLE --recno N   prints the transfer record of record N of TABLE (one
//       of the nine tables that travel) as it goes on the line: code-page-874 bytes, the
//       checksum and CR LF, for comparing with what another installation sends.
//   transfer serve DIR [--device PATH] [--calls N]   the transfer server of the site, for an
//       unattended head office or weighbridge: answers N calls (without --calls, until it is
//       stopped), then exits. Each call is logged on standard error with the caller's user
//       code, never a password.
//   transfer pull DIR --user LOGIN [--remote-user CODE] --from YYYY-MM-DD --to YYYY-MM-DD
//       [--select 1,2,...,9] [--phone NUMBER] [--device PATH]   one call of the transfer
//       client. It writes into this site, so LOGIN logs in here first with right 8 (reading
//       by modem); LOGIN's password is the first line of standard input. The call presents
//       CODE and the password on the second line to the other site, or, without
//       --remote-user, LOGIN and the same password. Prints the closing line as the client
//       shows it; exit code 0 only after "<< COMPLETED >>".
// --device PATH names the device of the "Modem" port for this run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "exchange/transfer_client.h"
#include "exchange/transfer_line.h"
#include "exchange/transfer_record.h"
#include "exchange/transfer_server.h"
#include "devices/devices.h"
#include "shell/configuration.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "tools/admin/console_messages.h"
#include "tools/admin/site_config_copy.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/commands.h"
#include "tools/admin/device_check.h"
#include "tools/admin/options.h"
#include "tools/admin/password_input.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

// Declared ahead so that usage() can print its usage text before the definition at the end of the
// file.
extern const Command kTransfer;

namespace {

namespace fs = std::filesystem;

}  // namespace

// The three forms, and the boxes of the reading window that --select ticks.
extern const char* const kTransferHelp =
    N_("       kelvo-admin transfer line DIR TABLE --recno N\n"
       "       kelvo-admin transfer serve DIR [--device PATH] [--calls N]\n"
       "       kelvo-admin transfer pull DIR --user LOGIN [--remote-user CODE] --from YYYY-MM-DD\n"
       "                                 --to YYYY-MM-DD [--select 1,2,...,9] [--phone NUMBER] [--device PATH]\n"
       "  TABLE: WData Audit Company Product Cartype TruckDT Subcon Userlist Replist\n"
       "  pull: LOGIN logs in here and needs right 8 (reading by modem); standard input holds LOGIN's\n"
       "    password, then CODE's password at the other site when --remote-user names one (the call\n"
       "    presents LOGIN and the same password otherwise; the other site needs right 7 of that user).\n"
       "  --select: the boxes of the reading window to tick (all nine without it):\n"
       "    1 WData (ข้อมูลการชั่ง, weighings of the period)  2 Audit (บันทึกการแก้ไข)  3 Company (รหัสบริษัท)\n"
       "    4 Product (รหัสสินค้า)  5 Cartype (รหัสประเภท)  6 TruckDT (รหัสทะเบียนรถ)  7 Subcon (the fourth table)\n"
       "    8 Userlist (รหัสพนักงาน; rights travel, passwords never)  9 Replist (รหัสรายงาน)\n"
       "  --device PATH: the device of the site's \"Modem\" port for this run.\n");

namespace {

// Prints the short usage followed by the full help for all three forms. Exit 2 is the usage error
// of every form here.
int usage() {
  std::fprintf(stderr, tr("usage: kelvo-admin %s\n%s"), tr(kTransfer.usage), tr(kTransferHelp));
  return 2;
}

// The record type of a table name, 0 when the table does not travel.
int typeOfTable(const std::string& name) {
  // The first pass matches the name against each record layout's table name, ignoring letter case.
  // Record types run from 1 to kRecordTypes.
  for (int t = 1; t <= exchange::kRecordTypes; ++t)
    if (iequals(exchange::recordLayout(t).table, name)) return t;
  // Otherwise the name is one that findTable knows, and that definition's file name is matched
  // against the layouts. A name findTable does not know gives 0.
  const TableDef* def = findTable(name);
  if (!def) return 0;
  for (int t = 1; t <= exchange::kRecordTypes; ++t)
    if (iequals(exchange::recordLayout(t).table, def->file)) return t;
  return 0;
}

// Whether the line holds only options of `allowed` (each form of transfer has its own).
bool onlyOptions(const Options& o, std::initializer_list<const char*> allowed) {
  // Option names are compared exactly, so letter case matters.
  auto known = [&](const std::string& name) {
    for (const char* a : allowed)
      if (name == a) return true;
    return false;
  };
  // Options with values and bare flags are both checked. For example, "transfer line DIR WData
  // --recno 3 --calls 2" is refused because --calls is not allowed for this form.
  for (const auto& [name, value] : o.values())
    if (!known(name)) return false;
  for (const std::string& name : o.flags())
    if (!known(name)) return false;
  return true;
}

int runLine(const Options& o) {
  const std::optional<std::string> recnoText = o.value("--recno");
  // The line form needs exactly the three positionals "line DIR TABLE" plus --recno, and nothing
  // else.
  if (o.positional().size() != 3 || !recnoText || !onlyOptions(o, {"--recno"})) return usage();
  const Args& args = o.positional();
  fs::path site = args[1];
  int type = typeOfTable(args[2]);
  if (type == 0) {
    std::fprintf(stderr, tr("kelvo-admin transfer line: %s is not a table that is transferred\n"), args[2].c_str());
    return usage();
  }
  char* end = nullptr;
  // The end pointer rejects trailing text. "12x" leaves end at 'x' and is refused, while "0" or
  // "-3" fail the lower bound.
  long recno = std::strtol(recnoText->c_str(), &end, 10);
  if (recnoText->empty() || *end || recno < 1) {
    std::fprintf(stderr, tr("kelvo-admin transfer line: --recno takes a record number from 1\n"));
    return 2;
  }
  std::error_code ec;
  // The site is recognised by its configuration file before an AdminStation is built on it.
  if (!fs::exists(siteConfigFile(site), ec)) {
    std::fprintf(stderr, tr("kelvo-admin transfer line: no site in %s (KELVO.INI missing)\n"), site.c_str());
    return 1;
  }
  // The definition is looked up by the layout's table name, not by the name typed, so any name
  // that typeOfTable accepted leads to the same table.
  const TableDef* def = findTable(exchange::recordLayout(type).table);
  AdminStation station(site);
  Runtime& rt = station.rt;
  std::string dir = siteDirectory(site, *def);
  std::fprintf(stderr, tr("kelvo-admin transfer line: %s%s.DBF\n"), toUtf8Lossy(dir).c_str(), def->file.c_str());
  WorkAreas& w = workAreas(rt);
  w.select(0);
  if (!rt.paths().exists(dir + def->file + ".DBF")) {
    std::fprintf(stderr, tr("kelvo-admin transfer line: %s.DBF is missing\n"), def->file.c_str());
    return 1;
  }
  std::filesystem::path table = rt.paths().resolve(dir + def->file + ".DBF");
  auto problem = rt.paths().exists(dir + def->file + ".DBF") ? accessProblem(table, Access::ReadWrite) : std::nullopt;
  // When NET_USE fails, whyNotOpened supplies the reason. The generic in-use text is replaced with
  // one that names another workstation.
  if (problem || !NET_USE(rt, dir + def->file, false, 5, def->alias)) {
    std::string why = problem ? *problem : whyNotOpened(table, Access::ReadWrite);
    if (why == inUseByAnother()) why = tr("held exclusively by another workstation");
    std::fprintf(stderr, tr("kelvo-admin transfer line: %s: %s\n"), table.c_str(), why.c_str());
    return 1;
  }
  WorkArea& a = w.current();
  // Record numbers beyond the count are refused. For a table of 10 records, --recno 11 gives the
  // message and exit 1.
  if (static_cast<std::uint32_t>(recno) > a.reccount()) {
    std::fprintf(stderr, tr("kelvo-admin transfer line: %s has %u records; there is no record %ld\n"), def->file.c_str(),
                 a.reccount(), recno);
    return 1;
  }
  a.goTo(static_cast<std::uint32_t>(recno));
  // A deleted record is still printed and is only flagged on standard error.
  if (a.deleted())
    std::fprintf(stderr, tr("kelvo-admin transfer line: record %ld is marked deleted and is never sent\n"), recno);
  std::string line = exchange::transferRecord(type, a);
  // fwrite passes the code-page-874 bytes, checksum and CR LF through unchanged, with no
  // conversion to UTF-8.
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

// A workstation of the site for a call: its configuration from a private copy, the
// expression language and table functions, the "Modem" port on the site's device or on
// --device.
struct CallStation {
  // messages and clock are declared before rt, so they are constructed before the Runtime that
  // receives their addresses and are destroyed after it.
  ConsoleMessages messages;
  SystemClock clock;
  Runtime rt{Platform{&clock, &messages, nullptr, nullptr}};
  // Emplaced only in open(), after the working directory has become the site, so "." names the
  // site.
  std::optional<ReadOnlySiteConfiguration> config;

  // Why the line cannot be opened, naming its port and device; nothing when it opens.
  std::optional<std::string> lineProblem() {
    // Rebuilds the port map from the site's Ports settings and applies device_, as open() does. It
    // therefore depends on open() having loaded the configuration and stored the device. A Modem
    // setting with no port 1-4 is reported before any device is looked at.
    int com = exchange::modemPort(rt);
    if (!com) return std::string(tr("[Comm] Modem names no port 1-4"));
    PortMap map = PortMap::fromSite([&](std::string_view key) { return siteSetting(rt, "Ports", key); });
    if (!device_.empty()) map.setDevice(com, device_);
    if (std::optional<std::string> bad = deviceProblem(map.device(com)))
      return textf(tr("cannot open the line %s: %s"), toUtf8Lossy(exchange::modemPortName(rt)).c_str(), bad->c_str());
    return std::nullopt;
  }
  // The --device value of this run. Empty means the device the site's settings give.
  std::string device_;

  // The order matters: the directory is checked, the process moves into it, and the expression and
  // table functions are registered before the configuration is read. The Devices component then
  // receives the port map, which TransferLine::open and the client use later. A --device override
  // applies only when the Modem setting names a port. It returns false, giving exit 2, when the
  // site is not a directory.
  bool open(const fs::path& site, const std::string& device, const char* command) {
    device_ = device;
    std::error_code ec;
    if (!fs::is_directory(site, ec)) {
      std::fprintf(stderr, tr("kelvo-admin transfer %s: %s is not a directory\n"), command, site.c_str());
      return false;
    }
    fs::current_path(site);
    installExpressions(rt);
    registerStorageFunctions(rt);
    config.emplace(rt, fs::path("."), "transfer");
    PortMap map = PortMap::fromSite([&](std::string_view key) { return siteSetting(rt, "Ports", key); });
    int com = exchange::modemPort(rt);
    if (!device.empty() && com) map.setDevice(com, device);
    rt.component<Devices>().setPortMap(map);
    std::fprintf(stderr, tr("kelvo-admin transfer %s: table directory %s, data directory %s, line %s (%s)\n"), command,
                 toUtf8Lossy(rt.vars().text("CDRV1")).c_str(), toUtf8Lossy(rt.vars().text("CDRV2")).c_str(),
                 toUtf8Lossy(exchange::modemPortName(rt)).c_str(), com ? map.device(com).c_str() : tr("no port"));
    return true;
  }
};

// Serves both as the server's status sink and as the client's progress sink, with status()
// forwarding to show(). Text is printed only when standard error is a terminal, so redirected logs
// keep just the per-call and summary lines.
struct StderrStatus final : exchange::ServerStatus, exchange::ClientProgress {
  bool terminal = ::isatty(STDERR_FILENO);
  void status(const std::string& text) override { show(text); }
  void show(const std::string& text) override {
    if (terminal) std::fprintf(stderr, "%s\n", toUtf8Lossy(text).c_str());
  }
};

const char* outcomeName(exchange::CallOutcome o) {
  switch (o) {
    case exchange::CallOutcome::NoCall: return tr("no call");
    case exchange::CallOutcome::NoConnect: return tr("no connection");
    case exchange::CallOutcome::ReadError: return tr("request unreadable");
    case exchange::CallOutcome::Refused: return tr("refused");
    case exchange::CallOutcome::Completed: return tr("completed");
    case exchange::CallOutcome::Incompleted: return tr("incomplete");
  }
  // Reached only for a value outside the listed outcomes.
  return "";
}

int runServe(const Options& o) {
  if (o.positional().size() != 2 || !onlyOptions(o, {"--device", "--calls"})) return usage();
  const Args& args = o.positional();
  std::string device = o.value("--device").value_or("");
  // -1 means no limit. A given --calls must be a whole number from 1, with no trailing text.
  long calls = -1;
  if (auto text = o.value("--calls")) {
    char* end = nullptr;
    calls = std::strtol(text->c_str(), &end, 10);
    if (*end || calls < 1) return usage();
  }
  CallStation station;
  if (!station.open(args[1], device, "serve")) return 2;
  Runtime& rt = station.rt;
  // The line is checked before it is opened, so a missing port or device is reported with its name
  // and exit 1.
  if (std::optional<std::string> bad = station.lineProblem()) {
    std::fprintf(stderr, tr("kelvo-admin transfer serve: %s\n"), bad->c_str());
    return 1;
  }
  // When the line cannot be opened, the program's own alert goes through the console messages,
  // with exit 1.
  std::unique_ptr<exchange::TransferLine> line = exchange::TransferLine::open(rt);
  if (!line) {
    rt.messages().alert(tis("ไม่สามารถเปิด ") + exchange::modemPortName(rt) + tis(" ได้"),
                        tis("  ส่วนบริการส่งข้อมูลระบบ On-Line"));
    return 1;
  }
  // The modem must not answer calls by itself.
  line->write("ATS0=0\r");
  std::fprintf(stderr, tr("kelvo-admin transfer serve: waiting for calls\n"));
  std::fflush(stderr);
  StderrStatus status;
  status.status(exchange::serverWaitingText());
  exchange::TransferServer server(rt, *line, status);
  // Polls that find no call are not counted and wait 2 seconds each. Every answered call counts
  // whatever its outcome. With --calls 3 the loop ends after the third call, even if it was
  // refused, and the exit code is 0.
  for (long answered = 0; calls < 0 || answered < calls;) {
    exchange::CallReport report = server.pollLine();
    if (report.outcome == exchange::CallOutcome::NoCall) {
      line->delay(std::chrono::seconds(2));  // the window's poll timer
      continue;
    }
    ++answered;
    std::string outcome = outcomeName(report.outcome);
    // A refusal reason, when the server gives one, is appended in parentheses after the outcome
    // name.
    if (!report.refusal.empty()) outcome += " (" + report.refusal + ")";
    std::fprintf(stderr, tr("kelvo-admin transfer serve: call %ld from %s: %s, %ld record(s) sent\n"), answered,
                 report.user.empty() ? "-" : toUtf8Lossy(report.user).c_str(), outcome.c_str(), report.sent);
  }
  return 0;
}

int runPull(const Options& o) {
  if (o.positional().size() != 2 ||
      !onlyOptions(o, {"--user", "--remote-user", "--from", "--to", "--phone", "--device", "--select"}))
    return usage();
  const Args& args = o.positional();
  exchange::PullRequest request;
  std::optional<Date> from, to;
  std::string device = o.value("--device").value_or("");
  std::optional<std::string> login = o.value("--user"), remoteUser;
  if (auto v = o.value("--remote-user")) remoteUser = upperAscii(*v);
  if (auto v = o.value("--from")) {
    from = parseIsoDate(*v);
    if (!from) return usage();
  }
  if (auto v = o.value("--to")) {
    to = parseIsoDate(*v);
    if (!to) return usage();
  }
  if (auto v = o.value("--phone")) request.phone = *v;
  // Builds nine blanks with '1' in each chosen box. "1,3,9" gives "1 1     1". A repeated number
  // is harmless. An empty item, such as a trailing comma, or "10" is refused. Without --select the
  // selection keeps the request's default.
  if (auto select = o.value("--select")) {
    const std::string& v = *select;
    request.selection = std::string(9, ' ');
    std::size_t at = 0;
    for (;;) {
      std::size_t comma = v.find(',', at);
      std::string item = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      if (item.size() != 1 || item[0] < '1' || item[0] > '9') return usage();
      request.selection[static_cast<std::size_t>(item[0] - '1')] = '1';
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  // Both dates are required. An uppercased --remote-user must be 1 to 6 characters.
  if (!from || !to || (remoteUser && (remoteUser->empty() || remoteUser->size() > 6))) return usage();
  if (!exchange::validPhoneNumber(request.phone)) {
    std::fprintf(stderr, tr("kelvo-admin transfer pull: a telephone number has digits and dialling characters only\n"));
    return 2;
  }
  request.from = *from;
  request.to = *to;
  CallStation station;
  if (!station.open(args[1], device, "pull")) return 2;
  std::string password;
  // Requires right 8 here. On success, password receives LOGIN's password, which is presented to
  // the other site unless --remote-user is given.
  if (int rc = logInForCommand(station.rt, "transfer pull", login, CommandRights{{8}}, std::nullopt, &password); rc != 0)
    return rc;
  request.user = remoteUser ? *remoteUser : upperAscii(*login);
  if (remoteUser) {
    // The second line of standard input holds the remote password. When it is missing, the empty
    // password is refused by the check below.
    std::optional<std::string> remote = readPassword(textf(tr("Password of %s at the other site: "), remoteUser->c_str()));
    password = remote ? *remote : std::string();
  }
  // The call can carry only a code and a password of 1 to 6 characters, and an all-blank password
  // is refused. A 7-character password ends with exit 2. The password is uppercased only after
  // these checks.
  if (request.user.size() > 6 || trimBlanks(password).empty() || password.size() > 6) {
    std::fprintf(stderr,
                 tr("kelvo-admin transfer pull: the call presents a code and a password of 1 to 6 characters (%s)\n"),
                 remoteUser ? tr("the second line of standard input") : tr("the first line of standard input"));
    return 2;
  }
  request.password = upperAscii(password);
  // The line is checked after the login but before any dialling, so a failure here calls nothing.
  if (std::optional<std::string> bad = station.lineProblem()) {
    std::fprintf(stderr, tr("kelvo-admin transfer pull: %s; nothing was called\n"), bad->c_str());
    return 1;
  }
  StderrStatus progress;
  exchange::PullResult r = exchange::pullOverLine(station.rt, progress, request);
  for (const std::string& k : r.kept)
    std::fprintf(stderr, tr("kelvo-admin transfer pull: kept the stored value of %s (it did not arrive or does not fit)\n"),
                 toUtf8Lossy(k).c_str());
  // Each refused entry reads "TABLE:CODE" and is split at its first colon into the table and the
  // code it carried.
  for (const std::string& k : r.refused) {
    std::size_t colon = k.find(':');
    std::fprintf(stderr,
                 tr("kelvo-admin transfer pull: refused the %s record with the code \"%s\": the code names a file and "
                    "cannot hold / \\ : . or control characters; nothing of it was stored\n"),
                 k.substr(0, colon).c_str(), toUtf8Lossy(k.substr(colon + 1)).c_str());
  }
  for (const std::string& u : r.withoutPassword)
    std::fprintf(stderr,
                 tr("kelvo-admin transfer pull: user %s has no password here (passwords never travel); an administrator "
                    "gives one with kelvo-admin passwd %s %s --user LOGIN\n"),
                 toUtf8Lossy(u).c_str(), args[1].c_str(), toUtf8Lossy(u).c_str());
  std::fprintf(stderr, tr("kelvo-admin transfer pull: %ld record(s) stored\n"), r.received);
  // The audit entry is written only when records were stored. Its detail is the period as two
  // YYYYMMDD dates joined by a hyphen.
  if (r.received > 0)
    auditAdminAction(station.rt, "transfer pull",
                     from->dtos() + "-" + to->dtos(), "stored " + std::to_string(r.received));
  if (!r.closing.empty()) std::printf("%s\n", toUtf8Lossy(r.closing).c_str());
  // Exit 0 only for a completed pull. An incomplete or failed call gives 1 even when some records
  // were stored.
  return r.outcome == exchange::PullOutcome::Completed ? 0 : 1;
}

// Dispatches on the first positional argument, which the command's minimum of one guarantees. A
// RuntimeError from any form ends with exit 1, and an unknown form prints the usage.
int run(const Options& o) {
  const std::string& form = o.positional()[0];
  try {
    if (form == "line") return runLine(o);
    if (form == "serve") return runServe(o);
    if (form == "pull") return runPull(o);
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin transfer: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  }
  return usage();
}

}  // namespace

// The options are the union of those of all three forms; onlyOptions narrows them for each form.
// positional {1, 3} spans "serve DIR" and "pull DIR" up to "line DIR TABLE", and each form checks
// its own count.
const Command kTransfer{
    .name = "transfer",
    .usage = N_("transfer line|serve|pull DIR ...   the site transfer (kelvo-admin transfer --help for the forms)"),
    .help = kTransferHelp,
    .main = run,
    .options = {{"--recno", "N"},        {"--device", "PATH"}, {"--calls", "N"},     {"--user", "LOGIN"},
                {"--remote-user", "CODE"}, {"--from", "YYYY-MM-DD"}, {"--to", "YYYY-MM-DD"}, {"--phone", "NUMBER"},
                {"--select", "LIST"}},
    .positional = {1, 3}};

}  // namespace kelvo::admin
