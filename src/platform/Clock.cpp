#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace platform {
namespace {

std::optional<Date>& Override() {
  static std::optional<Date> date;
  return date;
}

std::function<double()>& ClockOverride() {
  static std::function<double()> clock;
  return clock;
}

}  // namespace

Date Today() {
  if (Override()) return *Override();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

ScopedToday::ScopedToday(Date date) : previous_(Override()) { Override() = date; }

ScopedToday::~ScopedToday() { Override() = previous_; }

double MonotonicSeconds() {
  if (const std::function<double()>& clock = ClockOverride()) return clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ScopedClock::ScopedClock(std::function<double()> clock) : previous_(std::move(ClockOverride())) {
  ClockOverride() = std::move(clock);
}

ScopedClock::~ScopedClock() { ClockOverride() = std::move(previous_); }

}  // namespace platform
