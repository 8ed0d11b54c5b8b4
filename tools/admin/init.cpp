// kelvo-admin init DIR [--admin CODE] [--group NAME]: a new site in DIR (see site_create.h)
// with its first administrator, who holds every right, and the standard ticket layouts and
// reports (standard_set.h). The administrator's code is CODE, or
// asked for on a terminal (ADMIN when nothing is typed), or ADMIN. The password comes from
// the first line of standard input (typed twice on a terminal); when standard input is
// empty and no code was named, a random password is made and printed once. Refuses to
// touch an existing site, and creates no parent directory.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/password_input.h"
#include "tools/admin/site_create.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kInit;

namespace {

namespace fs = std::filesystem;

int runInit(const Options& o) {
  fs::path dir = o.positional()[0];
  bool terminal = ::isatty(STDIN_FILENO);
  std::string typed = o.value("--admin").value_or("");
  if (typed.empty() && terminal) {
    std::fprintf(stderr, tr("Code of the site's first administrator [ADMIN]: "));
    std::getline(std::cin, typed);
    if (!typed.empty() && typed.back() == '\r') typed.pop_back();
  }
  if (std::string(trimBlanks(typed)).empty()) typed = "ADMIN";
  auto code = userCode("init", typed);
  if (!code) return 2;

  SiteOptions options;
  options.adminCode = *code;
  options.group = o.value("--group");
  bool printPassword = false;
  // The password before anything is made: a site is made whole or not at all.
  if (!o.value("--admin") && !terminal && std::cin.peek() == std::char_traits<char>::eof()) {
    options.adminPassword = randomPassword();
    printPassword = true;
  } else {
    auto pw = readNewPassword(toUtf8Lossy(*code));
    if (!pw) return 1;
    options.adminPassword = *pw;
  }
  CreatedFiles created;
  if (int rc = createSite(dir, options, created)) return rc;
  created.keep();
  if (printPassword)
    std::printf(tr("log in as %s (all rights) with password %s\n"), toUtf8Lossy(*code).c_str(),
                options.adminPassword.c_str());
  return 0;
}

}  // namespace

extern const Command kInit = {.name = "init",
                              .usage = N_("init DIR [--admin CODE] [--group NAME]   a new site with its first administrator and "
                                          "the standard tickets and reports"),
                              .main = runInit,
                              .options = {{"--admin", "CODE"}, {"--group", "NAME"}},
                              .positional = {1, 1}};

}  // namespace kelvo::admin
