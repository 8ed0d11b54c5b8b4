// The workstation's clock. Every "today" and "now" of the system comes from here, so a
// test can set the date and time and let waits pass without sleeping.
#pragma once

#include <chrono>
#include <string>

#include "core/date.h"

namespace kelvo {

class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Waits (the real clock sleeps; a test clock moves its time on at once). The retry loops
  // of table access and the device waits pause through this.
  virtual void pause(std::chrono::milliseconds d) = 0;

  // Local calendar date and time of now().
  Date today() const;
  std::string time() const;            // "hh:mm:ss"
  double secondsSinceMidnight() const;  // with hundredths
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
  void pause(std::chrono::milliseconds d) override;
};

// A clock a test sets by hand. pause() advances it instead of sleeping.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimePoint start = {}) : now_(start) {}
  // Local date and time, as a person would read them off the wall.
  static TimePoint at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  TimePoint now() const override { return now_; }
  void pause(std::chrono::milliseconds d) override { now_ += d; }
  void set(TimePoint t) { now_ = t; }
  void advance(std::chrono::milliseconds d) { now_ += d; }

 private:
  TimePoint now_;
};

}  // namespace kelvo
