// Whether `code` logs in with `password` at a workstation of the site in `dir`, as the
// program's log-in checks it.
#pragma once

#include <filesystem>
#include <string>

#include "shell/users.h"
#include "storage/expr/expressions.h"
#include "tests/support/scripted_services.h"

namespace kelvo::test {

inline bool logsIn(const std::filesystem::path& dir, const std::string& code, const char* password) {
  TestWorkstation ws;
  installExpressions(ws.rt);
  // As a workstation of the site: its KELVO.INI's folder is the base of ".\".
  ws.rt.paths().setBase(dir);
  ws.rt.vars().setPublic("CDRV1", Value::text(".\\"));
  return identifyUser(ws.rt, code, password);
}

}  // namespace kelvo::test
