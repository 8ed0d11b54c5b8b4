/*
 * Parses a step script into Step records and plays them back one frame interval at a time. parse
 * splits the text on ';' and each step on ':', checks the field count per step name and turns
 * seconds into interval counts; holding builds one endless hold. next advances through the steps
 * with index_ and inStep_, keeping lastWeight_ for silence, garbage and the time after a profile
 * without loop ends, and draws noise from rng_, which parse seeds.
 */
#include "tools/scale_sim/profile.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kelvo::sim {

namespace {

// Always returns at least one piece and keeps empty ones: "a;;b" gives three pieces and "" gives
// one empty piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

// The whole text must be a decimal integer; from_chars takes a leading "-" but not "+", so "+5" is
// rejected.
long whole(std::string_view s, std::string_view step) {
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size())
    throw std::invalid_argument("bad number '" + std::string(s) + "' in step '" + std::string(step) + "'");
  return v;
}

long framesFor(std::string_view seconds, int intervalMs, std::string_view step) {
  double v = 0;
  auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), v);
  if (seconds.empty() || ec != std::errc{} || end != seconds.data() + seconds.size() || v < 0)
    throw std::invalid_argument("bad seconds '" + std::string(seconds) + "' in step '" + std::string(step) + "'");
  // Seconds are rounded to whole intervals with at least one: 2.5 s at 100 ms gives 25, and 0 or
  // 0.01 s gives lround(0.1) = 0, raised to 1.
  return std::max(1L, std::lround(v * 1000.0 / intervalMs));
}

}  // namespace

Profile Profile::holding(long weight) {
  Profile p;
  p.steps_.push_back({Step::Kind::Hold, weight, weight, -1});
  return p;
}

Profile Profile::parse(std::string_view text, int intervalMs, unsigned seed) {
  // Checked here because framesFor divides by the interval.
  if (intervalMs <= 0) throw std::invalid_argument("the frame interval must be above 0");
  Profile p;
  p.rng_.seed(seed);
  for (std::string_view item : split(text, ';')) {
    // Empty items are skipped, so a trailing or doubled ';' is harmless.
    if (item.empty()) continue;
    auto f = split(item, ':');
    std::string_view name = f[0];
    auto need = [&](std::size_t lo, std::size_t hi) {
      // The counts include the step name, so "hold:W" has 2 fields and "hold:W:S" has 3.
      if (f.size() < lo || f.size() > hi) throw std::invalid_argument("wrong number of fields in step '" + std::string(item) + "'");
    };
    // A missing seconds field gives -1, which next treats as a step that never ends.
    auto duration = [&](std::size_t at) { return f.size() > at ? framesFor(f[at], intervalMs, item) : -1L; };
    Step s;
    if (name == "hold") {
      need(2, 3);
      s = {Step::Kind::Hold, whole(f[1], item), 0, duration(2)};
    } else if (name == "ramp") {
      need(4, 4);
      s = {Step::Kind::Ramp, whole(f[1], item), whole(f[2], item), duration(3)};
    } else if (name == "noise") {
      need(3, 4);
      // The amplitude is made non-negative because next uses it as the bounds -to and to of a
      // uniform distribution.
      s = {Step::Kind::Noise, whole(f[1], item), std::labs(whole(f[2], item)), duration(3)};
    } else if (name == "silence") {
      need(2, 2);
      s = {Step::Kind::Silence, 0, 0, duration(1)};
    } else if (name == "half") {
      need(2, 3);
      s = {Step::Kind::Half, whole(f[1], item), 0, duration(2)};
    } else if (name == "ctl") {
      need(2, 3);
      s = {Step::Kind::Control, whole(f[1], item), 0, duration(2)};
    } else if (name == "garbage") {
      need(1, 2);
      s = {Step::Kind::Garbage, 0, 0, duration(1)};
    } else {
      throw std::invalid_argument("unknown step '" + std::string(item) + "'");
    }
    p.steps_.push_back(s);
  }
  // A text with only separators, such as ";;", leaves no steps and is rejected.
  if (p.steps_.empty()) throw std::invalid_argument("the profile has no steps");
  return p;
}

Emit Profile::next() {
  // Finished steps are skipped; when loop is set the index wraps to 0 at the end, and as every
  // step lasts at least one interval the while stops there.
  while (index_ < steps_.size() && steps_[index_].frames >= 0 && inStep_ >= steps_[index_].frames) {
    ++index_;
    inStep_ = 0;
    if (index_ == steps_.size() && loop) index_ = 0;
  }
  // Past the last step without loop, the last weight is repeated as a full frame.
  if (index_ >= steps_.size()) return {Emit::Kind::Frame, lastWeight_};
  const Step& s = steps_[index_];
  long i = inStep_++;
  Emit e;
  switch (s.kind) {
    case Step::Kind::Hold: e = {Emit::Kind::Frame, s.from}; break;
    case Step::Kind::Ramp: {
      // Dividing by frames - 1 makes the first frame exactly A and the last exactly B: 0 to 14520
      // over 30 frames gives 0 at i = 0, 14520 at i = 29 and 14520 * 15 / 29 = 7510 at i = 15.
      long n = s.frames > 1 ? s.frames - 1 : 1;
      e = {Emit::Kind::Frame, s.from + (s.to - s.from) * std::min(i, n) / n};
      break;
    }
    case Step::Kind::Noise: {
      std::uniform_int_distribution<long> d(-s.to, s.to);
      e = {Emit::Kind::Frame, s.from + d(rng_)};
      break;
    }
    // Silence and garbage return without touching lastWeight_, so the weight before them is still
    // the one held afterwards.
    case Step::Kind::Silence: return {Emit::Kind::Nothing, lastWeight_};
    case Step::Kind::Half: e = {Emit::Kind::Half, s.from}; break;
    case Step::Kind::Control: e = {Emit::Kind::Control, s.from}; break;
    case Step::Kind::Garbage: return {Emit::Kind::Garbage, lastWeight_};
  }
  lastWeight_ = e.weight;
  return e;
}

}  // namespace kelvo::sim
