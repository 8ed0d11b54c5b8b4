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

bool isPort(char c) { return c >= '1' && c <= '4'; }

}  // namespace

DisplayColours coloursFor(CaptureState state) {
  switch (state) {
    case CaptureState::WaitingZero: return {kGreen, kBlack};
    case CaptureState::Moving: return {kBlack, kGreen};
    case CaptureState::Stable: return {kRed, kGreen};
    case CaptureState::NoSignal: break;
  }
  return {kWhite, kBlack};
}

std::string weightDisplayText(double weight) {
  // The mask "999,999": six digit places with a thousands separator; a weight it cannot
  // hold shows as asterisks, as the mask does.
  long w = std::lround(weight);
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

WeightCapture::WeightCapture(Devices& dev, DeviceSettings settings, CaptureTimer& timer)
    : dev_(dev), settings_(std::move(settings)), timer_(timer) {
  lZeroW_ = !settings_.zeroFirst;
  std::string choice;
  for (char c : settings_.scaleAssignment)
    if (c != ' ') choice.push_back(c);
  nCPort_ = choice.empty() ? ' ' : choice[0];
  if (nCPort_ != '+' && !isPort(nCPort_)) nCPort_ = ' ';
  // A pair that names one port twice cannot be summed: the operator chooses instead.
  if (nCPort_ == '+' && settings_.scaleAssignment.size() >= 3 && settings_.scaleAssignment[1] == settings_.scaleAssignment[2])
    nCPort_ = ' ';
  asksForScale_ = nCPort_ == ' ';
  scaleFieldEnabled_ = asksForScale_;
}

WeightCapture::~WeightCapture() {
  if (timerRunning_) timer_.stop();
  closePorts();
}

void WeightCapture::startTimer() {
  timer_.start(std::chrono::milliseconds(settings_.timerMs > 0 ? settings_.timerMs : 1));
  timerRunning_ = true;
}

void WeightCapture::startReading() {
  if (isPort(nCPort_)) {
    int port = nCPort_ - '0';
    scaleNumber_ = port;
    if (openReadingSlot(dev_, settings_, port, readingSlots_[0])) startTimer();
  } else if (nCPort_ == '+') {
    scaleNumber_ = 9;
    const std::string& a = settings_.scaleAssignment;
    int first = a.size() >= 2 ? a[1] - '0' : 0;
    int second = a.size() >= 3 ? a[2] - '0' : 0;
    if (openReadingSlot(dev_, settings_, first, readingSlots_[0]) && openReadingSlot(dev_, settings_, second, readingSlots_[1])) startTimer();
  }
  // No choice yet: the scale field has the focus and chooseScale carries on.
}

bool WeightCapture::chooseScale(std::string_view entry) {
  std::string_view e = entry;
  while (!e.empty() && e.back() == ' ') e.remove_suffix(1);
  if (e.size() != 1) return false;
  char c = e[0];
  if (c != '+' && !isPort(c)) return false;
  scaleFieldEnabled_ = false;
  nCPort_ = c;
  startReading();
  return true;
}

void WeightCapture::readStep() {
  timer_.stop();
  timerRunning_ = false;
  SignRule sign = SignRule::from(settings_);
  Reading first = readWeight(dev_, readingSlots_[0], sign, nOldWei_);
  nWei_ = first.weight;
  lastFields_.assign(1, first.field);
  bool noSignal = first.noSignal;
  if (readingSlots_[1].lOpen) {
    Reading second = readWeight(dev_, readingSlots_[1], sign, nOldWei_);
    nWei_ += second.weight;
    lastFields_.push_back(second.field);
    noSignal = noSignal || second.noSignal;
  }
  if (noSignal) {
    nNCol_ = CaptureState::NoSignal;
    lExit_ = true;
    close();
    return;
  }
  if (nWei_ == nOldWei_) {
    if (nChkW_ < settings_.stable) ++nChkW_;
  } else {
    nOldWei_ = nWei_;
    nChkW_ = 0;
  }
  if (nWei_ == 0 && nChkW_ >= settings_.stable) lZeroW_ = true;
  if (!lZeroW_ && nWei_ != 0) nChkW_ = 0;
  if (lZeroW_) nNCol_ = nChkW_ >= settings_.stable && nWei_ >= 0 ? CaptureState::Stable : CaptureState::Moving;
  else nNCol_ = CaptureState::WaitingZero;
  if (nNCol_ != nOCol_) nOCol_ = nNCol_;
  if (!settings_.waitForOperator && nNCol_ == CaptureState::Stable && nWei_ > 0) {
    lExit_ = true;
    close();
    return;
  }
  startTimer();
}

void WeightCapture::accept() {
  lExit_ = true;
  if (nNCol_ == CaptureState::Stable) close();
  else beep(dev_.sound());
}

void WeightCapture::cancel() {
  lExit_ = true;
  nNCol_ = CaptureState::WaitingZero;
  nWei_ = 0;
  close();
}

void WeightCapture::closePorts() {
  if (timerRunning_) {
    timer_.stop();
    timerRunning_ = false;
  }
  for (ReadingSlot& s : readingSlots_)
    if (s.lOpen || s.port) s.close();
}

CaptureOutcome captureWeight(Runtime& rt, int row, CaptureWindow& window, CaptureResult& result) {
  CallFrame frame(rt, "READWX");
  Devices& dev = rt.component<Devices>();
  DeviceSettings s = DeviceSettings::fromVariables(rt.vars());

  playEventSound(rt, 12);
  if (outputModuleConfigured(s)) sendOutputPattern(dev, s, stepPattern(s, 2));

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
  if (out.state == CaptureState::Stable) {
    result.captured(row, out.weight, out.scaleNumber.value_or(0));
    speakWeight(rt, out.weight);
    if (outputModuleConfigured(s)) sendOutputPattern(dev, s, stepPattern(s, 3));
  } else if (out.state == CaptureState::WaitingZero) {
    rt.messages().alert(tis("สั่งยกเลิกการอ่านน้ำหนัก !"), title);
  } else {
    rt.messages().alert(tis("ไม่สามารถรับค่าสัญญาณได้ !"), title);
  }
  return out;
}

}  // namespace kelvo
