// Today's date and its override for tests, on every platform; the system's date is
// LocalDate's.
#include "platform/Clock.h"

namespace platform {
namespace {

std::optional<Date>& Override() {
  static std::optional<Date> date;
  return date;
}

}  // namespace

Date Today() { return Override() ? *Override() : LocalDate(); }

ScopedToday::ScopedToday(Date date) : previous_(Override()) { Override() = date; }

ScopedToday::~ScopedToday() { Override() = previous_; }

}  // namespace platform
