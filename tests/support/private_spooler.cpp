/*
 * Builds a throwaway CUPS setup in a fresh temporary directory, starts cupsd on a private socket
 * inside a mount namespace of its own, and polls until the socket accepts a connection. Failures
 * are stored in problem_ instead of thrown, leaving running_ false. Queue changes run the CUPS
 * admin tools against that socket through runProcess. newPdfs waits until active jobs drain, then
 * returns cups-pdf output not returned before, using seen_ across calls. The destructor stops the
 * daemon and deletes the directory.
 */
#include "tests/support/private_spooler.h"

#include <cups/cups.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {

namespace fs = std::filesystem;

namespace {

const char* kPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";

}  // namespace

PrivateSpooler::PrivateSpooler() {
  // mkdtemp replaces the trailing Xs in place, so this must be a writable array.
  char name[] = "/tmp/kelvo-cups-XXXXXX";
  if (!::mkdtemp(name)) {
    problem_ = "mkdtemp failed";
    return;
  }
  dir_ = name;
  // The daemon's filters run as lp and read the spool from here.
  fs::permissions(dir_, fs::perms(0755));
  // Created before the installation check below, so dir_ exists even when that check fails, and
  // the destructor removes it.
  for (const char* d : {"etc", "etc/ppd", "spool", "spool/tmp", "cache", "state", "log", "pdf", "pdf-spool"})
    fs::create_directories(dir_ / d);
  fs::permissions(dir_ / "pdf", fs::perms(0755));
  const std::string d = dir_.string();
  socket_ = d + "/cups.sock";
  writeFile(dir_ / "etc/cups-files.conf",
            "ServerRoot " + d + "/etc\nRequestRoot " + d + "/spool\nTempDir " + d + "/spool/tmp\nCacheDir " + d +
                "/cache\nStateDir " + d + "/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nAccessLog " + d +
                "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
                "/log/page_log\nUser lp\nGroup lp\nSystemGroup root\n");
  // The daemon listens only on the socket inside the directory.
  writeFile(dir_ / "etc/cupsd.conf",
            "Listen " + socket_ +
                "\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\nMaxJobs 0\n"
                "PreserveJobHistory Yes\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  writeFile(dir_ / "etc/cups-pdf.conf", "Out " + d + "/pdf\nAnonDirName " + d + "/pdf\nSpool " + d +
                                            "/pdf-spool\nLog " + d + "/log\nGrp lp\n");
  if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/lib/cups/backend/cups-pdf") || !fs::exists(kPdfPpd)) {
    problem_ = "cupsd or cups-pdf is not installed (./bootstrap.sh installs cups and printer-driver-cups-pdf)";
    return;
  }
  // The bind mount needs the new mount namespace set up by unshare; exec lets cupsd take the
  // shell's place instead of running under it.
  std::string inner = "mount --bind " + d + "/etc/cups-pdf.conf /etc/cups/cups-pdf.conf && exec /usr/sbin/cupsd -f -c " +
                      d + "/etc/cupsd.conf -s " + d + "/etc/cups-files.conf";
  std::string log = d + "/log/cupsd.out";
  // The child gets its own session, sends stdout and stderr to the log, and exits with 127 if exec
  // fails.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test program
    ::setsid();
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    (void)out;
    ::dup2(1, 2);
    ::execlp("unshare", "unshare", "--mount", "--propagation", "private", "sh", "-c", inner.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setenv("CUPS_SERVER", socket_.c_str(), 1);
  // The environment variable covers processes started later, and cupsSetServer covers libcups
  // calls in this process.
  cupsSetServer(socket_.c_str());
  // At most 200 rounds at least 25 ms apart. The loop stops early if the child has already exited,
  // in which case it is reaped here and pid_ set to -1 so the destructor sends no signal. It also
  // stops once a connection to the socket succeeds.
  for (int i = 0; i < 200 && !running_; ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      problem_ = "cupsd ended at once: " + readFile(log);
      return;
    }
    if (fs::exists(socket_)) {
      http_t* http = httpConnect2(socket_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
      if (http) {
        running_ = true;
        httpClose(http);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!running_) problem_ = "cupsd did not answer: " + readFile(log);
}

PrivateSpooler::~PrivateSpooler() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

bool PrivateSpooler::admin(const std::vector<std::string>& argv) {
  ProcessOptions o;
  o.env = {"CUPS_SERVER=" + socket_};
  ProcessRun r = runProcess(argv, o);
  // On a nonzero exit, the tool's combined output replaces problem_, so the last failure is what
  // problem() reports.
  if (r.code != 0) problem_ = r.all();
  return r.code == 0;
}

bool PrivateSpooler::addPdfQueue(const std::string& name) {
  return admin({"/usr/sbin/lpadmin", "-p", name, "-E", "-v", "cups-pdf:/", "-P", kPdfPpd});
}
bool PrivateSpooler::removeQueue(const std::string& name) { return admin({"/usr/sbin/lpadmin", "-x", name}); }
bool PrivateSpooler::stopQueue(const std::string& name) { return admin({"/usr/sbin/cupsdisable", name}); }
bool PrivateSpooler::startQueue(const std::string& name) { return admin({"/usr/sbin/cupsenable", name}); }

// Polls every 50 ms until no active job is in any state other than held or stopped, or time runs
// out; a negative count from cupsGetJobs2 keeps it polling.
std::vector<fs::path> PrivateSpooler::newPdfs(int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    cups_job_t* jobs = nullptr;
    int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    int waiting = 0;
    for (int i = 0; i < active; ++i)
      if (jobs[i].state != IPP_JSTATE_HELD && jobs[i].state != IPP_JSTATE_STOPPED) ++waiting;
    cupsFreeJobs(active, jobs);
    if (active >= 0 && waiting == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  std::error_code ec;
  // With the error_code form, a missing pdf directory yields an empty list instead of throwing.
  for (const auto& e : fs::directory_iterator(dir_ / "pdf", ec)) {
    // Paths already in seen_ are skipped, so each PDF is returned by only one call.
    if (e.path().extension() != ".pdf" || std::find(seen_.begin(), seen_.end(), e.path()) != seen_.end()) continue;
    found.emplace_back(e.last_write_time(), e.path());
  }
  // Pairs sort by write time, with ties broken by path.
  std::sort(found.begin(), found.end());
  std::vector<fs::path> out;
  for (auto& [t, p] : found) {
    seen_.push_back(p);
    out.push_back(p);
  }
  return out;
}

}  // namespace kelvo::test
