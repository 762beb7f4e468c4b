#pragma once
// Today's date and a clock for how long things take, both replaceable in tests.

#include <functional>
#include <optional>

namespace platform {

struct Date {
  int year = 0;   // e.g. 2011
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

// The local calendar date, or the date a ScopedToday installed.
Date Today();
// The system's local calendar date, whatever a ScopedToday installed (LocalDate.cpp and its
// Windows counterpart: the one part of the date that asks the system).
Date LocalDate();

class ScopedToday {
 public:
  explicit ScopedToday(Date date);
  ~ScopedToday();
  ScopedToday(const ScopedToday&) = delete;
  ScopedToday& operator=(const ScopedToday&) = delete;

 private:
  std::optional<Date> previous_;
};

// Seconds on a clock that only goes forward (never the time of day, which can jump), or
// what a ScopedClock installed gives.
double MonotonicSeconds();

// Installs clock as MonotonicSeconds for the life of the object: a test drives time.
class ScopedClock {
 public:
  explicit ScopedClock(std::function<double()> clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::function<double()> previous_;
};

}  // namespace platform
