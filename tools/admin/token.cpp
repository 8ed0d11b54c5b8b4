// kelvo-admin token DIR CODE --rights LIST --user LOGIN: makes a job token for scheduled
// commands (job_tokens.h) acting as CODE with the rights LIST, and prints it once on standard
// output. kelvo-admin token DIR --revoke CODE --user LOGIN removes it; token DIR --list lists
// the tokens (never a secret). Making and revoking are administrative: LOGIN needs rights 4
// and 14, as for users, and both are written to the audit trail.
#include <cstdio>
#include <stdexcept>

#include "core/cp874.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/commands.h"
#include "tools/admin/job_tokens.h"
#include "tools/admin/options.h"
#include "tools/admin/rights_text.h"
#include "tools/admin/site_create.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

// Declared ahead of runToken so that its usage text can be printed by usageOf before the
// definition at the end of the file.
extern const Command kToken;

namespace {

namespace fs = std::filesystem;

// Serves three forms, chosen by --list and --revoke. Listing needs no login and returns early.
// Revoking and making first parse the code and, when making, the rights. Only then do they build
// an admin station and log LOGIN in, so malformed input fails with exit 2 before any login. Each
// change is audited only after it succeeded.
int runToken(const Options& o) {
  const bool list = o.has("--list");
  const auto revoke = o.value("--revoke");
  const std::size_t n = o.positional().size();
  // --list takes DIR alone, with neither --revoke nor --rights. --revoke takes DIR alone, without
  // --rights. Making takes DIR CODE and --rights. For example, "token DIR --list --revoke X" fails
  // the first test and "token DIR X" fails the last, and both print the usage.
  if ((list && (n != 1 || revoke || o.value("--rights"))) || (revoke && (n != 1 || o.value("--rights"))) ||
      (!list && !revoke && (n != 2 || !o.value("--rights"))))
    return usageOf(kToken);
  fs::path dir = o.positional()[0];
  if (!siteExists(dir)) return noSite("token", dir);
  announceSite("token", dir);
  try {
    // Listing reads the token file directly, before any station or login, and prints each token's
    // code, rights and the date it was made.
    if (list) {
      for (const JobToken& t : readTokens(dir))
        std::printf(tr("token %s: rights %s; made %s\n"), toUtf8Lossy(t.code).c_str(), rightsByName(t.trustee).c_str(),
                    t.made.c_str());
      return 0;
    }
    // The code comes from --revoke or from the second positional argument. An empty result from
    // userCode ends the command with exit 2. The code is kept in the form that readTokens returns,
    // so the comparisons below match like with like.
    auto code = userCode("token", revoke ? *revoke : o.positional()[1]);
    if (!code) return 2;
    std::optional<std::string> trustee;
    if (!revoke) {
      std::string error;
      trustee = trusteeFromList(*o.value("--rights"), &error);
      if (!trustee) {
        std::fprintf(stderr, "kelvo-admin token: %s\n", error.c_str());
        return 2;
      }
    }
    AdminStation station(dir);
    // Points the table and data directories at the directories that hold Userlist and Audit. The
    // login then reads users, and auditAdminAction writes the trail, in the site's own places.
    station.rt.vars().setPublic("CDRV1", Value::text(siteDirectory(dir, *findTable("Userlist"))));
    station.rt.vars().setPublic("CDRV2", Value::text(siteDirectory(dir, *findTable("Audit"))));
    // Both rights, 4 and 14, are required. A nonzero result from the login is passed through
    // unchanged as the exit code.
    if (int login = logInForCommand(station.rt, "token", o.value("--user"), CommandRights{{4, 14}}); login != 0)
      return login;
    if (revoke) {
      // A false result means no token of that code exists, which gives exit 3. The audit entry and
      // the confirmation follow only a successful removal.
      if (!revokeToken(dir, *code)) {
        std::fprintf(stderr, tr("kelvo-admin token: the site has no token %s\n"), revoke->c_str());
        return 3;
      }
      auditAdminAction(station.rt, "token", "token " + *code, "revoked");
      std::printf(tr("revoked token %s\n"), toUtf8Lossy(*code).c_str());
      return 0;
    }
    // Making refuses a code that already has a token, with exit 2, so an existing token is never
    // silently replaced.
    for (const JobToken& t : readTokens(dir))
      if (t.code == *code) {
        std::fprintf(stderr, tr("kelvo-admin token: the site has a token %s already; --revoke it first\n"),
                     toUtf8Lossy(*code).c_str());
        return 2;
      }
    // dtos gives the date as YYYYMMDD. It is cut into YYYY-MM-DD for the token's "made" field,
    // which --list prints.
    std::string d = station.rt.clock().today().dtos();
    std::string text = makeToken(dir, *code, *trustee, d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2));
    auditAdminAction(station.rt, "token", "token " + *code, "made");
    // The hint goes to standard error and only the token itself to standard output, so redirecting
    // standard output captures just the token.
    std::fprintf(stderr,
                 tr("kelvo-admin token: shown this once; keep it in a file only the job's account reads (chmod 600)\n"));
    std::printf("%s\n", text.c_str());
    return 0;
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, tr("kelvo-admin token: %s; nothing was changed\n"), e.what());
    return 1;
  }
}

}  // namespace

// positional {1, 2} allows DIR alone (--list, --revoke) or DIR CODE (making). runToken checks
// which count each form needs. --list is a bare flag with no value.
extern const Command kToken = {
    .name = "token",
    .usage = N_("token DIR CODE --rights LIST --user LOGIN | token DIR --revoke CODE --user LOGIN | token DIR --list   job "
                "tokens for scheduled commands"),
    .help = N_("  A job token lets a scheduled command log in without a password in a file: report takes it with\n"
               "  --token (the token on standard input's first line) or --token-file FILE. It acts as CODE with the\n"
               "  rights LIST (1,2,11 or 1-14 or all), is printed once, and the site keeps only a salted hash of it\n"
               "  (KELVO.TOK, mode 0600 or 0640). LOGIN needs rights 4 and 14; its password is standard input's first line.\n"),
    .main = runToken,
    .options = {{"--rights", "LIST"}, {"--revoke", "CODE"}, {"--user", "LOGIN"}, {"--list"}},
    .positional = {1, 2}};

}  // namespace kelvo::admin
