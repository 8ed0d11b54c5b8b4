// The system date through the time service, against python3-dbusmock's timedated template
// on a private bus that stands in for the system bus: the real clock is never touched.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDateTime>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/temp_dir.h"
#include "ui/timedated.h"

namespace kelvo::test {
namespace {

// A private message bus and the mock time service on it, for the life of the test.
class MockTimeService {
 public:
  explicit MockTimeService(const TempDir& dir) : log_(dir / "calls.log") {
    FILE* p = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    char address[512] = {0}, pid[32] = {0};
    if (p && std::fgets(address, sizeof address, p) && std::fgets(pid, sizeof pid, p)) {
      address[std::strcspn(address, "\n")] = 0;
      busAddress_ = address;
      busPid_ = std::atoi(pid);
    }
    if (p) ::pclose(p);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.c_str(), 1);
    mock_ = ::fork();
    if (mock_ == 0) {
      ::execl("/usr/bin/python3", "python3", "-m", "dbusmock", "--system", "--template", "timedated", "--parameters",
              "{\"NTP\": false}", "-l", log_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~MockTimeService() {
    stopMock();
    if (busPid_ > 0) ::kill(busPid_, SIGTERM);
  }
  bool ready() const { return !busAddress_.empty() && mock_ > 0; }
  // Waits (bounded) until the service has its name on the bus.
  bool waitForService() {
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress_), "probe");
    for (int i = 0; i < 300; ++i) {
      if (bus.interface() && bus.interface()->isServiceRegistered("org.freedesktop.timedate1")) return true;
      int status = 0;
      if (::waitpid(mock_, &status, WNOHANG) == mock_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void stopMock() {
    if (mock_ > 0) {
      ::kill(mock_, SIGTERM);
      ::waitpid(mock_, nullptr, 0);
      mock_ = -1;
    }
  }
  std::string calls() const { return readFile(log_); }

 private:
  std::filesystem::path log_;
  std::string busAddress_;
  int busPid_ = -1;
  pid_t mock_ = -1;
};

TEST(Timedated, SetsTheChosenDayKeepingTheTimeSaysWhenNetworkTimeIsOnOrTheServiceIsGone) {
  TempDir dir;
  MockTimeService service(dir);
  ASSERT_TRUE(service.ready()) << "dbus-daemon and python3-dbusmock come with ./bootstrap.sh";
  ASSERT_TRUE(service.waitForService()) << "the mock time service did not start";

  ui::TimedatedService timedated;
  std::string detail;
  Date day = *Date::fromYmd(2027, 1, 15);
  QDateTime before = QDateTime::currentDateTime();
  ASSERT_EQ(timedated.setDate(day, detail), SetDateOutcome::Done) << detail;
  // The call's first argument: microseconds since the epoch of 15/01/2027 at the time it is now.
  std::string calls = service.calls();
  auto at = calls.find("SetTime ");
  ASSERT_NE(at, std::string::npos) << calls;
  long long usec = std::atoll(calls.c_str() + at + 8);
  QDateTime sent = QDateTime::fromMSecsSinceEpoch(usec / 1000);
  EXPECT_EQ(sent.date(), QDate(2027, 1, 15));
  EXPECT_LE(std::abs(sent.time().secsTo(before.time())), 60) << "the time of day is kept";
  EXPECT_NE(calls.find("False True"), std::string::npos) << "absolute, with interactive authentication: " << calls;

  // Network time switched on: the date is not set by hand.
  QDBusInterface(QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
                 QStringLiteral("org.freedesktop.timedate1"), QDBusConnection::systemBus())
      .call(QStringLiteral("SetNTP"), true, false);
  EXPECT_EQ(timedated.setDate(day, detail), SetDateOutcome::NetworkTime);

  service.stopMock();
  EXPECT_EQ(timedated.setDate(day, detail), SetDateOutcome::Unavailable) << detail;
}

}  // namespace
}  // namespace kelvo::test
