/*
 * Returns the local system date unless a live ScopedToday set one; each ScopedToday restores the
 * date it replaced, so nested scopes unwind in order.
 */
#include "platform/Clock.h"
#include "platform/windows/System.h"

namespace platform {
namespace {

std::optional<Date>& Override() {
  static std::optional<Date> date;
  return date;
}

}  // namespace

Date Today() {
  if (Override()) return *Override();
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return Date{local.wYear, local.wMonth, local.wDay};
}

ScopedToday::ScopedToday(Date date) : previous_(Override()) { Override() = date; }

ScopedToday::~ScopedToday() { Override() = previous_; }

}  // namespace platform
