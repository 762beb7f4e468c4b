// The monotonic clock of Clock.h: std::chrono's steady clock, the same on every system, so
// the Windows build shares this file while Today() has a counterpart of its own.
#include <chrono>
#include <utility>

#include "platform/Clock.h"

namespace platform {
namespace {

std::function<double()>& ClockOverride() {
  static std::function<double()> clock;
  return clock;
}

}  // namespace

double MonotonicSeconds() {
  if (const std::function<double()>& clock = ClockOverride()) return clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ScopedClock::ScopedClock(std::function<double()> clock) : previous_(std::move(ClockOverride())) {
  ClockOverride() = std::move(clock);
}

ScopedClock::~ScopedClock() { ClockOverride() = std::move(previous_); }

}  // namespace platform
