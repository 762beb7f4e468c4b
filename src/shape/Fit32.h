#pragma once
// Lengths and counts of the shape files are signed 32-bit numbers: a sum or difference
// worked out in 64 bits is stored only when it fits.

#include <cstdint>
#include <limits>
#include <optional>

namespace shape {

// The value when it fits a signed 32-bit integer.
inline std::optional<std::int32_t> Fit32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace shape
