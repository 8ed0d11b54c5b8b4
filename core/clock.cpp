/*
 * Derives the local date, the "hh:mm:ss" time and the seconds since midnight from whatever now() a
 * Clock subclass returns, through localtime_r, so SystemClock and ManualClock share one
 * conversion. ManualClock::at goes the other way, through mktime.
 */
#include "core/clock.h"

#include <cstdio>
#include <ctime>
#include <thread>

namespace kelvo {

namespace {
std::tm localParts(Clock::TimePoint t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}
}  // namespace

Date Clock::today() const {
  std::tm tm = localParts(now());
  // tm_year counts from 1900 and tm_mon from 0; a date fromYmd refuses gives the empty Date.
  return Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).value_or(Date{});
}

std::string Clock::time() const {
  std::tm tm = localParts(now());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

double Clock::secondsSinceMidnight() const {
  auto t = now();
  std::tm tm = localParts(t);
  auto whole = std::chrono::system_clock::to_time_t(t);
  auto frac = std::chrono::duration_cast<std::chrono::milliseconds>(t - std::chrono::system_clock::from_time_t(whole));
  // Milliseconds are cut down to hundredths: 13:05:07 and 987 ms gives 47107 + 98 / 100.0 =
  // 47107.98.
  double s = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + static_cast<double>(frac.count() / 10) / 100.0;
  return s;
}

void SystemClock::pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

Clock::TimePoint ManualClock::at(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving time applies.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace kelvo
