// Indicator frames read through real pseudo-terminals: the frame scan, the sign modes, the
// weight field, silence and half frames, opening a slot, and the respond message.
#include "devices/indicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "devices/respond_message.h"
#include "tests/support/pty_site.h"

namespace kelvo {
namespace {

using namespace std::chrono_literals;

// Builds a string from byte codes, one char each, so a frame can hold CR, LF or NUL without an
// escape sequence running into the next character.
std::string bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

// Fixture for the clock-driven tests: one pseudo-terminal site and one slot on port 1. read()
// rebuilds the sign rule from the site's settings on every call, so each case is read with the
// CMINUS and SIGNBIT that open() just wrote.
struct Indicator : ::testing::Test {
  test::PtySite site;
  ReadingSlot slot;

  // The defaults give sign mode 0, status position 3 and sign bit 7. ASSERT_TRUE inside this void
  // helper only leaves open(), so after a failed open the calling test carries on with the slot
  // unopened.
  void open(std::string setting, std::string minus = "0", std::string statBit = "3", std::string signBit = "7") {
    site.set("CCPORT1", std::move(setting));
    site.set("CMINUS", std::move(minus));
    site.set("CTLDST", std::move(statBit));
    site.set("SIGNBIT", std::move(signBit));
    ASSERT_TRUE(openReadingSlot(site.devices(), site.settings(), 1, slot));
  }
  // old is the weight handed back when the weight field cannot be read, as the wrong-parity and
  // width-6 cases show.
  Reading read(double old = 0) { return readWeight(site.devices(), slot, SignRule::from(site.settings()), old); }
  // On the manual clock a waiting read moves this time forward, so comparing now() before and
  // after a read measures its wait without sleeping.
  Clock::TimePoint now() { return site.ws.clock.now(); }
};

// The setting's last three numbers are the start character code, the header length counted with
// the start character, and the weight width. With 002,005,005 the frame "\x02" "ST,G12.34" has
// header "\x02ST,G" and field "12.34", read as 1234. With width 6 the field "01234\r" takes in the
// CR, so the old 777 comes back. Under mode 3 the status digit 2 has code 50, DEC2BIN "00110010",
// whose seventh character is 1, so sign bit 7 reads it as negative.
TEST_F(Indicator, FramesOfTheSettingAndSignModes) {
  struct Case {
    const char* what;
    const char* setting;
    const char* minus;
    const char* statBit;
    const char* signBit;
    std::string line;
    double old;
    double want;
  } cases[] = {
      {"leading CR LF skipped, trailing dropped", "09600,E,7,1,002,005,005", "0", "3", "7",
       bytes({0x0D, 0x0A, 0x02, 0x53, 0x54, 0x2C, 0x47, 0x30, 0x31, 0x32, 0x33, 0x34, 0x0D, 0x0A}), 0, 1234},
      {"mode 1, status digit 2 is negative", "09600,E,7,1,002,004,006", "1", "3", "7",
       bytes({0x02, 0x34, 0x32, 0x20, 0x30, 0x31, 0x32, 0x33, 0x34, 0x30}), 0, -12340},
      {"mode 1, status digit 0 is positive", "09600,E,7,1,002,004,006", "1", "3", "7",
       bytes({0x02, 0x34, 0x30, 0x20, 0x30, 0x31, 0x32, 0x33, 0x34, 0x30}), 0, 12340},
      {"mode 3 with sign bit 7 reads as mode 1", "09600,E,7,1,002,004,006", "3", "3", "7",
       bytes({0x02, 0x34, 0x32, 0x20, 0x30, 0x31, 0x32, 0x33, 0x34, 0x30}), 0, -12340},
      {"mode 3, sign bit 2: bit of value 64 clear", "09600,E,7,1,002,004,006", "3", "3", "2",
       bytes({0x02, 0x34, 0x32, 0x20, 0x30, 0x31, 0x32, 0x33, 0x34, 0x30}), 0, 12340},
      {"mode 3, sign bit 2: bit of value 64 set", "09600,E,7,1,002,004,006", "3", "3", "2",
       bytes({0x02, 0x34, 0x40, 0x20, 0x30, 0x31, 0x32, 0x33, 0x34, 0x30}), 0, -12340},
      {"mode 1 with the status outside the frame", "09600,E,7,1,002,004,006", "1", "40", "7",
       bytes({0x02, 0x34, 0x32, 0x20, 0x30, 0x31, 0x32, 0x33, 0x34, 0x30}), 0, 12340},
      {"mode 2, < in position 5", "09600,E,7,1,002,005,005", "2", "3", "7",
       bytes({0x02, 0x47, 0x53, 0x20, 0x3C, 0x20, 0x20, 0x35, 0x30, 0x30}), 0, -500},
      {"mode 0 ignores the <", "09600,E,7,1,002,005,005", "0", "3", "7",
       bytes({0x02, 0x47, 0x53, 0x20, 0x3C, 0x20, 0x20, 0x35, 0x30, 0x30}), 0, 500},
      {"a decimal point is dropped", "09600,E,7,1,002,005,005", "0", "3", "7", "\x02" "ST,G12.34", 0, 1234},
      {"blanks, minus and 5", "09600,E,7,1,002,005,005", "0", "3", "7", "\x02" "ST,G   -5", 0, -5},
      {"width 6, five digits and CR: previous repeated", "09600,E,7,1,002,005,006", "0", "3", "7",
       "\x02" "ST,G01234\r\n", 777, 777},
      {"start character inside a frame is ordinary", "09600,E,7,1,002,005,005", "0", "3", "7",
       "\x02\x02" "T,G0123456", 0, 1234},
      {"garbage before the start character", "09600,E,7,1,002,005,005", "0", "3", "7",
       "xx\xff\x80 99999\x02" "ST,G00042", 0, 42},
      {"another start character", "09600,E,7,1,036,003,004", "0", "3", "7", "\x02" "12$AB0815", 0, 815},
      {"a wrong-parity byte arrives as 0 in the weight field", "09600,E,7,1,002,005,005", "0", "3", "7",
       std::string("\x02" "ST,G01\x00" "34", 10), 5000, 5000},
  };
  // Each case opens port 1 afresh; the close() at the end matters because a second open of a held
  // port is refused, as OpenSlot shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.setting, c.minus, c.statBit, c.signBit);
    site.send(1, c.line);
    auto before = now();
    Reading r = read(c.old);
    EXPECT_EQ(r.weight, c.want);
    EXPECT_FALSE(r.noSignal);
    EXPECT_EQ(now(), before) << "a complete frame must not wait";
    slot.close();
  }
}

// The first read gives 100. The next read finds an empty line, waits at least 4 s and reports no
// signal with weight 0, not the earlier value. Only bytes sent after that wait give 400.
TEST_F(Indicator, RestOfATakeIsDroppedAndTheNextReadingWaitsForFreshBytes) {
  open("09600,E,7,1,002,005,005");
  site.send(1, "\x02" "ST,G00100\x02" "ST,G00200\x02" "ST,G00300");
  EXPECT_EQ(read().weight, 100);
  auto before = now();
  Reading r = read();  // the other two frames went with the first take
  EXPECT_TRUE(r.noSignal);
  EXPECT_EQ(r.weight, 0);
  EXPECT_GE(now() - before, 4s);
  site.send(1, "\x02" "ST,G00400");
  EXPECT_EQ(read().weight, 400);
}

// A silent line costs between 4 and 5 s and gives weight 0, although 1230 was passed as the old
// weight.
TEST_F(Indicator, SilenceAndHalfFrames) {
  open("09600,E,7,1,002,005,005");
  auto before = now();
  Reading silent = read(1230);
  EXPECT_TRUE(silent.noSignal);
  EXPECT_EQ(silent.weight, 0);
  EXPECT_GE(now() - before, 4s);
  EXPECT_LT(now() - before, 5s);

  // Bytes without a start character are silence too.
  site.send(1, "0123456789\r\n");
  EXPECT_TRUE(read().noSignal);

  // A frame that began and stayed incomplete: 0, but a signal was there.
  site.send(1, "\x02" "ST,");
  before = now();
  Reading half = read(1230);
  EXPECT_FALSE(half.noSignal);
  EXPECT_EQ(half.weight, 0);
  // A half frame still waits out the full 4 s for its rest before giving up.
  EXPECT_GE(now() - before, 4s);
}

// After hangUp the read still spends its 4 s on the clock, instead of returning at once or
// looping, and reports no signal.
TEST_F(Indicator, PulledCableIsSilenceWithoutSpinning) {
  open("09600,E,7,1,002,005,005");
  site.com(1).hangUp();
  auto before = now();
  Reading r = read(500);
  EXPECT_TRUE(r.noSignal);
  EXPECT_GE(now() - before, 4s);
}

TEST_F(Indicator, FrameSplitAcrossTakesIsJoined) {
  // Real time: the rest of the frame arrives while the reading waits in poll.
  site.devices().setWaitMode(WaitMode::RealTime);
  open("09600,E,7,1,002,005,005");
  site.send(1, "\x02" "ST,");
  // The thread captures site by reference, so it is joined before the test ends. If its bytes land
  // before read() starts, the frame is whole in one take and the result is the same.
  std::thread later([&] {
    std::this_thread::sleep_for(50ms);
    site.com(1).send("G14520");
  });
  Reading r = read();
  later.join();
  EXPECT_EQ(r.weight, 14520);
  EXPECT_FALSE(r.noSignal);
}

TEST(IndicatorRealTime, NoSignalFromASilentLineOnTheWallClock) {
  // The real-time wait (poll on the line, then the wall clock): a silent line gives no
  // signal. How long it waits is for the clock-driven tests above, on the manual clock; this
  // one takes the 4 real seconds and asserts no time.
  test::PtySite site;
  SystemClock wall;
  Runtime rt{Platform{&wall, &site.ws.messages, &site.ws.errorDialog, &site.ws.launcher}};
  Devices& dev = rt.component<Devices>();
  dev.usePorts(&site.ports);
  ReadingSlot slot;
  ASSERT_TRUE(openReadingSlot(dev, DeviceSettings{}, 1, slot));
  Reading r = readWeight(dev, slot, SignRule{}, 0);
  EXPECT_TRUE(r.noSignal);
}

// weightFieldValue(field, fallback, sign). "12.34" loses its point, and leading blanks and "kg"
// are passed over; "1-2" gives 1. A CR, NUL or 0x1f gives the fallback times the sign, 99 or -99.
// A lone "-" or "+" is 0. The sign argument flips the field's own sign, so "-0050" with -1 gives
// 50.
TEST(WeightField, ValueOfTheField) {
  struct Case {
    std::string field;
    int sign;
    double want;
  } cases[] = {
      {"01234", 1, 1234}, {"12.34", 1, 1234}, {"   -5", 1, -5},  {"-0050", 1, -50}, {"1-2", 1, 1},
      {"", 1, 0},         {"-", 1, 0},        {"+", 1, 0},      {"+7", 1, 7},      {"kg 12", 1, 12},
      {"00500", -1, -500}, {"-0050", -1, 50}, {"12\r45", 1, 99}, {std::string("1\0", 2), 1, 99},
      {"\x1f", -1, -99},  {"\xa1\xa2", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(weightFieldValue(c.field, 99, c.sign), c.want);
  }
  // With no sign argument, "-0" comes back with its sign bit clear.
  EXPECT_FALSE(std::signbit(weightFieldValue("-0", 0)));
}

// Eight characters, most significant bit first, zero-padded; the sign-bit settings count along
// this string from the left, so bit 7 of 50 is the 1 worth 2.
TEST(StatusByte, DEC2BIN) {
  struct Case {
    int code;
    const char* bits;
  } cases[] = {{2, "00000010"}, {48, "00110000"}, {50, "00110010"}, {255, "11111111"}, {0, "00000000"}, {128, "10000000"}};
  for (const Case& c : cases) EXPECT_EQ(DEC2BIN(c.code), c.bits) << c.code;
}

// The three nChr fields take the setting's last three numbers, 036, 003 and 004, as 36, 3 and 4;
// close() clears lOpen.
TEST(OpenSlot, OpensAndConfiguresThePort) {
  test::PtySite site;
  site.set("CCPORT2", "09600,N,8,1,036,003,004");
  ReadingSlot slot;
  ASSERT_TRUE(openReadingSlot(site.devices(), site.settings(), 2, slot));
  EXPECT_TRUE(slot.lOpen);
  EXPECT_EQ(slot.nComm, 2);
  EXPECT_EQ(slot.nChr_c, 36);
  EXPECT_EQ(slot.nChr_s, 3);
  EXPECT_EQ(slot.nChr_w, 4);
  slot.close();
  EXPECT_FALSE(slot.lOpen);

  // A setting the port cannot take: refused, and the port closed again (not left busy).
  site.set("CCPORT3", "09200,E,7,1,002,005,005");
  // The rate 09200 is refused after the device was opened. Opening the same device again
  // afterwards shows the slot released it.
  EXPECT_FALSE(openReadingSlot(site.devices(), site.settings(), 3, slot));
  EXPECT_FALSE(slot.lOpen);
  EXPECT_NE(openTermiosPort(site.com(3).slavePath()), nullptr);

  // A port that does not exist, one that is busy, and numbers outside 1-4.
  PortMap map = site.ports.map();
  map.setDevice(4, "/dev/kelvo-no-such-port");
  site.ports.setMap(map);
  EXPECT_FALSE(openReadingSlot(site.devices(), site.settings(), 4, slot));
  auto held = openTermiosPort(site.com(1).slavePath());
  ASSERT_TRUE(held);
  EXPECT_FALSE(openReadingSlot(site.devices(), site.settings(), 1, slot));
  EXPECT_FALSE(openReadingSlot(site.devices(), site.settings(), 0, slot));
  EXPECT_FALSE(openReadingSlot(site.devices(), site.settings(), 5, slot));
  EXPECT_TRUE(site.ws.messages.shown.empty());
}

// The truck number is trimmed, the date prints day/month/year and the weight is right-aligned in
// ten characters. Sending appends CR LF, reaches only port 2 and costs exactly 500 ms on the
// clock. WeighIn leaves out the second number.
TEST(Respond, MessageGoesToTheScalesPortWithItsConfiguration) {
  test::PtySite site;
  site.set("CCPORT2", "19200,N,8,1,002,005,005");
  RespondRecord rec{"0000000123", "0000000456", "  70-1234  ", *Date::fromYmd(2026, 12, 16), "08:15:30", 14520, 10};
  std::string text = respondText(RespondStep::WeighOut, rec);
  EXPECT_EQ(text, "Truck Out,0000000123,0000000456,Truck No.70-1234,date:16/12/2026,Time:08:15:30,     14520Kg.");
  auto before = site.ws.clock.now();
  sendRespondMessage(site.devices(), site.settings(), 2, text);
  EXPECT_EQ(site.com(2).receive(1000ms), text + "\r\n");
  EXPECT_EQ(site.ws.clock.now() - before, 500ms);
  for (int n : {1, 3, 4}) EXPECT_EQ(site.com(n).receive(), "") << n;

  EXPECT_EQ(respondText(RespondStep::WeighIn, rec),
            "Truck In,0000000123,Truck No.70-1234,date:16/12/2026,Time:08:15:30,     14520Kg.");
  EXPECT_EQ(respondText(RespondStep::OnePass, rec).substr(0, 13), "Truck In&Out,");
}

// Scale numbers without a port return at once: no clock time passes and no port receives anything.
TEST(Respond, ScalesWithoutAPortSendNothing) {
  test::PtySite site;
  for (int scale : {0, 9, 5, -1}) {
    auto before = site.ws.clock.now();
    sendRespondMessage(site.devices(), site.settings(), scale, "Truck In,1");
    EXPECT_EQ(site.ws.clock.now(), before);
  }
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(site.com(n).receive(), "") << n;
}

// With port 1 held elsewhere the send keeps retrying for 5 s, with under 200 ms slack, then gives
// up without a message and without writing anything.
TEST(Respond, FailingPortIsRetriedForFiveSecondsThenDropped) {
  test::PtySite site;
  auto held = openTermiosPort(site.com(1).slavePath());  // busy
  ASSERT_TRUE(held);
  auto before = site.ws.clock.now();
  sendRespondMessage(site.devices(), site.settings(), 1, "Truck In,1");
  auto took = site.ws.clock.now() - before;
  EXPECT_GE(took, 5s);
  EXPECT_LT(took, 5s + 200ms);
  EXPECT_EQ(site.com(1).receive(), "");
  EXPECT_TRUE(site.ws.messages.shown.empty());
}

}  // namespace
}  // namespace kelvo
