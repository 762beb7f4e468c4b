// The system's local date (Windows).
#include "platform/Clock.h"
#include "platform/windows/System.h"

namespace platform {

Date LocalDate() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return Date{local.wYear, local.wMonth, local.wDay};
}

}  // namespace platform
