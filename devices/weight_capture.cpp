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

// A weight in a message: whole kilograms with thousands separators.
std::string kgText(double kg) {
  long w = std::lround(kg);
  std::string digits = std::to_string(std::labs(w));
  std::string grouped = w < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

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
  ++readingCount_;
  SignRule sign = SignRule::from(settings_);
  ScaleSafety& safety = dev_.scaleSafety();
  // A reading counts towards the return to zero only when a whole frame without a flag
  // brought it: a broken frame reads 0 without the scale being empty.
  auto note = [&](const ReadingSlot& slot, const Reading& r) {
    if (r.complete && !r.flagged()) safety.noteReading(slot.nComm, r.weight);
  };
  Reading first = readWeight(dev_, readingSlots_[0], sign, nOldWei_);
  note(readingSlots_[0], first);
  nWei_ = first.weight;
  slotWeights_ = {first.weight, 0};
  slotPorts_ = {readingSlots_[0].nComm, 0};
  lastFields_.assign(1, first.field);
  bool noSignal = first.noSignal;
  bool flagged = first.flagged();
  if (readingSlots_[1].lOpen) {
    Reading second = readWeight(dev_, readingSlots_[1], sign, nOldWei_);
    note(readingSlots_[1], second);
    nWei_ += second.weight;
    slotWeights_[1] = second.weight;
    slotPorts_[1] = readingSlots_[1].nComm;
    lastFields_.push_back(second.field);
    noSignal = noSignal || second.noSignal;
    flagged = flagged || second.flagged();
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
    refusedWeight_.reset();  // a new weight is judged afresh
  }
  // The indicator itself says the weight is moving or out of range: not stable, however
  // often it repeats.
  if (flagged) nChkW_ = 0;
  if (nWei_ == 0 && nChkW_ >= settings_.stable) lZeroW_ = true;
  if (!lZeroW_ && nWei_ != 0) nChkW_ = 0;
  if (lZeroW_) nNCol_ = nChkW_ >= settings_.stable && nWei_ >= 0 ? CaptureState::Stable : CaptureState::Moving;
  else nNCol_ = CaptureState::WaitingZero;
  if (nNCol_ != nOCol_) nOCol_ = nNCol_;
  // A weight refused once is not offered again on every tick while it stands.
  if (!settings_.waitForOperator && nNCol_ == CaptureState::Stable && nWei_ > 0 && !refused() && take()) {
    lExit_ = true;
    close();
    return;
  }
  startTimer();
}

bool WeightCapture::take() {
  if (taken_) return true;
  ScaleSafety& safety = dev_.scaleSafety();
  // Each port of the last reading and its part of the weight (the ports may be closed by
  // now: a close box takes the weight after the window has gone).
  std::vector<std::pair<int, double>> parts;
  for (std::size_t i = 0; i < slotPorts_.size(); ++i)
    if (slotPorts_[i] != 0) parts.push_back({slotPorts_[i], slotWeights_[i]});
  if (decide_) {
    std::vector<ScaleRefusal> refusals;
    for (auto [port, w] : parts)
      for (const ScaleRefusal& r : safety.check(port, w)) refusals.push_back(r);
    if (!refusals.empty() && !decide_(refusals)) {
      refusedWeight_ = nWei_;
      lExit_ = true;  // the operator may leave a weight that will not be taken
      return false;
    }
  }
  for (auto [port, w] : parts) safety.noteTaken(port, w);
  taken_ = true;
  return true;
}

