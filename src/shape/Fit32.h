#pragma once
// The format stores lengths and offsets as signed 32-bit integers (16-bit word counts):
// sums of them are formed in 64 bits and refused, not wrapped, when they do not fit.

#include <cstdint>
#include <limits>
#include <optional>

namespace shape::layout {

// The value when it fits a signed 32-bit integer.
inline std::optional<std::int32_t> Fit32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace shape::layout
