// kelvo-admin publish DIR --db CONNINFO [--site CODE] (--user CODE | --token | --token-file F)
// [--every SECONDS]: publishes the site's weighings, code tables, users (without their
// passwords) and audit trail into the head office's PostgreSQL database (headoffice/publish.h).
// The site's tables are only read. CONNINFO is a libpq connection string or URI; the password
// comes from where libpq looks for it (PGPASSFILE, ~/.pgpass), never from this command line.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "core/cp874.h"
#include "core/error.h"
#include "headoffice/publish.h"
#include "shell/profile_file.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/commands.h"
#include "tools/admin/head_office_messages.h"
#include "tools/admin/job_tokens.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/site_session.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kPublish;

namespace {

namespace fs = std::filesystem;

// Publishing sends the site's data away from it, as sending by modem does.
constexpr int kPublishRight = 7;

volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

int usage(const char* why = nullptr) {
  if (why) std::fprintf(stderr, "kelvo-admin publish: %s\n", why);
  std::fprintf(stderr, tr("usage: kelvo-admin %s\n"), tr(kPublish.usage));
  return 2;
}

// A site code head office can file rows under: 1 to 20 letters, digits, "-" or "_".
bool validSiteCode(const std::string& s) {
  if (s.empty() || s.size() > 20) return false;
  for (char ch : s)
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_'))
      return false;
  return true;
}

// One publish; 0 done, 1 failed (said on standard error).
int publishOnce(Runtime& rt, const fs::path& dir, const std::string& conninfo, const std::string& site) {
  try {
    headoffice::Connection c(conninfo);
    headoffice::prepareSchema(c);
    headoffice::PublishResult result = headoffice::publishSite(rt, c, site, dir);
    for (const headoffice::TableCounts& t : result.tables)
      if (t.unchanged)
        std::printf(tr("%s: unchanged since the last publish\n"), t.table.c_str());
      else
        std::printf(tr("%s: %ld at the site, %ld written, %ld gone\n"), t.table.c_str(), t.atSite, t.written, t.gone);
    std::fflush(stdout);
    if (!result.stateNotKept.empty())
      std::fprintf(stderr, tr("kelvo-admin publish: %s could not be written (%s): the next publish sends whole tables\n"),
                   result.stateNotKept.c_str(), result.stateReason.c_str());
    return 0;
  } catch (const headoffice::PublishError& e) {
    std::fprintf(stderr, "kelvo-admin publish: %s\n", headOfficeErrorText(e).c_str());
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin publish: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
  }
  return 1;
}

int run(const Args& args) {
  auto o = parseOptions(args, {"--db", "--site", "--user", "--token-file", "--every"}, {"--token"}, "publish");
  if (!o || o->positional.size() != 1) return usage();
  if (!o->values.count("--db") || o->values.at("--db").empty()) return usage(tr("--db CONNINFO is required"));
  const bool byToken = o->has("--token") || o->values.count("--token-file");
  if (byToken && (o->has("--token") == (o->values.count("--token-file") > 0) || o->values.count("--user")))
    return usage(tr("give one of --user, --token and --token-file"));
  int every = 0;
  if (o->values.count("--every")) {
    const std::string& text = o->values.at("--every");
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || n < 1 || n > 86400) return usage(tr("--every takes 1 to 86400 seconds"));
    every = static_cast<int>(n);
  }
  const fs::path dir = fs::absolute(o->positional[0]);
  std::string site = o->values.count("--site") ? o->values.at("--site")
                                               : ProfileFile(siteConfigFile(dir)).get("HeadOffice", "Site", "");
  if (site.empty()) return usage(tr("no site code: give --site CODE or the key Site of section HeadOffice in KELVO.INI"));
  if (!validSiteCode(site)) return usage(tr("a site code is 1 to 20 letters, digits, - or _"));

  std::optional<std::string> tokenPath;
  if (o->values.count("--token-file")) tokenPath = fs::absolute(o->values.at("--token-file")).string();
  auto session = SiteSession::open(dir, "publish");
  if (!session) return 1;
  Runtime& rt = session->rt();
  int login = byToken ? logInWithToken(rt, "publish", dir, tokenPath, {kPublishRight})
                      : logInForCommand(rt, "publish",
                                        o->values.count("--user") ? std::optional(o->values.at("--user")) : std::nullopt,
                                        CommandRights{{kPublishRight}});
  if (login != 0) return login;

  const std::string& conninfo = o->values.at("--db");
  if (every == 0) return publishOnce(rt, dir, conninfo, site);
  // Unattended: publish, wait, publish again until told to stop; a failed run is said and
  // the next one tries again (the database may be back by then).
  std::signal(SIGTERM, requestStop);
  std::signal(SIGINT, requestStop);
  while (!stopRequested) {
    publishOnce(rt, dir, conninfo, site);
    for (int s = 0; s < every && !stopRequested; ++s) ::sleep(1);
  }
  return 0;
}

}  // namespace

extern const Command kPublish = {
    "publish",
    N_("publish DIR --db CONNINFO [--site CODE] (--user CODE | --token | --token-file FILE) [--every SECONDS]"),
    run,
    N_("  Publishes the site's weighings, code tables, users (without passwords) and audit trail into the\n"
       "  schema kelvo of a PostgreSQL database, creating or updating the schema. CONNINFO is a libpq\n"
       "  connection string or URI; its password comes from PGPASSFILE or ~/.pgpass. The site code is --site\n"
       "  or the key Site of section HeadOffice in KELVO.INI. The user needs right 7 (sending data); a job\n"
       "  token (--token on standard input, --token-file FILE) may stand for the user. --every SECONDS keeps\n"
       "  publishing until stopped.\n")};

}  // namespace kelvo::admin
