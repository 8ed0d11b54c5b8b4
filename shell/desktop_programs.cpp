/*
 * Turns a program name the system starts into a Linux command line and starts it. A non-blank
 * entry in the site's "Programs" section wins, and only its first word is resolved; otherwise each
 * built-in candidate for the name is tried in order. DesktopLauncher::start puts the caller's
 * arguments after that command line.
 */
#include "shell/desktop_programs.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "core/text.h"
#include "shell/configuration.h"

namespace kelvo {

namespace {

// Names are matched ignoring case. Any other name gets the empty list, so desktopProgram then
// finds nothing.
const std::vector<std::string>& candidates(const std::string& name) {
  static const std::vector<std::string> calc = {"gnome-calculator", "kcalc", "mate-calc", "galculator",
                                                "qalculate-gtk", "xcalc"};
  static const std::vector<std::string> editor = {"mousepad", "gnome-text-editor", "gedit", "kate", "kwrite",
                                                  "pluma", "xed", "featherpad", "leafpad", "xedit"};
  static const std::vector<std::string> datetime = {"gnome-control-center", "systemsettings", "mate-time-admin",
                                                    "time-admin"};
  static const std::vector<std::string> none;
  if (iequals(name, "Calc")) return calc;
  if (iequals(name, "notepad")) return editor;
  if (iequals(name, "Control date/time")) return datetime;
  return none;
}

// Splits on whitespace with no quoting, so a configured path that holds a blank becomes two words.
std::vector<std::string> splitWords(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

std::optional<std::string> findOnPath(const std::string& program) {
  // A name with a slash is not searched: it counts only when that exact path is executable.
  if (program.find('/') != std::string::npos)
    return ::access(program.c_str(), X_OK) == 0 ? std::optional<std::string>(program) : std::nullopt;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The `<=` still visits the empty entry after a trailing colon. Empty entries, as in
  // "/usr/bin::/bin", are skipped, not read as the current directory.
  while (start <= dirs.size()) {
    std::size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) {
      std::string full = dir + "/" + program;
      if (::access(full.c_str(), X_OK) == 0) return full;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> desktopProgram(Runtime& rt, const std::string& name) {
  // A blank configured entry counts as absent and the candidates are tried. A non-blank one always
  // yields a first word.
  if (auto configured = siteSetting(rt, "Programs", name); configured && !trimBlanks(*configured).empty()) {
    std::vector<std::string> words = splitWords(*configured);
    if (auto found = findOnPath(words[0])) {
      words[0] = *found;
      return words;
    }
    return std::nullopt;  // a configured program that is not there: say so rather than guess
  }
  for (const std::string& c : candidates(name)) {
    if (auto found = findOnPath(c)) {
      std::vector<std::string> cmd{*found};
      if (c == "gnome-control-center") cmd.push_back("datetime");
      return cmd;
    }
  }
  return std::nullopt;
}

bool DesktopLauncher::start(const std::string& program, const std::vector<std::string>& args) {
  auto cmd = desktopProgram(rt_, program);
  if (!cmd) return false;
  // Configured arguments come before the caller's: "mousepad --new" started with "a.txt" runs the
  // found mousepad path, then --new, then a.txt.
  std::vector<std::string> rest(cmd->begin() + 1, cmd->end());
  rest.insert(rest.end(), args.begin(), args.end());
  return spawn_.start((*cmd)[0], rest);
}

}  // namespace kelvo
