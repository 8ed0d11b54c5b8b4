// The termios port layer against real pseudo-terminals, and the texts that configure it.
#include <gtest/gtest.h>

#include <filesystem>
#include <termios.h>
#include <fcntl.h>
#include <unistd.h>

#include "devices/device_settings.h"
#include "devices/line_config.h"
#include "devices/port_map.h"
#include "devices/pseudo_terminal.h"
#include "devices/termios_ports.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

using namespace std::chrono_literals;

// The port name and parity letter are read in either case. Anything else, including a missing
// field or a space for the colon, is refused with a reason. A valid config formats back to text
// that parses to the same config.
TEST(LineConfig, ParsesTheClassicModeSyntax) {
  struct Case {
    const char* text;
    bool ok;
    LineConfig want;
  } cases[] = {
      {"COM1:9600,E,7,1", true, {1, 9600, Parity::Even, 7, 1}},
      {"com4:19200,n,8,2", true, {4, 19200, Parity::None, 8, 2}},
      {"COM2:1200,O,7,1", true, {2, 1200, Parity::Odd, 7, 1}},
      {"COM3:2400,M,7,1", true, {3, 2400, Parity::Mark, 7, 1}},
      {"COM3:2400,S,8,1", true, {3, 2400, Parity::Space, 8, 1}},
      {"COM1:9600,X,7,1", false, {}},
      {"COM1:9600,E,9,1", false, {}},
      {"COM1:9600,E,7,3", false, {}},
      {"COM1:,E,7,1", false, {}},
      {"COM1:9600,E,7", false, {}},
      {"COM1 9600,E,7,1", false, {}},
      {"LPT1:9600,E,7,1", false, {}},
      {"COM1:96a0,E,7,1", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parseLineConfig(c.text);
    ASSERT_EQ(r.config.has_value(), c.ok) << r.error;
    if (c.ok) {
      EXPECT_EQ(*r.config, c.want);
      EXPECT_EQ(parseLineConfig(formatLineConfig(*r.config)).config, r.config);
    } else {
      EXPECT_FALSE(r.error.empty());
    }
  }
}

TEST(PortSetting, LineConfigurationKeepsTheWholeBaudField) {
  // The five-digit baud field is read whole: "19200" is 19200 baud, not 9200.
  struct Case {
    const char* setting;
    int port;
    const char* text;
  } cases[] = {
      {"09600,E,7,1,002,005,005", 1, "COM1:9600,E,7,1"},
      {"19200,N,8,1,002,005,005", 2, "COM2:19200,N,8,1"},
      {"01200,O,7,2,002,004,006", 4, "COM4:1200,O,7,2"},
  };
  for (const Case& c : cases) {
    PortSetting s{c.setting};
    EXPECT_EQ(s.lineConfigText(c.port), c.text);
    ASSERT_TRUE(s.lineConfig(c.port));
  }
  EXPECT_EQ(PortSetting{"19200,E,7,1,002,005,005"}.lineConfig(1)->baud, 19200);
  // A baud field that is not all digits, or a setting with no parity and bits, gives no line
  // config.
  EXPECT_FALSE(PortSetting{"9x600,E,7,1,002,005,005"}.lineConfig(1));
  EXPECT_FALSE(PortSetting{"09600"}.lineConfig(1));
}

// A default setting has start 2, header 5 and width 5. A setting cut after its line fields gives
// header length and width 0.
TEST(PortSetting, FrameLayoutFields) {
  PortSetting d;
  EXPECT_EQ(d.startChar(), 2);
  EXPECT_EQ(d.headerLength(), 5);
  EXPECT_EQ(d.weightWidth(), 5);
  PortSetting s{"09600,E,7,1,036,004,006"};
  EXPECT_EQ(s.startChar(), 36);
  EXPECT_EQ(s.headerLength(), 4);
  EXPECT_EQ(s.weightWidth(), 6);
  PortSetting cut{"09600,E,7,1"};  // hand-edited and cut short: an empty layout, no crash
  EXPECT_EQ(cut.headerLength(), 0);
  EXPECT_EQ(cut.weightWidth(), 0);
}

// Ports 1 to 4 default to /dev/ttyS0 to /dev/ttyS3; other numbers give "". A site value is
// trimmed, and an all-blank one keeps the default.
TEST(PortMap, DefaultsAndSiteSetting) {
  PortMap d;
  EXPECT_EQ(d.device(1), "/dev/ttyS0");
  EXPECT_EQ(d.device(4), "/dev/ttyS3");
  EXPECT_EQ(d.device(0), "");
  EXPECT_EQ(d.device(5), "");
  PortMap m = PortMap::fromSite([](std::string_view key) -> std::optional<std::string> {
    if (key == "COM2") return " /dev/ttyUSB0 ";
    if (key == "COM3") return "   ";
    return std::nullopt;
  });
  EXPECT_EQ(m.device(1), "/dev/ttyS0");
  EXPECT_EQ(m.device(2), "/dev/ttyUSB0");
  EXPECT_EQ(m.device(3), "/dev/ttyS2");
}

struct PtyPort : ::testing::Test {
  PseudoTerminal pty;
  // Returns null on failure with the reason attached to the expectation; the caller's own check
  // decides whether the test stops.
  std::unique_ptr<SerialPort> open() {
    std::string why;
    auto p = openTermiosPort(pty.slavePath(), &why);
    EXPECT_TRUE(p) << why;
    return p;
  }
};

TEST_F(PtyPort, BytesArriveRawAndBothWays) {
  auto port = open();
  ASSERT_TRUE(port->configure(*parseLineConfig("COM1:9600,E,7,1").config));
  // CR LF and control bytes must reach the frame scan untouched: no CR-to-NL mapping, no
  // echo, no signals from ^C.
  std::string sent("\r\n\x02" "ST,G01234\r\n\x03\x00\x7f", 15);
  pty.send(sent);
  ASSERT_TRUE(pty.settle());
  char buf[64];
  std::size_t n = port->take(buf);
  EXPECT_EQ(std::string(buf, n), sent);
  EXPECT_EQ(port->take(buf), 0u);  // nothing left, and no blocking
  EXPECT_EQ(port->write("\x02\xff" "0001\r\n"), 8u);
  EXPECT_EQ(pty.receive(1000ms), "\x02\xff" "0001\r\n");
  EXPECT_EQ(pty.receive(), "");  // nothing echoed back
  EXPECT_EQ(port->errors(), 0u);
}

TEST_F(PtyPort, ConfigurationReachesTheDevice) {
  auto port = open();
  ASSERT_TRUE(port->configure(*parseLineConfig("COM1:19200,O,7,2").config));
  // A second descriptor, non-blocking and not made the controlling terminal, reads the attributes
  // the port set on the device.
  int fd = ::open(pty.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetispeed(&t), B19200);
  // A pseudo-terminal keeps the rate and stop bits but always carries 8 bits without a
  // parity bit; that the parity was asked for shows as the input parity check.
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_iflag & INPCK);
  EXPECT_FALSE(t.c_lflag & ICANON);
  EXPECT_FALSE(t.c_iflag & ICRNL);
  // A rate no serial port offers is refused and leaves the line as it was.
  EXPECT_FALSE(port->configure(*parseLineConfig("COM1:9200,E,7,1").config));
}

