#include "tools/admin/options.h"

#include <cstdio>
#include <cstring>

#include "tools/admin/translation.h"

namespace kelvo::admin {

Options::Options(const Args& args, std::initializer_list<const char*> withValue,
                 std::initializer_list<const char*> flags) {
  auto in = [](std::initializer_list<const char*> list, const std::string& s) {
    for (const char* x : list)
      if (s == x) return true;
    return false;
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      positional_.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      help_ = true;
      continue;
    }
    std::optional<std::string> inlineValue;
    if (std::size_t eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
      inlineValue = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    if (in(withValue, a)) {
      if (inlineValue) {
        values_[a] = *inlineValue;
      } else if (i + 1 < args.size()) {
        values_[a] = args[++i];
      } else if (error_.empty()) {
        error_ = textf(tr("%s needs a value"), a.c_str());
      }
    } else if (in(flags, a) && !inlineValue) {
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

std::optional<Options> commandLine(const Command& c, const Args& args, std::size_t positional,
                                   std::initializer_list<const char*> withValue,
                                   std::initializer_list<const char*> flags, int* exitCode) {
  Options o(args, withValue, flags);
  if (o.help()) {
    *exitCode = usageOf(c, true);
    return std::nullopt;
  }
  if (!o.error().empty() || o.positional().size() != positional) {
    if (!o.error().empty()) std::fprintf(stderr, "kelvo-admin %s: %s\n", c.name, o.error().c_str());
    *exitCode = usageOf(c);
    return std::nullopt;
  }
  return o;
}

int usageOf(const Command& c, bool asked) {
  std::fprintf(asked ? stdout : stderr, tr("usage: kelvo-admin %s\n"), tr(c.usage));
  return asked ? 0 : 2;
}

}  // namespace kelvo::admin