void WeightCapture::accept() {
  lExit_ = true;
  if (nNCol_ == CaptureState::Stable) {
    if (take()) close();
  } else {
    beep(dev_.sound());
  }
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

std::string refusalMessage(const std::vector<ScaleRefusal>& refusals) {
  std::string text;
  for (const ScaleRefusal& r : refusals) {
    if (!text.empty()) text += " ";
    text += tis("เครื่องชั่ง ") + std::to_string(r.port) + ": ";
    switch (r.check) {
      case ScaleCheck::Capacity:
        text += tis("น้ำหนัก ") + kgText(r.weight) + tis(" กก. เกินพิกัดเครื่องชั่ง ") + kgText(r.limit) + tis(" กก.");
        break;
      case ScaleCheck::Minimum:
        text += tis("น้ำหนัก ") + kgText(r.weight) + tis(" กก. ต่ำกว่าน้ำหนักขั้นต่ำ ") + kgText(r.limit) + tis(" กก.");
        break;
      case ScaleCheck::ReturnToZero:
        text += tis("รถคันก่อนยังไม่ออกจากเครื่องชั่ง (น้ำหนักยังไม่กลับถึงศูนย์หลังการชั่งครั้งก่อน)");
        break;
    }
  }
  return text;
}

CaptureOutcome captureWeight(Runtime& rt, int row, CaptureWindow& window, CaptureResult& result) {
  CallFrame frame(rt, "READWX");
  Devices& dev = rt.component<Devices>();
  DeviceSettings s = DeviceSettings::fromVariables(rt.vars());

  const std::string title = tis("  ส่วนการอ่านค่าน้ำหนัก");
  const ScaleSettings& limits = dev.scaleSafety().settings();
  std::string badKey = limits.problemKey, badValue = limits.problemValue;
  for (int port = 1; port <= 4 && badKey.empty(); ++port) {
    if (!dev.indicatorProtocols().find(limits.limits(port).protocol)) {
      badKey = "Protocol" + std::to_string(port);  // a protocol this program does not have
      badValue = limits.limits(port).protocol;
    }
  }
  if (!badKey.empty()) {
    // Limits that cannot be read are not guessed at: no weight is taken until they are mended.
    rt.messages().stop(tis("ค่ากำหนด [Scale] ") + badKey + "=" + badValue + tis(" ไม่ถูกต้อง จึงอ่านน้ำหนักไม่ได้"),
                       title);
    return {};
  }

  playEventSound(rt, 12);
  if (outputModuleConfigured(s)) sendOutputPattern(dev, s, stepPattern(s, 2));

  CaptureOutcome out;
  {
    WeightCapture capture(dev, s, window.timer());
    capture.checkScale([&rt, &result, &title](const std::vector<ScaleRefusal>& refusals) {
      std::string text = refusalMessage(refusals);
      if (!result.mayOverrideScaleChecks()) {
        rt.messages().alert(text, title);
        return false;
      }
      if (!rt.messages().yesNo(text + " " + tis("ยอมรับน้ำหนักนี้หรือไม่ ?"), title)) return false;
      for (const ScaleRefusal& r : refusals) result.scaleCheckOverridden(r);
      return true;
    });
    window.run(capture);
    capture.closePorts();
    out.state = capture.state();
    // Closed by its close box on a stable weight that was never offered: it is checked now.
    // One that was refused stays refused.
    if (out.state == CaptureState::Stable && !capture.taken() && (capture.refused() || !capture.take())) {
      out.state = CaptureState::WaitingZero;
      out.refused = true;
    }
    out.weight = capture.weight();
    out.scaleNumber = capture.scaleNumber();
  }
  if (out.scaleNumber) {
    Variables& vars = rt.vars();
    if (vars.exists("CNOFSCALE")) vars.set("CNOFSCALE", Value::number(*out.scaleNumber));
    else vars.setPublic("CNOFSCALE", Value::number(*out.scaleNumber));
  }

  if (out.state == CaptureState::Stable) {
    result.captured(row, out.weight, out.scaleNumber.value_or(0));
    speakWeight(rt, out.weight);
    if (outputModuleConfigured(s)) sendOutputPattern(dev, s, stepPattern(s, 3));
  } else if (out.refused) {
    // The operator has read why already.
  } else if (out.state == CaptureState::WaitingZero) {
    rt.messages().alert(tis("สั่งยกเลิกการอ่านน้ำหนัก !"), title);
  } else {
    rt.messages().alert(tis("ไม่สามารถรับค่าสัญญาณได้ !"), title);
  }
  return out;
}

}  // namespace kelvo
