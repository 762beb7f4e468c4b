#pragma once
// Integer division rounded to the nearest integer, halves to the even neighbour: how the
// format readers turn a length in bytes or words into a count of whole entries.

#include <cstdint>

namespace rounding {

// numerator / denominator (denominator > 0) to the nearest integer, halves to the even one
// (5 / 2 gives 2, 7 / 2 gives 4, -1 / 2 gives 0); exact for every 64-bit numerator.
constexpr std::int64_t DivideHalfEven(std::int64_t numerator, std::int64_t denominator) {
  std::int64_t whole = numerator / denominator;
  std::int64_t rest = numerator % denominator;
  if (rest < 0) {  // towards minus infinity, so that rest is the distance above whole
    rest += denominator;
    --whole;
  }
  if (rest > denominator - rest) return whole + 1;
  if (rest == denominator - rest) return whole % 2 == 0 ? whole : whole + 1;
  return whole;
}

}  // namespace rounding
