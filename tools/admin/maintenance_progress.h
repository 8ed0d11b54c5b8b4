// Progress of the long maintenance commands on a terminal: "done/total" rewritten on one
// line of standard error at most twice a second, nothing when standard error is no terminal.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "maintenance/weighing_files.h"
#include "storage/progress.h"
#include "tools/admin/site_session.h"

namespace kelvo::admin {

inline maintenance::Progress terminalProgress(std::string what) {
  if (!progressOnTerminal()) return {};
  auto last = std::make_shared<std::chrono::steady_clock::time_point>();
  return [what = std::move(what), last](std::uint64_t done, std::uint64_t total) {
    auto now = std::chrono::steady_clock::now();
    if (done < total && now - *last < std::chrono::milliseconds(500)) return true;
    *last = now;
    std::fprintf(stderr, "\r%s %llu/%llu%s", what.c_str(), static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total), done >= total ? "\n" : "");
    return true;
  };
}

// The same for the engine's long operations (pack, index builds).
inline kelvo::Progress engineProgress(std::string what) {
  maintenance::Progress p = terminalProgress(std::move(what));
  if (!p) return {};
  return [p](std::uint64_t done, std::uint64_t total) { p(done, total); };
}

}  // namespace kelvo::admin
