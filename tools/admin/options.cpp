/*
 * Turns a command's argument list into positional arguments, options with values and flags in one
 * left-to-right pass, keeping only the first fault. Both constructors reduce their option lists to
 * two sets of names for parse. runCommand and commandLine build an Options object; when it holds a
 * fault or the wrong count of positional arguments, they print the usage through usageOf and
 * return its exit code, and otherwise they hand the result on. optionsLine and usageOf produce the
 * help text that main prints.
 */
#include "tools/admin/options.h"

#include <cstdio>
#include <cstring>

#include "tools/admin/translation.h"

namespace kelvo::admin {

Options::Options(const Args& args, const std::vector<OptionSpec>& table) {
  std::set<std::string> withValue, flags;
  // An entry with a value placeholder takes a value; an entry without one is a flag.
  for (const OptionSpec& o : table) (o.value ? withValue : flags).insert(o.name);
  parse(args, withValue, flags);
}

Options::Options(const Args& args, std::initializer_list<const char*> withValue,
                 std::initializer_list<const char*> flags) {
  parse(args, std::set<std::string>(withValue.begin(), withValue.end()), std::set<std::string>(flags.begin(), flags.end()));
}

void Options::parse(const Args& args, const std::set<std::string>& withValue, const std::set<std::string>& flags) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    // Everything after "--", a lone "-" and anything not starting with '-' is positional, while
    // "-5" is read as an option and reported as unknown.
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      positional_.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // --help is recorded wherever it stands and never counts as an unknown option.
    if (a == "--help" || a == "-h") {
      help_ = true;
      continue;
    }
    std::optional<std::string> inlineValue;
    // Only long options are split at the first '=': "--order=2" becomes "--order" with the value
    // "2", while "-o=2" stays whole.
    if (std::size_t eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
      inlineValue = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    if (withValue.count(a)) {
      if (inlineValue) {
        values_[a] = *inlineValue;
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value even when it starts with '-', so "--order --yes"
        // sets --order to "--yes". A repeated option keeps its last value.
        values_[a] = args[++i];
      } else if (error_.empty()) {
        // Only the first fault is kept; parsing goes on, so positional arguments are still
        // collected.
        error_ = textf(tr("%s needs a value"), a.c_str());
      }
    } else if (flags.count(a) && !inlineValue) {
      flags_.insert(a);
    } else if (error_.empty()) {
      error_ = textf(tr("unknown option %s"), args[i].c_str());
    }
  }
}

std::optional<std::string> Options::value(const std::string& option) const {
  auto it = values_.find(option);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<Date> parseIsoDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The text must have exactly ten characters and give exactly three conversions; a character left
  // over after the day makes sscanf return 4. Whether the numbers form a real day is left to
  // Date::fromYmd.
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  return Date::fromYmd(y, m, d);
}

// Each failure prints its own message, so callers only need to stop on an empty result.
std::optional<Date> Options::date(const std::string& option, const char* command) const {
  auto it = values_.find(option);
  if (it == values_.end()) {
    std::fprintf(stderr, tr("kelvo-admin %s: %s YYYY-MM-DD is needed\n"), command, option.c_str());
    return std::nullopt;
  }
  std::optional<Date> d = parseIsoDate(it->second);
  if (!d) std::fprintf(stderr, tr("kelvo-admin %s: %s takes a date YYYY-MM-DD, not %s\n"), command, option.c_str(),
                       it->second.c_str());
  return d;
}

std::optional<Options> commandLine(const Command& c, const Args& args, std::size_t positional,
                                   std::initializer_list<const char*> withValue,
                                   std::initializer_list<const char*> flags, int* exitCode) {
  Options o(args, withValue, flags);
  // --help is honoured before any fault is looked at, so a wrong line with --help still shows the
  // usage and exits 0.
  if (o.help()) {
    *exitCode = usageOf(c, true);
    return std::nullopt;
  }
  // commandLine requires exactly `positional` arguments, unlike the range that runCommand accepts.
  if (!o.error().empty() || o.positional().size() != positional) {
    if (!o.error().empty()) std::fprintf(stderr, "kelvo-admin %s: %s\n", c.name, o.error().c_str());
    *exitCode = usageOf(c);
    return std::nullopt;
  }
  return o;
}

int runCommand(const Command& c, const Args& args) {
  // A command without main parses its own raw arguments in run.
  if (!c.main) return c.run(args);
  Options o(args, c.options);
  const std::size_t n = o.positional().size();
  // The count must lie between the command's least and most, both included; init's entry sets both
  // to 1, for DIR.
  if (!o.error().empty() || n < c.positional.least || n > c.positional.most) {
    if (!o.error().empty()) std::fprintf(stderr, "kelvo-admin %s: %s\n", c.name, o.error().c_str());
    return usageOf(c);
  }
  return c.main(o);
}

int usageOf(const Command& c, bool asked) {
  std::fprintf(asked ? stdout : stderr, tr("usage: kelvo-admin %s\n"), tr(c.usage));
  return asked ? 0 : 2;
}

// For example, init's table gives "options: --admin CODE, --group NAME".
std::string optionsLine(const Command& c) {
  if (c.options.empty()) return {};
  std::string line = tr("options:");
  const char* separator = " ";
  for (const OptionSpec& o : c.options) {
    line += separator;
    line += o.name;
    if (o.value) line += std::string(" ") + o.value;
    separator = ", ";
  }
  return line + "\n";
}

}  // namespace kelvo::admin
