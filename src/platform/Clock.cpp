#include "platform/Clock.h"

#include <ctime>

namespace platform {
namespace {

std::optional<Date>& Override() {
  static std::optional<Date> date;
  return date;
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

}  // namespace platform
