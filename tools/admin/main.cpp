// kelvo-admin: the site administrator's command-line tool.
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/error.h"
#include "tools/admin/commands.h"

namespace kelvo::admin {
// Each command file defines one of these. Keep the list below in the order the usage text
// should show; a new command adds its declaration here and its entry in kCommands.
extern const Command kInit;
extern const Command kCheck;
extern const Command kReindex;
extern const Command kDump;
extern const Command kEval;
extern const Command kUpgrade;
extern const Command kPasswd;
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
}  // namespace kelvo::admin

int main(int argc, char** argv) {
  using namespace kelvo::admin;
  const Command* const commands[] = {
      &kInit,
      &kCheck,
      &kReindex,
      &kDump,
      &kEval,
      &kUpgrade,
      &kPasswd,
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
  };
  auto usage = [&] {
    std::fprintf(stderr, "usage:\n");
    for (const Command* c : commands)
      std::fprintf(stderr, "  kelvo-admin %s\n", c->usage);
  };
  if (argc < 2) {
    usage();
    return 2;
  }
  for (const Command* c : commands) {
    if (std::strcmp(c->name, argv[1]) == 0) {
      Args args(argv + 2, argv + argc);
      try {
        return c->run(args);
      } catch (const kelvo::ProgramExit& e) {
        if (!e.reason().empty()) std::fprintf(stderr, "kelvo-admin: %s\n", e.reason().c_str());
        return e.code();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvo-admin %s: %s\n", argv[1], e.what());
        return 1;
      }
    }
  }
  std::fprintf(stderr, "kelvo-admin: unknown command '%s'\n", argv[1]);
  usage();
  return 2;
}
