// Number text conversions: each rule of the fixed pattern, the general form and reading.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/NumberText.h"

namespace {

struct FixedCase {
  double value;
  const char* pattern;
  const char* expected;
};

class FormatPatternTest : public testing::TestWithParam<FixedCase> {};

TEST_P(FormatPatternTest, WritesExpectedText) {
  const FixedCase& c = GetParam();
  EXPECT_EQ(numtext::FormatPattern(c.value, c.pattern), c.expected) << c.value << " " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatPatternTest,
                         testing::Values(
                             // Halves away from zero on the 15-digit decimal value, not on the binary value.
                             FixedCase{1.005, "0.00", "1.01"}, FixedCase{-1.005, "0.00", "-1.01"},
                             FixedCase{2.5, "0", "3"}, FixedCase{-2.5, "0", "-3"}, FixedCase{0.5, "0", "1"},
                             FixedCase{1.0049999, "0.00", "1.00"}, FixedCase{0.125, "0.00", "0.13"},
                             FixedCase{52.6875, "0.000", "52.688"},
                             // Carry through every digit adds an integer digit.
                             FixedCase{9.9996, "0.000", "10.000"}, FixedCase{999.5, "0", "1000"},
                             // At least one digit before the point; exactly the pattern's decimals.
                             FixedCase{0.25, "0.000", "0.250"}, FixedCase{0.0, "0.000", "0.000"},
                             FixedCase{123456.0, "0.0", "123456.0"}, FixedCase{7.0, "0", "7"},
                             // Tiny values: zero, and a negative that rounds to zero has no minus sign.
                             FixedCase{0.0004, "0.000", "0.000"}, FixedCase{0.0005, "0.000", "0.001"},
                             FixedCase{-0.0004, "0.000", "0.000"}, FixedCase{-0.0, "0.00", "0.00"},
                             FixedCase{1e-300, "0.00", "0.00"},
                             // Large values: all integer digits, no grouping, digits past the 15th are zeros.
                             FixedCase{1234567890123456789.0, "0.0", "1234567890123460000.0"},
                             FixedCase{1e20, "0", "100000000000000000000"},
                             // The 15-digit rounding happens first (0.1 + 0.2 = 0.30000000000000004).
                             FixedCase{0.1 + 0.2, "0.000000000000000", "0.300000000000000"}));

TEST(FormatFixedTest, NegativeDecimalsMeanNone) { EXPECT_EQ(numtext::FormatFixed(2.5, -1), "3"); }

struct GeneralCase {
  double value;
  const char* expected;
};

class FormatGeneralTest : public testing::TestWithParam<GeneralCase> {};

TEST_P(FormatGeneralTest, WritesExpectedText) {
  const GeneralCase& c = GetParam();
  EXPECT_EQ(numtext::FormatGeneral(c.value), c.expected) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatGeneralTest,
    testing::Values(GeneralCase{52.680, "52.68"}, GeneralCase{52.0, "52"}, GeneralCase{-52.0, "-52"},
                    GeneralCase{0.0, "0"}, GeneralCase{-0.0, "0"}, GeneralCase{0.5, "0.5"},
                    GeneralCase{-0.25, "-0.25"}, GeneralCase{0.1 + 0.2, "0.3"},
                    GeneralCase{1.0 / 3.0, "0.333333333333333"}, GeneralCase{2.0 / 3.0, "0.666666666666667"},
                    GeneralCase{123456789.123456789, "123456789.123457"},
                    // Below 0.0001: still plain decimals, never an exponent.
                    GeneralCase{1.5e-7, "0.00000015"}, GeneralCase{-1e-5, "-0.00001"},
                    // Whole numbers below 10^15 are plain digits.
                    GeneralCase{999999999999999.0, "999999999999999"}, GeneralCase{1e14, "100000000000000"},
                    // 10^15 and above: exponent form, also when rounding reaches 10^15.
                    GeneralCase{1e15, "1E+15"}, GeneralCase{-1e15, "-1E+15"},
                    GeneralCase{9999999999999999.0, "1E+16"},
                    GeneralCase{123456789012345678901.0, "1.23456789012346E+20"},
                    // An exact half at the 16th digit (100000000000000.5 is exact in binary) rounds
                    // away from zero, not to even as printf would.
                    GeneralCase{100000000000000.5, "100000000000001"},
                    GeneralCase{-100000000000000.5, "-100000000000001"},
                    GeneralCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                    GeneralCase{std::numeric_limits<double>::infinity(), "Infinity"},
                    GeneralCase{-std::numeric_limits<double>::infinity(), "-Infinity"}));

TEST(FormatFixedTest, NonFiniteMatchesGeneralForm) {
  EXPECT_EQ(numtext::FormatFixed(std::numeric_limits<double>::quiet_NaN(), 3), "NaN");
  EXPECT_EQ(numtext::FormatFixed(-std::numeric_limits<double>::infinity(), 3), "-Infinity");
}

TEST(FormatGeneralTest, RoundTripsFifteenDigits) {
  for (double v : {52.687, -37586.362, 136.75287666, 6378137.0, 0.006694380022900787}) {
    const double back = numtext::ReadNumber(numtext::FormatGeneral(v));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
  }
}

struct ReadCase {
  const char* text;
  double expected;
};

class ReadNumberTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumberTest, ReadsExpectedValue) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(numtext::ReadNumber(c.text), c.expected) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumberTest,
    testing::Values(ReadCase{"12.5", 12.5}, ReadCase{"-66636.019", -66636.019}, ReadCase{"+3", 3.0},
                    ReadCase{".5", 0.5}, ReadCase{"5.", 5.0},
                    // Blanks, tabs and line feeds are skipped anywhere.
                    ReadCase{" 1 2 . 5 ", 12.5}, ReadCase{"\t-\n4 2", -42.0}, ReadCase{"1 E 3", 1000.0},
                    // Exponents: E or D in either case, optional sign.
                    ReadCase{"1D3", 1000.0}, ReadCase{"1d-3", 0.001}, ReadCase{"2.5e+2", 250.0},
                    ReadCase{"1E", 1.0}, ReadCase{"1E+", 1.0}, ReadCase{"1Ex", 1.0},
                    // Hexadecimal and octal integers.
                    ReadCase{"&H1F", 31.0}, ReadCase{"&h1f", 31.0}, ReadCase{"&O17", 15.0},
                    ReadCase{"&O19", 1.0}, ReadCase{"&H", 0.0}, ReadCase{"&X1", 0.0},
                    // Reading stops at the first character that does not fit.
                    ReadCase{"12abc", 12.0}, ReadCase{"1.2.3", 1.2}, ReadCase{"3,5", 3.0},
                    ReadCase{"--1", 0.0},
                    // No leading number gives 0.
                    ReadCase{"", 0.0}, ReadCase{"-", 0.0}, ReadCase{".", 0.0}, ReadCase{"abc", 0.0},
                    ReadCase{"   ", 0.0},
                    // Beyond the double range: the largest finite double of that sign; below it: 0.
                    ReadCase{"1e400", std::numeric_limits<double>::max()},
                    ReadCase{"-1e400", -std::numeric_limits<double>::max()},
                    ReadCase{"1e99999999999999999999", std::numeric_limits<double>::max()},
                    ReadCase{"1e-400", 0.0}, ReadCase{"0.0000001e-320", 0.0}, ReadCase{"0e999", 0.0}));

