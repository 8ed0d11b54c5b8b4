// Running a command-line program of the project as an administrator would: a real process
// with its own working directory, standard input fed from a string, standard output and
// standard error captured apart, and optionally as another (unprivileged) account.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::test {

struct ProcessRun {
  int code = -1;  // exit code; -1 when killed by a signal
  std::string out, err;
  std::string all() const { return err + out; }
  // The first line of standard error.
  std::string firstErrLine() const { return err.substr(0, err.find('\n')); }
};

struct ProcessOptions {
  std::string input;
  std::optional<std::filesystem::path> cwd;
  std::optional<unsigned> uid, gid;  // run as this account (needs root)
  std::vector<std::string> env;      // NAME=VALUE added to the environment (the locale is C.UTF-8 unless named)
  bool mergeErr = false;             // standard error joins standard output, in the order written
};

ProcessRun runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// A command line as a test writes it: `program`, then `args` split at blanks as the shell
// splits them (quotes keep blanks in a word; no path a test makes holds one), `input` on
// standard input; standard error joins standard output unless `mergeErr` is false.
ProcessRun runCommandLine(const std::string& program, const std::string& args, const std::string& input = "",
                          bool mergeErr = true);

// A program run at a terminal: standard error (and standard input when `inputOnTerminal`)
// on a pseudo-terminal, the rest on /dev/null. Once the terminal has shown `prompt`,
// `typed` is typed on it once. Runs until the program closes the terminal or shows nothing
// for `seconds`, then kills it: `code` is the exit code, -1 when killed; `shown` is everything the
// terminal displayed, echo included.
struct TerminalRun {
  int code = -1;
  std::string shown;
};
struct TerminalOptions {
  bool inputOnTerminal = false;
  std::string prompt, typed;
  int seconds = 60;
};
TerminalRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const TerminalOptions& options = {});

// kelvo-scale-sim (at `simulator`) holding `weight` on the pseudo-terminal it links at
// `link`, for the life of this object; the link is there once the constructor returns.
class SimulatedIndicator {
 public:
  SimulatedIndicator(const char* simulator, const std::filesystem::path& link, long weight);
  ~SimulatedIndicator();
  SimulatedIndicator(const SimulatedIndicator&) = delete;
  SimulatedIndicator& operator=(const SimulatedIndicator&) = delete;

 private:
  int pid_ = -1;
};

}  // namespace kelvo::test
