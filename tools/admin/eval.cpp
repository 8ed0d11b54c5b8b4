// kelvo-admin eval [DIR] EXPRESSION: evaluates one expression the way the program would
// on a workstation of the site in DIR (its configuration variables loaded, its tables
// reachable after an OPEN in the same expression list) and prints the type letter and the
// value in UTF-8. Without DIR the default configuration is used. Nothing of the site is
// written: the configuration is read from a private copy, because loading it the normal
// way writes default values back into the file.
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

namespace kelvo::admin {

namespace {

namespace fs = std::filesystem;

// Messages an operation shows (a table that cannot be opened, for one) go to standard
// error; a question is answered No, so nothing destructive happens unattended.
class ConsoleMessages final : public MessageService {
 public:
  void info(const std::string& text, const std::string& title) override { show("info", text, title); }
  void alert(const std::string& text, const std::string& title) override { show("alert", text, title); }
  void stop(const std::string& text, const std::string& title) override { show("stop", text, title); }
  bool yesNo(const std::string& text, const std::string& title) override {
    show("question, answered no", text, title);
    return false;
  }

 private:
  static void show(const char* kind, const std::string& text, const std::string& title) {
    std::fprintf(stderr, "[%s] %s: %s\n", kind, toUtf8Lossy(trimBlanks(title)).c_str(), toUtf8Lossy(text).c_str());
  }
};

// A private directory removed with everything in it when the command ends.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "kelvo-eval-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::system_error(errno, std::generic_category(), "cannot create " + tmpl);
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The site's profile file in `dir`, whatever the case of its name.
std::optional<fs::path> findProfile(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (iequals(entry.path().filename().string(), "KELVO.INI") && entry.is_regular_file()) return entry.path();
  return std::nullopt;
}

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
    std::fprintf(stderr, "usage: kelvo-admin eval [DIR] EXPRESSION\n");
    return 2;
  }
  std::optional<fs::path> site;
  if (args.size() == 2) site = fs::path(args[0]);
  const std::string& utf8 = args.back();

  std::string expression;
  try {
    expression = toCp874(utf8);
  } catch (const TextConversionError& e) {
    std::fprintf(stderr, "kelvo-admin eval: the expression has a character code page 874 cannot hold (byte %zu)\n",
                 e.offset() + 1);
    return 2;
  }

  ScratchDir scratch;
  fs::path profileCopy = scratch.path() / "KELVO.INI";
  if (site) {
    std::error_code ec;
    if (!fs::is_directory(*site, ec)) {
      std::fprintf(stderr, "kelvo-admin eval: %s is not a directory\n", site->string().c_str());
      return 2;
    }
    // The program runs in the site's directory: its relative paths (".\") start there.
    fs::current_path(*site);
    if (auto profile = findProfile(".")) {
      fs::copy_file(*profile, profileCopy, fs::copy_options::overwrite_existing);
    } else {
      std::fprintf(stderr, "kelvo-admin eval: no KELVO.INI in %s, using the default configuration\n",
                   site->string().c_str());
    }
  }

  ConsoleMessages messages;
  Runtime rt(Platform{nullptr, &messages, nullptr, nullptr});
  installExpressions(rt);
  registerStorageFunctions(rt);
  tickets::registerTicketFunctions(rt);
  reports::registerReportFunctions(rt);
  try {
    loadConfiguration(rt, profileCopy.string());
    rt.vars().setPublic("VARFILE", Value::text(configFileName(std::nullopt)));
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
const Command kEval{"eval", "eval [DIR] EXPRESSION   evaluate an expression with the site's configuration", run};

}  // namespace kelvo::admin
