// A pseudo-terminal that plays a device on a serial line: the program opens the slave end
// (slavePath(), or a symbolic link to it) as it would open /dev/ttyS0, and whoever holds
// this object writes the device's bytes into the master end and reads what the program
// sends. The bytes cross the same tty code a real port uses. The slave end is also held
// open here, in raw mode, so the line stays up between two openers and nothing is echoed.
// Used by the indicator simulator, the tests and the benchmarks.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvo {

class PseudoTerminal {
 public:
  // Throws std::system_error when the system has no pseudo-terminal to give.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  // Makes `link` a symbolic link to the slave end (replacing a stale link there); the link
  // is removed again with this object. Throws std::system_error on failure.
  void linkAs(const std::filesystem::path& link);

  // Writes bytes as the device sends them. An indicator does not wait for a listener: when
  // the line's buffer is full the rest is dropped. Returns the count accepted.
  std::size_t send(std::string_view bytes);
  // What the program has written so far and not yet read here; waits up to `timeout` for
  // the first byte.
  std::string receive(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
  // Blocks until bytes sent here are readable at the program's end (the tty moves them
  // across a moment after send() returns), or `timeout` passed. For tests that must know
  // the bytes are there before the program looks.
  bool settle(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
  // Blocks until the program has sent something or `timeout` passed. True when readable.
  bool waitForProgram(std::chrono::milliseconds timeout);

  // Pulls the cable: closes both ends held here, so the program's end hangs up.
  void hangUp();
  bool hungUp() const { return master_ < 0; }
  int masterFd() const { return master_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::filesystem::path link_;
};

}  // namespace kelvo
