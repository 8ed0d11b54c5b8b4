// Progress of a long table operation (pack, index build, copy): a callback told how much is
// done of how much, at least every kEvery records and after kQuiet without news (so that
// news comes within half a second), and once at the end with done == total. An empty
// callback costs one test per record.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace kelvo {

using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

class ProgressTicker {
 public:
  static constexpr std::uint64_t kEvery = 4096;
  // A quarter of a second: a step that cannot tell (a sync, a sort, a large truncate) may
  // follow the last word and take as long again, and news still comes within half a second.
  static constexpr std::chrono::milliseconds kQuiet{250};

  using Clock = std::chrono::steady_clock;
  // Where the ticker reads the time: the steady clock, or a test's own.
  using Now = std::function<Clock::time_point()>;

  ProgressTicker(const Progress& progress, std::uint64_t total, Now now = [] { return Clock::now(); })
      : progress_(progress), total_(total), now_(std::move(now)), toldAt_(now_()) {}

  // `done` units of the total are done (never less than at the last call; beyond the total
  // counts as the total).
  void at(std::uint64_t done) {
    if (!progress_) return;
    if (done > total_) done = total_;  // records added meanwhile by another workstation
    if (done - told_ >= kEvery || ((done & 63) == 0 && now_() - toldAt_ >= kQuiet))
      tell(done);
  }
  // The same, told at once (the end of a phase, after which the steps are counted again).
  void atNow(std::uint64_t done) {
    if (progress_ && done > told_) tell(std::min(done, total_));
  }
  // Nothing more is done, but the work goes on (a long write or sync): the same figure is
  // told again once kQuiet has passed, so that a progress window stays alive.
  void alive() {
    if (progress_ && now_() - toldAt_ >= kQuiet) tell(told_);
  }
  // Everything is done.
  void finish() {
    if (progress_ && (told_ != total_ || !toldOnce_)) tell(total_);
  }

 private:
  void tell(std::uint64_t done) {
    told_ = done;
    toldOnce_ = true;
    toldAt_ = now_();
    progress_(done, total_);
  }

  const Progress& progress_;
  std::uint64_t total_;
  std::uint64_t told_ = 0;
  bool toldOnce_ = false;
  Now now_;
  Clock::time_point toldAt_;
};

}  // namespace kelvo
