#include "devices/weight_capture.h"

#include <cmath>
#include <cstdio>

#include "core/cp874.h"
#include "core/runtime.h"
#include "devices/devices.h"
#include "devices/output_module.h"
#include "devices/sounds.h"

namespace kelvo {

namespace {

constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// The short beep: 900 Hz for one tick of the 18.2-per-second clock.
constexpr int kBeepHertz = 900;
constexpr std::chrono::milliseconds kBeepLength{55};

bool isPort(char c) { return c >= '1' && c <= '4'; }

}  // namespace

DisplayColours coloursFor(int state) {
  switch (state) {
    case capture_state::kWaitingZero: return {kGreen, kBlack};
    case capture_state::kMoving: return {kBlack, kGreen};
    case capture_state::kStable: return {kRed, kGreen};
    default: return {kWhite, kBlack};
  }
}

WeightCapture::WeightCapture(Devices& dev, DeviceSettings settings, CaptureTimer& timer)
    : dev_(dev), settings_(std::move(settings)), timer_(timer) {
  lZeroW = !settings_.zeroFirst;
  std::string choice;
  for (char c : settings_.scaleAssignment)
    if (c != ' ') choice.push_back(c);
  nCPort = choice.empty() ? ' ' : choice[0];
  if (nCPort != '+' && !isPort(nCPort)) nCPort = ' ';
  // A pair that names one port twice cannot be summed: the operator chooses instead.
  if (nCPort == '+' && settings_.scaleAssignment.size() >= 3 && settings_.scaleAssignment[1] == settings_.scaleAssignment[2])
    nCPort = ' ';
  asksForScale_ = nCPort == ' ';
  scaleFieldEnabled_ = asksForScale_;
}

WeightCapture::~WeightCapture() {
  if (timerRunning_) timer_.stop();
  closePorts();
}

std::string WeightCapture::weightText() const {
  // The mask "999,999": six digit places with a thousands separator; a weight it cannot
  // hold shows as asterisks, as the mask does.
  long w = std::lround(nWei);
  std::string digits = std::to_string(std::labs(w));
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  if (w < 0) grouped = "-" + grouped;
  if (grouped.size() > 7 || std::labs(w) > 999999) grouped = "***,***";
  return grouped + " Kg.";
}

void WeightCapture::paint() { ++repaints_; }

void WeightCapture::DISPLAYW() {
  auto startReading = [&] {
    timer_.start(std::chrono::milliseconds(settings_.timerMs > 0 ? settings_.timerMs : 1));
    timerRunning_ = true;
  };
  if (isPort(nCPort)) {
    int port = nCPort - '0';
    scaleNumber_ = port;
    if (COPEN(dev_, settings_, port, readingSlots[0])) startReading();
  } else if (nCPort == '+') {
    scaleNumber_ = 9;
    const std::string& a = settings_.scaleAssignment;
    int first = a.size() >= 2 ? a[1] - '0' : 0;
    int second = a.size() >= 3 ? a[2] - '0' : 0;
    if (COPEN(dev_, settings_, first, readingSlots[0]) && COPEN(dev_, settings_, second, readingSlots[1])) startReading();
  }
  // No choice yet: the scale field has the focus and MULTISCL carries on.
}

bool WeightCapture::MULTISCL(std::string_view entry) {
  std::string_view e = entry;
  while (!e.empty() && e.back() == ' ') e.remove_suffix(1);
  if (e.size() != 1) return false;
  char c = e[0];
  if (c != '+' && !isPort(c)) return false;
  scaleFieldEnabled_ = false;
  nCPort = c;
  DISPLAYW();
  return true;
}

void WeightCapture::RCOMM() {
  timer_.stop();
  timerRunning_ = false;
  SignRule sign = SignRule::from(settings_);
  Reading first = GETWEI(dev_, readingSlots[0], sign, nOldWei);
  nWei = first.weight;
  bool noSignal = first.noSignal;
  if (readingSlots[1].lOpen) {
    Reading second = GETWEI(dev_, readingSlots[1], sign, nOldWei);
    nWei += second.weight;
    noSignal = noSignal || second.noSignal;
  }
  if (noSignal) {
    nNCol = capture_state::kNoSignal;
    lExit = true;
    close();
    return;
  }
  if (nWei == nOldWei) {
    if (nChkW < settings_.stable) ++nChkW;
  } else {
    nOldWei = nWei;
    nChkW = 0;
  }
  if (nWei == 0 && nChkW >= settings_.stable) lZeroW = true;
  if (!lZeroW && nWei != 0) nChkW = 0;
  if (lZeroW) nNCol = nChkW >= settings_.stable && nWei >= 0 ? capture_state::kStable : capture_state::kMoving;
  else nNCol = capture_state::kWaitingZero;
  if (nNCol != nOCol) nOCol = nNCol;
  paint();
  if (!settings_.waitForOperator && nNCol == capture_state::kStable && nWei > 0) {
    lExit = true;
    close();
    return;
  }
  timer_.start(std::chrono::milliseconds(settings_.timerMs > 0 ? settings_.timerMs : 1));
  timerRunning_ = true;
}

void WeightCapture::accept() {
  lExit = true;
  if (nNCol == capture_state::kStable) close();
  else dev_.sound().tone(kBeepHertz, kBeepLength);
}

void WeightCapture::cancel() {
  lExit = true;
  nNCol = capture_state::kWaitingZero;
  nWei = 0;
  paint();
  close();
}

void WeightCapture::closePorts() {
  if (timerRunning_) {
    timer_.stop();
    timerRunning_ = false;
  }
  for (ReadingSlot& s : readingSlots)
    if (s.lOpen || s.port) s.close();
}

CaptureOutcome READWX(Runtime& rt, int row, CaptureWindow& window, CaptureResult& result) {
  CallFrame frame(rt, "READWX");
  Devices& dev = rt.component<Devices>();
  DeviceSettings s = DeviceSettings::fromVariables(rt.vars());

  TSOUND(rt, 12);
  if (outputModuleConfigured(s)) OUTPORTIO(dev, s, stepPattern(s, 2));

  CaptureOutcome out;
  {
    WeightCapture capture(dev, s, window.timer());
    window.run(capture);
    capture.closePorts();
    out.state = capture.state();
    out.weight = capture.weight();
    out.scaleNumber = capture.scaleNumber();
  }
  if (out.scaleNumber) {
    Variables& vars = rt.vars();
    if (vars.exists("CNOFSCALE")) vars.set("CNOFSCALE", Value::number(*out.scaleNumber));
    else vars.setPublic("CNOFSCALE", Value::number(*out.scaleNumber));
  }

  const std::string title = tis("  ส่วนการอ่านค่าน้ำหนัก");
  if (out.state == capture_state::kStable) {
    result.captured(row, out.weight, out.scaleNumber.value_or(0));
    NSOUND(rt, out.weight);
    if (outputModuleConfigured(s)) OUTPORTIO(dev, s, stepPattern(s, 3));
  } else if (out.state == capture_state::kWaitingZero) {
    rt.messages().alert(tis("สั่งยกเลิกการอ่านน้ำหนัก !"), title);
  } else {
    rt.messages().alert(tis("ไม่สามารถรับค่าสัญญาณได้ !"), title);
  }
  return out;
}

}  // namespace kelvo
