// kelvo-admin: the site administrator's command-line tool.
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/error.h"

#ifndef KELVO_VERSION
// This value applies when the build defines no KELVO_VERSION, so --version always prints
// something.
#define KELVO_VERSION "unknown"
#endif
#include "storage/table_defs.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {
// Each command file defines one of these. Keep the list below in the order the usage text
// should show; a new command adds its declaration here and its entry in kCommands.
extern const Command kInit;
extern const Command kCheck;
extern const Command kReindex;
extern const Command kRepair;
extern const Command kDump;
extern const Command kImport;
extern const Command kEval;
extern const Command kUpgrade;
extern const Command kPasswd;
extern const Command kUser;
extern const Command kConfig;
extern const Command kDemo;
extern const Command kScale;
extern const Command kReport;
extern const Command kExport;
extern const Command kAudit;
extern const Command kTicket;
extern const Command kTransfer;
extern const Command kPack;
extern const Command kBackup;
extern const Command kRestore;
extern const Command kPurge;
extern const Command kCodesBackup;
extern const Command kCodesRestore;
extern const Command kWeigh;
extern const Command kToken;
extern const Command kWorkstation;
extern const Command kPublish;
extern const Command kHq;
}  // namespace kelvo::admin

// main dispatches on argv[1]: --version, a help request, or a command name. Anything else is an
// unknown command and gives exit code 2.
int main(int argc, char** argv) {
  using namespace kelvo::admin;
  setUpTranslation();
  // Commands are searched and printed in this order. The first command whose name equals argv[1]
  // runs, so a later command with the same name would never be reached.
  const Command* const commands[] = {
      &kInit,
      &kCheck,
      &kReindex,
      &kRepair,
      &kDump,
      &kImport,
      &kEval,
      &kUpgrade,
      &kPasswd,
      &kUser,
      &kConfig,
      &kDemo,
      &kScale,
      &kReport,
      &kExport,
      &kAudit,
      &kTicket,
      &kTransfer,
      &kPack,
      &kBackup,
      &kRestore,
      &kPurge,
      &kCodesBackup,
      &kCodesRestore,
      &kWeigh,
      &kToken,
      &kWorkstation,
      &kPublish,
      &kHq,
  };
  // Prints every command's usage line and the file names of the persistent tables: to standard
  // error for a wrong line, to standard output when help is asked for.
  auto usage = [&](std::FILE* to) {
    std::fputs(tr("usage: kelvo-admin COMMAND DIR ...   (DIR: a site's folder, where its KELVO.INI is)\n"), to);
    for (const Command* c : commands) std::fprintf(to, "  kelvo-admin %s\n", tr(c->usage));
    std::fputs(tr("tables:"), to);
    for (const kelvo::TableDef& d : kelvo::persistentTables()) std::fprintf(to, " %s", d.file.c_str());
    std::fputs("\n", to);
    std::fputs(tr("'kelvo-admin COMMAND --help' shows one command; 'kelvo-admin --version' the version. Passwords are "
                  "read from standard input.\n"
                  "Exit codes: 0 done, 1 failed or held by another workstation, 2 wrong usage, 3 nothing to report.\n"),
               to);
  };
  // A line with no command at all is wrong usage and gives exit 2.
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  // Shows help for one command: its usage, its own help text when it has one, and the options line
  // built from its table. It always returns 0.
  auto helpOf = [](const Command* c) {
    std::printf(tr("usage: kelvo-admin %s\n"), tr(c->usage));
    if (c->help) std::fputs(tr(c->help), stdout);
    std::fputs(optionsLine(*c).c_str(), stdout);
    return 0;
  };
  if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0) {
    std::printf("kelvo-admin %s\n", KELVO_VERSION);
    return 0;
  }
  // "help COMMAND" shows that command's help; a missing or unknown name falls back to the general
  // usage, still with exit 0.
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
    if (argc > 2)
      for (const Command* c : commands)
        if (std::strcmp(c->name, argv[2]) == 0) return helpOf(c);
    usage(stdout);
    return 0;
  }
  for (const Command* c : commands) {
    if (std::strcmp(c->name, argv[1]) == 0) {
      Args args(argv + 2, argv + argc);
      // A --help or -h anywhere before "--" wins over the rest of the line, so even a line that
      // would fail to parse still shows help. After "--" it is an ordinary argument.
      for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") return helpOf(c);
      }
      try {
        return runCommand(*c, args);
      } catch (const kelvo::ProgramExit& e) {
        if (!e.reason().empty()) std::fprintf(stderr, "kelvo-admin: %s\n", e.reason().c_str());
        return e.code();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvo-admin %s: %s\n", argv[1], e.what());
        return 1;
      }
    }
  }
  // When no command matched, the name and the general usage go to standard error.
  std::fprintf(stderr, tr("kelvo-admin: unknown command '%s'\n"), argv[1]);
  usage(stderr);
  return 2;
}
