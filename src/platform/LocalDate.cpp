// The system's local date (POSIX); windows/LocalDateWindows.cpp is its Windows counterpart.
#include <ctime>

#include "platform/Clock.h"

namespace platform {

Date LocalDate() {
  // struct tm counts years from 1900 and months from 0.
  constexpr int kTmYearBase = 1900;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + kTmYearBase, local.tm_mon + 1, local.tm_mday};
}

}  // namespace platform