// With no bytes the wait ends as TimedOut after its timeout; once a byte is pending it returns
// Ready.
TEST_F(PtyPort, WaitUsesTheTimeoutAndWakesOnBytes) {
  auto port = open();
  ASSERT_TRUE(port->configure(*parseLineConfig("COM1:9600,N,8,1").config));
  EXPECT_EQ(port->waitReadable(30ms), WaitResult::TimedOut);
  pty.send("x");
  EXPECT_EQ(port->waitReadable(2000ms), WaitResult::Ready);
}

// Bytes sent before the port opened are gone at open, so the first take gets none of them.
TEST_F(PtyPort, BytesSentBeforeOpeningAreDropped) {
  pty.send("\x02" "ST,G09999");
  ASSERT_TRUE(pty.settle());
  auto port = open();
  char buf[32];
  EXPECT_EQ(port->take(buf), 0u);
}

// After hangUp a wait reports LineLost, take gives 0 and errors() carries kLineLost. The second
// wait shows the state persists rather than clearing after one report.
TEST_F(PtyPort, PulledCableIsReportedNotSpun) {
  auto port = open();
  pty.hangUp();
  EXPECT_EQ(port->waitReadable(1000ms), WaitResult::LineLost);
  char buf[8];
  EXPECT_EQ(port->take(buf), 0u);
  EXPECT_NE(port->errors() & serial_error::kLineLost, 0u);
  EXPECT_EQ(port->waitReadable(1000ms), WaitResult::LineLost);
}

// While the first port is open, a second open fails with "busy" in its reason; releasing the first
// lets the next open succeed.
TEST_F(PtyPort, BusyPortIsRefused) {
  auto first = open();
  std::string why;
  EXPECT_EQ(openTermiosPort(pty.slavePath(), &why), nullptr);
  EXPECT_NE(why.find("busy"), std::string::npos) << why;
  first.reset();
  EXPECT_NE(openTermiosPort(pty.slavePath(), &why), nullptr) << why;
}

// A missing file, a plain file, an empty mapping and port 7, outside the map, are each refused
// with a reason.
TEST(TermiosPorts, MissingAndWrongDevices) {
  test::TempDir dir;
  test::writeFile(dir / "plain", "not a tty");
  PortMap map;
  map.setDevice(1, (dir / "nonexistent").string());
  map.setDevice(2, (dir / "plain").string());
  map.setDevice(3, "");
  TermiosPorts ports(map);
  for (int n : {1, 2, 3, 7}) {
    std::string why;
    EXPECT_EQ(ports.open(n, 1024, 1024, &why), nullptr) << n;
    EXPECT_FALSE(why.empty()) << n;
  }
}

// linkAs points the link at the slave end, and the port opens through it. Once the terminal leaves
// scope the link is removed; symlink_status would still find a dangling one.
TEST(PseudoTerminal, SymbolicLinkNamesTheSlaveEnd) {
  test::TempDir dir;
  auto link = dir / "ttyScale";
  {
    PseudoTerminal pty;
    pty.linkAs(link);
    EXPECT_EQ(std::filesystem::read_symlink(link), pty.slavePath());
    auto port = openTermiosPort(link.string());
    ASSERT_TRUE(port);
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

}  // namespace
}  // namespace kelvo
