// The clock of a workstation that is about to wait for another: its first pause tells the
// test that the lock (or whatever was tried) was refused and the wait has begun. Time
// itself stands still, so the order the test sees is certain however slowly either thread
// runs.
#pragma once

#include <atomic>
#include <future>
#include <thread>

#include "core/clock.h"

namespace kelvo::test {

class HandOverClock final : public Clock {
 public:
  TimePoint now() const override { return {}; }
  void pause(std::chrono::milliseconds) override {
    if (!told_.exchange(true)) waiting_.set_value();
    std::this_thread::yield();
  }
  // Ready once the first pause began.
  std::future<void> waiting() { return waiting_.get_future(); }

 private:
  std::atomic<bool> told_{false};
  std::promise<void> waiting_;
};

}  // namespace kelvo::test
