// Integer division to the nearest, halves to even: both sides of each half, negatives
// (rounded towards the even neighbour, not towards zero) and the 64-bit ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/RoundHalfEven.h"

namespace {

TEST(RoundHalfEven, NearestWithHalvesToEven) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::int64_t numerator, denominator, expected;
  } cases[] = {
      {0, 4, 0},
      {1, 4, 0},
      {2, 4, 0},
      {3, 4, 1},
      {5, 4, 1},
      {6, 4, 2},
      {10, 4, 2},
      {14, 4, 4},
      {-1, 32, 0},
      {-16, 32, 0},
      {-17, 32, -1},
      {-48, 32, -2},
      {-33, 32, -1},
      {7, 1, 7},
      {-7, 1, -7},
      {kMax, 2, kMax / 2 + 1},
      {kMin, 2, kMin / 2},
      {kMax, kMax, 1},
      {kMin + 1, kMax, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rounding::DivideHalfEven(c.numerator, c.denominator), c.expected)
        << c.numerator << " / " << c.denominator;
  }
}

}  // namespace
