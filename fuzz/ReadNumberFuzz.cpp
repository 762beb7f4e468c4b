// Fuzz target: reading text as a number (numtext::ReadNumber), and the writers fed with
// what it read: the general and fixed forms must read back to a number that writes the
// same text again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "PropertyFailed.h"
#include "common/NumberText.h"

namespace {

// The table's numeric fields are at most 255 bytes wide, so decimals beyond that never occur.
constexpr int kMaxDecimals = 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = numtext::ReadNumber(text);
  if (!std::isfinite(value)) return 0;

  const std::string general = numtext::FormatGeneral(value);
  if (numtext::FormatGeneral(numtext::ReadNumber(general)) != general) {
    test::fuzz::PropertyFailed("general form does not read back");
  }
  const int decimals = size == 0 ? 0 : data[0] % (kMaxDecimals + 1);
  const std::string fixed = numtext::FormatFixed(value, decimals);
  if (numtext::FormatFixed(numtext::ReadNumber(fixed), decimals) != fixed) {
    test::fuzz::PropertyFailed("fixed form does not read back");
  }
  return 0;
}
