// The number text in integer arithmetic against the digit-string formatting it replaced
// (NumberTextReference.h): the same text, and the same number read back, for millions of
// values drawn where the rounding is hardest: exact halves at the 15th digit and at every
// field's last decimal, the edges of every field width, and the whole double range.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/NumberText.h"
#include "common/NumberTextReference.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Values per family: a sanitized build checks a sample, the plain build the whole sweep
// (about 1.3 million values, each at every number of decimals below).
constexpr int kValuesPerFamily = kSanitized ? 5000 : 500000;

// The decimals of the layer's numeric fields (ID, angles, lengths, scale factors), and the
// extremes a dBASE field or a pattern may have.
constexpr std::array<int, 9> kDecimals = {0, 1, 2, 3, 6, 10, 15, 17, 25};

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Checks every function on value; returns false on the first difference (reported once).
bool SameAsReference(double value) {
  if (numtext::FormatGeneral(value) != numtext_reference::FormatGeneral(value)) {
    ADD_FAILURE() << "FormatGeneral of " << std::hexfloat << value;
    return false;
  }
  for (const int decimals : kDecimals) {
    const std::string expected = numtext_reference::FormatFixed(value, decimals);
    if (numtext::FormatFixed(value, decimals) != expected) {
      ADD_FAILURE() << "FormatFixed(" << std::hexfloat << value << ", " << decimals << ") gives "
                    << numtext::FormatFixed(value, decimals) << ", was " << expected;
      return false;
    }
    if (Bits(numtext::RoundFixed(value, decimals)) != Bits(numtext::ReadNumber(expected))) {
      ADD_FAILURE() << "RoundFixed(" << std::hexfloat << value << ", " << decimals << ")";
      return false;
    }
  }
  return true;
}

// value and its neighbours one and two ulp either side, of both signs.
bool SameAround(double value) {
  double below = value;
  double above = value;
  for (int step = 0; step < 3; ++step) {
    for (const double v : {below, above}) {
      if (!SameAsReference(v) || !SameAsReference(-v)) return false;
    }
    below = std::nextafter(below, 0.0);
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
  }
  return true;
}

double FromText(const std::string& text) { return numtext::ReadNumber(text); }

TEST(NumberTextPropertyTest, SpecialValues) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (const double v :
       {0.0, -0.0, kInf, -kInf, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(), 1e15, 1e-8, 1e38, 1e39,
        9.999999999999995e14, 999999999999999.5, 4503599627370496.5, 9007199254740993.0, 5e-324, 1e308}) {
    EXPECT_TRUE(SameAsReference(v)) << v;
    EXPECT_TRUE(SameAsReference(-v)) << v;
  }
}

// Any bit pattern: every magnitude from the subnormals to the largest double.
TEST(NumberTextPropertyTest, AnyDouble) {
  std::mt19937_64 random(20261214);
  // Most are far beyond any survey number and take the long way: a fifth as many.
  for (int i = 0; i < kValuesPerFamily / 5; ++i) {
    const double v = std::bit_cast<double>(random());
    if (std::isfinite(v) && !SameAsReference(v)) return;
  }
}

// Decimals as typed and as computed: up to 17 significant digits at every scale a survey
// number takes, and beyond it.
TEST(NumberTextPropertyTest, ShortDecimals) {
  std::mt19937_64 random(30);
  std::uniform_int_distribution<int> digits(1, 17);
  std::uniform_int_distribution<int> exponent(-12, 40);
  for (int i = 0; i < kValuesPerFamily; ++i) {
    const int n = digits(random);
    std::uint64_t mantissa = random() % 100000000000000000ULL;
    for (int k = n; k < 17; ++k) mantissa /= 10;
    const double v = FromText(std::to_string(mantissa) + "e" + std::to_string(exponent(random) - n));
    if (!SameAsReference(v)) return;
  }
}

// Whole numbers, as the table's automatic numbers are: up to 17 digits, across 10^15 where
// the general form turns to an exponent.
TEST(NumberTextPropertyTest, WholeNumbers) {
  std::mt19937_64 random(15);
  std::uniform_int_distribution<int> digits(1, 17);
  for (int i = 0; i < kValuesPerFamily / 10; ++i) {
    const auto v = static_cast<double>(random() % 100000000000000000ULL);
    if (!SameAsReference(std::trunc(v / std::pow(10.0, 17 - digits(random))))) return;
  }
  for (const double edge : {1e15, 1e16, 9007199254740992.0}) {
    if (!SameAround(edge)) return;
  }
}

// Exact and near halves at the 15th significant digit (16 digits ending in 5), and at the
// last decimal of every field (d decimals then a 5), with the neighbouring doubles.
TEST(NumberTextPropertyTest, Halves) {
  std::mt19937_64 random(5);
  std::uniform_int_distribution<int> exponent(-10, 30);
  for (int i = 0; i < kValuesPerFamily / 40; ++i) {
    const std::uint64_t digits15 = 100000000000000ULL + random() % 900000000000000ULL;
    if (!SameAround(FromText(std::to_string(digits15) + "5e" + std::to_string(exponent(random) - 15))))
      return;
    const int decimals = kDecimals[static_cast<std::size_t>(i) % kDecimals.size()];
    std::string text = std::to_string(random() % 1000000) + ".";
    for (int d = 0; d < decimals; ++d) text.push_back(static_cast<char>('0' + random() % 10));
    text.push_back('5');
    if (!SameAround(FromText(text))) return;
  }
  // Every exactly representable half: k + 1/2^j at small scales.
  for (int j = 1; j <= 20; ++j) {
    for (int k = 0; k < kValuesPerFamily / 250; ++k) {
      if (!SameAround(std::ldexp(2.0 * k + 1.0, -j))) return;
    }
  }
}

// The edges of every field width: 10^k and the values that round up to it at each number
// of decimals (9.9995 with three decimals becomes 10.000).
TEST(NumberTextPropertyTest, FieldWidthEdges) {
  for (int k = -10; k <= 25; ++k) {
    if (!SameAround(FromText("1e" + std::to_string(k)))) return;
    for (int decimals = 0; decimals <= 16; ++decimals) {
      // k nines before the point (none below 1: 0.0...0999..5), decimals nines after it, then 5.
      const std::string integer = k > 0 ? std::string(static_cast<std::size_t>(k), '9') : "0";
      const std::string zeros = k < 0 ? std::string(static_cast<std::size_t>(-k), '0') : "";
      const std::string text =
          integer + "." + zeros + std::string(static_cast<std::size_t>(decimals), '9') + "5";
      if (!SameAround(FromText(text))) return;
    }
  }
}

}  // namespace
