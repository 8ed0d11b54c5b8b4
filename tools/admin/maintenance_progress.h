// Progress of the long maintenance commands on a terminal: "done/total" rewritten on one
// line of standard error at most twice a second, nothing when standard error is no terminal.
#pragma once

#include <chrono>
#include <cstdio>

#include "maintenance/weighing_files.h"
#include "tools/admin/site_session.h"

namespace kelvo::admin {

inline maintenance::Progress terminalProgress(const char* what) {
  if (!progressOnTerminal()) return {};
  auto last = std::make_shared<std::chrono::steady_clock::time_point>();
  return [what, last](std::uint64_t done, std::uint64_t total) {
    auto now = std::chrono::steady_clock::now();
    if (done < total && now - *last < std::chrono::milliseconds(500)) return true;
    *last = now;
    std::fprintf(stderr, "\r%s %llu/%llu%s", what, static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total), done >= total ? "\n" : "");
    return true;
  };
}

}  // namespace kelvo::admin
