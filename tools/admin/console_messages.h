// Message boxes for the command-line tools: each message goes to standard error as one
// line, "title: text", in UTF-8. A yes/no question gets its default answer, No: a tool
// never takes a destructive step on a question nobody could answer.
#pragma once

#include <cstdio>

#include "core/cp874.h"
#include "core/services.h"
#include "core/text.h"

namespace kelvo::admin {

class ConsoleMessages final : public MessageService {
 public:
  void info(const std::string& text, const std::string& title) override { print(text, title); }
  void alert(const std::string& text, const std::string& title) override { print(text, title); }
  void stop(const std::string& text, const std::string& title) override { print(text, title); }
  bool yesNo(const std::string& text, const std::string& title) override {
    print(text, title);
    return false;
  }

 private:
  static void print(const std::string& text, const std::string& title) {
    std::string t(trimBlanks(title));
    std::fprintf(stderr, "%s%s%s\n", toUtf8Lossy(t).c_str(), t.empty() ? "" : ": ", toUtf8Lossy(text).c_str());
  }
};

}  // namespace kelvo::admin
