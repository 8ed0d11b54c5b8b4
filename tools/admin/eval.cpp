// kelvo-admin eval [DIR] EXPRESSION: evaluates one expression the way the program would
// on a workstation of the site in DIR (its configuration variables loaded, its tables
// reachable after an OPEN or NET_USE in the same expression list) and prints the type
// letter and the value in UTF-8. Without DIR the default configuration is used. Nothing of
// the site is written: the configuration is only read, without the default write-back of
// start-up, and the expression runs as a site's definitions do, opening tables for reading
// only and refused every write (see core/stored_expression.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/cp874.h"
#include "core/error.h"
#include "core/runtime.h"
#include "core/text.h"
#include "reports/report_functions.h"
#include "shell/configuration.h"
#include "storage/expr/expressions.h"
#include "storage/expr/picture.h"
#include "storage/storage_functions.h"
#include "tickets/ticket_functions.h"
#include "tools/admin/commands.h"
#include "tools/admin/console_messages.h"
#include "tools/admin/site_config_copy.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

namespace {

namespace fs = std::filesystem;

std::string display(const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: return "\"" + toUtf8Lossy(v.asText()) + "\"";
    case Value::Type::Number: return numberText(v.asNumber());
    case Value::Type::Nil: return "NIL";
    default: return toUtf8Lossy(valueText(v));
  }
}

int run(const Args& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, tr("usage: kelvo-admin eval [DIR] EXPRESSION\n"));
    return 2;
  }
  std::optional<fs::path> site;
  if (args.size() == 2) site = fs::path(args[0]);
  const std::string& utf8 = args.back();

  std::string expression;
  try {
    expression = toCp874(utf8);
  } catch (const TextConversionError& e) {
    std::fprintf(stderr, tr("kelvo-admin eval: the expression has a character code page 874 cannot hold (byte %zu)\n"),
                 e.offset() + 1);
    return 2;
  }

  if (site) {
    std::error_code ec;
    if (!fs::is_directory(*site, ec)) {
      std::fprintf(stderr, tr("kelvo-admin eval: %s is not a directory\n"), site->string().c_str());
      return 2;
    }
  }

  ConsoleMessages messages;
  Runtime rt(Platform{nullptr, &messages, nullptr, nullptr});
  installExpressions(rt);
  registerStorageFunctions(rt);
  tickets::registerTicketFunctions(rt);
  reports::registerReportFunctions(rt);
  try {
    ReadOnlySiteConfiguration config(rt, site, "eval");
    StoredExpressionScope readOnly(rt, "kelvo-admin eval");
    Value v = rt.eval(expression);
    std::printf("%c %s\n", v.typeLetter(), display(v).c_str());
    return 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin eval: %s\n", toUtf8Lossy(e.description().description).c_str());
    return 1;
  }
}

}  // namespace

extern const Command kEval;
const Command kEval{"eval", N_("eval [DIR] EXPRESSION   evaluate an expression with the site's configuration"), run};

}  // namespace kelvo::admin
