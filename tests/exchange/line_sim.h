// kelvo-line-sim as the tests run it: a child process joining two pseudo-terminals, linked
// as "a" and "b" in a test directory; stopped (by its process id) when the test ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace kelvo::test {

class LineSim {
 public:
  explicit LineSim(std::vector<std::string> options) {
    a_ = dir_ / "a";
    b_ = dir_ / "b";
    std::vector<std::string> args = {KELVO_LINE_SIM, "--a", a_.string(), "--b", b_.string(), };
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    // Its output stays out of the test's: a pipe reading the test's output must not wait
    // for the simulator too.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 500 && !(std::filesystem::exists(a_) && std::filesystem::exists(b_)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~LineSim() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
  }
  LineSim(const LineSim&) = delete;
  LineSim& operator=(const LineSim&) = delete;

  bool running() const { return pid_ > 0 && std::filesystem::exists(a_); }
  std::string a() const { return a_.string(); }
  std::string b() const { return b_.string(); }

 private:
  TempDir dir_;
  std::filesystem::path a_, b_;
  pid_t pid_ = 0;
};

}  // namespace kelvo::test
