#include "tests/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kelvo::test {

namespace {

// Another account may not be able to reach the build tree (a checkout under a private home
// directory): it runs a copy of the program from a fresh directory under /tmp instead.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::string& program) {
    char name[] = "/tmp/kelvo-run-XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    dir_ = name;
    std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    path_ = dir_ / std::filesystem::path(program).filename();
    std::filesystem::copy_file(program, path_);
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
  }
  ~ProgramCopy() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path dir_, path_;
};

// The programs speak the locale's language (kelvo-admin through gettext), and the tests read
// their English: a child runs under C.UTF-8 whatever the locale of the one running the tests,
// unless the test names another in the child's environment.
// Called between fork and exec: putenv of fixed strings allocates nothing.
void englishLocale() {
  static char lcAll[] = "LC_ALL=C.UTF-8";
  static char language[] = "LANGUAGE=";
  ::putenv(lcAll);
  ::putenv(language);
}

}  // namespace

ProcessRun runProcess(const std::vector<std::string>& given, const ProcessOptions& options) {
  ::signal(SIGPIPE, SIG_IGN);  // a child that never reads its input must not end the test
  std::optional<ProgramCopy> copy;
  std::vector<std::string> argv = given;
  if (options.uid && !argv.empty()) {
    copy.emplace(argv[0]);
    argv[0] = copy->path();
  }
  int in[2], out[2], err[2];
  if (::pipe(in) || ::pipe(out) || ::pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(options.mergeErr ? out[1] : err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (options.cwd && ::chdir(options.cwd->c_str()) != 0) ::_exit(126);
    if (options.gid) {
      ::setgroups(0, nullptr);
      if (::setgid(*options.gid) != 0) ::_exit(126);
    }
    if (options.uid && ::setuid(*options.uid) != 0) ::_exit(126);
    englishLocale();
    for (const std::string& e : options.env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // Feed the input while reading both outputs, so a large output cannot block the child.
  std::size_t fed = 0;
  if (options.input.empty()) ::close(in[1]), in[1] = -1;
  ProcessRun r;
  int open = 2;
  while (open > 0) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    if (::poll(fds, in[1] >= 0 ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open;
      }
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = ::write(in[1], options.input.data() + fed, options.input.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if (n <= 0 || fed == options.input.size()) ::close(in[1]), in[1] = -1;
    }
  }
  if (in[1] >= 0) ::close(in[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

ProcessRun runCommandLine(const std::string& program, const std::string& args, const std::string& input,
                          bool mergeErr) {
  // Words as the shell splits them: at blanks, except inside single or double quotes,
  // which are taken away.
  std::vector<std::string> argv{program};
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : args) {
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == ' ') {
      if (inWord) argv.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) argv.push_back(word);
  ProcessOptions o;
  o.input = input;
  o.mergeErr = mergeErr;
  return runProcess(argv, o);
}

TerminalRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const TerminalOptions& options) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {-1, "openpty failed"};
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(options.inputOnTerminal ? slave : null, 0);
    ::dup2(null, 1);
    ::dup2(slave, 2);
    englishLocale();
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(slave);
  TerminalRun run;
  bool typed = options.typed.empty(), closed = false;
  for (int quiet = 0; quiet < options.seconds * 10;) {
    pollfd p{master, POLLIN, 0};
    int ready = ::poll(&p, 1, 100);
    if (ready == 0) ++quiet;
    if (ready <= 0) continue;  // nothing yet, or a signal
    char buf[4096];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // EIO once the program has closed the terminal
      closed = true;
      break;
    }
    run.shown.append(buf, static_cast<std::size_t>(n));
    if (!typed && run.shown.find(options.prompt) != std::string::npos) {
      if (::write(master, options.typed.data(), options.typed.size()) != static_cast<ssize_t>(options.typed.size()))
        break;
      typed = true;
    }
  }
  if (!closed) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

SimulatedIndicator::SimulatedIndicator(const char* simulator, const std::filesystem::path& link, long weight) {
  std::filesystem::remove(link);
  pid_ = ::fork();
  if (pid_ == 0) {
    std::string w = std::to_string(weight), l = link.string();
    ::execl(simulator, simulator, "--link", l.c_str(), "--weight", w.c_str(), "--interval", "20", "--quiet",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 200 && !std::filesystem::exists(link); ++i) ::usleep(20000);
}

SimulatedIndicator::~SimulatedIndicator() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace kelvo::test
