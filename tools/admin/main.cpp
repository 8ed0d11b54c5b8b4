// kelvo-admin: the site administrator's command-line tool.
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/error.h"
#include "tools/admin/commands.h"

namespace kelvo::admin {
// Each command file defines one of these; a command not built yet is simply not listed.
// Keep the list in the order the usage text should show.
extern const Command kInit [[gnu::weak]];
extern const Command kCheck [[gnu::weak]];
extern const Command kReindex [[gnu::weak]];
extern const Command kDump [[gnu::weak]];
extern const Command kEval [[gnu::weak]];
extern const Command kUpgrade [[gnu::weak]];
extern const Command kPasswd [[gnu::weak]];
extern const Command kDemo [[gnu::weak]];
extern const Command kScale [[gnu::weak]];
}  // namespace kelvo::admin

int main(int argc, char** argv) {
  using namespace kelvo::admin;
  const Command* commands[] = {&kInit, &kCheck, &kReindex, &kDump, &kEval, &kUpgrade, &kPasswd, &kDemo, &kScale};
  auto usage = [&] {
    std::fprintf(stderr, "usage:\n");
    for (const Command* c : commands)
      if (c) std::fprintf(stderr, "  kelvo-admin %s\n", c->usage);
  };
  if (argc < 2) {
    usage();
    return 2;
  }
  for (const Command* c : commands) {
    if (c && std::strcmp(c->name, argv[1]) == 0) {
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
