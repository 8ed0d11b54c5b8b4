/*
 * Both public readers go through readLine, which switches terminal echo off only when asked to and
 * restores the saved settings afterwards. readNewPassword adds a length check and, on a terminal,
 * a second typing that must match the first.
 */
#include "tools/admin/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "core/text.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

namespace {

std::optional<std::string> readLine(bool hidden, const std::string& prompt) {
  termios saved{};
  bool restore = false;
  if (hidden) {
    // Echo goes off before the prompt shows: a password typed the moment the prompt
    // appears is neither shown nor thrown away with what was typed ahead of it.
    if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios quiet = saved;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      // restore becomes true only when the change took effect, so settings that were never changed
      // are never written back.
      restore = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
  }
  std::string line;
  bool ok = static_cast<bool>(std::getline(std::cin, line));
  // Enter was typed without echo, so a newline is printed here to move past the prompt.
  if (restore) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!ok) return std::nullopt;
  // A line ending in CRLF loses its carriage return, so a script written with CRLF endings gives
  // the same password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<std::string> readPassword(const std::string& prompt) {
  return readLine(::isatty(STDIN_FILENO), prompt);
}

std::optional<std::string> readNewPassword(const std::string& forWhom) {
  bool terminal = ::isatty(STDIN_FILENO);
  auto first = readLine(terminal, textf(tr("New password for %s (at most 6 characters): "), forWhom.c_str()));
  if (!first) {
    std::fprintf(stderr, tr("kelvo-admin: no password given\n"));
    return std::nullopt;
  }
  // The length is checked after trimming blanks, so a line such as " abc " counts as 3 characters.
  std::string pw(trimBlanks(*first));
  if (pw.empty() || pw.size() > 6) {
    std::fprintf(stderr, tr("kelvo-admin: a password has 1 to 6 characters\n"));
    return std::nullopt;
  }
  // From a script only one line is read and nothing is confirmed; on a terminal both typings are
  // trimmed before they are compared.
  if (terminal) {
    auto again = readLine(true, tr("The same password again: "));
    if (!again || std::string(trimBlanks(*again)) != pw) {
      std::fprintf(stderr, tr("kelvo-admin: the two passwords differ; nothing was changed\n"));
      return std::nullopt;
    }
  }
  return pw;
}

}  // namespace kelvo::admin
