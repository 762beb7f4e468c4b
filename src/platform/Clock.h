#pragma once
// Today's date, replaceable in tests.

#include <optional>

namespace platform {

struct Date {
  int year = 0;   // e.g. 2011
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

// The local calendar date, or the date a ScopedToday installed.
Date Today();

class ScopedToday {
 public:
  explicit ScopedToday(Date date);
  ~ScopedToday();
  ScopedToday(const ScopedToday&) = delete;
  ScopedToday& operator=(const ScopedToday&) = delete;

 private:
  std::optional<Date> previous_;
};

}  // namespace platform