TEST(ReadNumberTest, LongDigitStringsReadExactly) {
  EXPECT_EQ(numtext::ReadNumber("0.006694380022900787"), 0.006694380022900787);
  EXPECT_EQ(numtext::ReadNumber(std::string(400, '0') + "7"), 7.0);
}

}  // namespace

namespace {

// The 15 significant digits of |value|, halves away from zero, from glibc's exact expansion:
// the reference that every shortcut to them must agree with.
std::string ExactFifteenDigits(double value) {
  static char text[1024];
  std::snprintf(text, sizeof text, "%.780e", std::fabs(value));
  std::string digits(1, text[0]);
  const char* e = std::strchr(text, 'e');
  digits.append(text + 2, static_cast<std::size_t>(e - (text + 2)));
  int exponent = std::atoi(e + 1);
  const bool up = digits[15] >= '5';  // "5000..." is the half, which goes away from zero too
  digits.resize(15);
  if (up) {
    int i = 14;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<std::size_t>(i)];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    }
  }
  return digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
}

// FormatGeneral reaches the 15-digit value by a shortcut where it can; it must give the
// exact rounding everywhere, above all next to the halves and powers of ten where the
// shortcut has to step aside.
TEST(FormatGeneralTest, FifteenDigitsAgreeWithTheExactExpansion) {
  std::mt19937_64 random(20261213);
  std::vector<double> values;
  for (int i = 0; i < 100000; ++i) {
    // Any mantissa, over the magnitudes survey numbers and table values take.
    const double mantissa = std::uniform_real_distribution<double>(1.0, 10.0)(random);
    values.push_back(std::ldexp(mantissa, std::uniform_int_distribution<int>(-40, 60)(random)));
  }
  for (int i = 0; i < 20000; ++i) {
    // Decimals of 16 digits ending in 5 (a half at the 15th digit) and their neighbours.
    const long long d15 =
        std::uniform_int_distribution<long long>(100000000000000LL, 999999999999999LL)(random);
    const int exponent = std::uniform_int_distribution<int>(-20, 20)(random);
    const double half = std::stod(std::to_string(d15) + "5e" + std::to_string(exponent - 15));
    for (const double v : {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)}) values.push_back(v);
    // Short decimals, which read back from few digits.
    values.push_back(std::stod(std::to_string(d15 / 1000000) + "e" + std::to_string(exponent - 8)));
  }
  for (int k = -30; k <= 30; ++k) {
    const double power = std::pow(10.0, k);
    for (const double v : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300)})
      values.push_back(v);
  }
  for (const double v : {1.005, 2.675, 0.1, 0.5, 123456789012345.5, 999999999999999.5, 9.999999999999995}) {
    values.push_back(v);
  }
  for (const double v : values) {
    for (const double signed_value : {v, -v}) {
      const double written = numtext::ReadNumber(numtext::FormatGeneral(signed_value));
      ASSERT_EQ(std::fabs(written), std::strtod(ExactFifteenDigits(signed_value).c_str(), nullptr))
          << std::setprecision(17) << signed_value << " written as " << numtext::FormatGeneral(signed_value);
    }
  }
}

// A number's fixed-decimal text is the same whether it is taken from the number or from
// its 15-digit text read back: the table stores numbers without writing that text first.
TEST(FormatFixedTest, SameFromTheNumberAsFromItsFifteenDigitText) {
  std::mt19937_64 random(1213);
  for (int i = 0; i < 200000; ++i) {
    const double mantissa = std::uniform_real_distribution<double>(-10.0, 10.0)(random);
    const double value = std::ldexp(mantissa, std::uniform_int_distribution<int>(-30, 40)(random));
    const int decimals = std::uniform_int_distribution<int>(0, 12)(random);
    ASSERT_EQ(numtext::FormatFixed(value, decimals),
              numtext::FormatFixed(numtext::ReadNumber(numtext::FormatGeneral(value)), decimals))
        << std::setprecision(17) << value << " " << decimals;
  }
}

}  // namespace
