#pragma once
// The number text formatting as it stood before it moved to integer arithmetic, kept only as
// the reference the property tests and the number-text benchmark hold the new one against:
// exact 15-digit rounding through the shortest digits, printf's long expansion for ties, and
// digit strings.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace numtext_reference {
namespace {

constexpr int kSignificantDigits = 15;

// A finite, non-zero magnitude as 0.d1d2...d15 x 10^point: digits[0] is the leading
// non-zero digit and point is how many digits stand before the decimal point (may be
// zero or negative).
struct Decimal15 {
  std::array<char, kSignificantDigits> digits{};
  int point = 0;
};

// True when the digits of an %e text from index first on are "5" followed only by zeros.
bool IsExactHalf(const char* mantissa_digits) {
  if (*mantissa_digits != '5') return false;
  for (const char* p = mantissa_digits + 1; *p != '\0'; ++p) {
    if (*p != '0') return false;
  }
  return true;
}

// Rounds the digit string digits (ending at '\0', at least 15 long, zero-padded) to 15
// significant digits, up when round_up, into a Decimal15 with exponent10 the power of ten
// of digits[0].
Decimal15 RoundedDigits(const char* digits, int exponent10, bool round_up) {
  Decimal15 result;
  std::memcpy(result.digits.data(), digits, kSignificantDigits);
  if (round_up) {
    std::size_t i = kSignificantDigits;  // one past the digit looked at
    while (i > 0 && result.digits[i - 1] == '9') {
      result.digits[i - 1] = '0';
      --i;
    }
    if (i > 0) {
      ++result.digits[i - 1];
    } else {  // 999...9 became 1000...0
      result.digits[0] = '1';
      ++exponent10;
    }
  }
  result.point = exponent10 + 1;
  return result;
}

// The fast way to ToDecimal15's result, from the shortest digits that read back as the
// same double (S); nothing when S cannot tell.  S lies within half a unit in the last place
// (ulp) of the value v, and no decimal of fewer digits than S does.  Rounding S to 15
// digits then rounds v the same way unless a rounding boundary (15 digits and a 5) lies
// between them or on v:
// - S of 16 or 17 digits: a boundary between v and S, or on v, would be a decimal of 16
//   digits nearer v than S, which the shortest digits would have been; only S on the
//   boundary itself (16 digits ending in 5) is left to the exact way.
// - S of 15 digits or fewer: S is a 15-digit neighbour of v, and v rounds to it: a 15-digit
//   step is over 4 ulp wide at every magnitude (a double carries 15.9 digits), so v lies
//   well within half a step of S, also just below a power of ten, where the steps are
//   ten times finer.
std::optional<Decimal15> ShortestToDecimal15(double magnitude) {
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
  const char* const begin = text;
  // text: d[.ddd...]e[+-]xx
  const char* e = std::find(begin, end, 'e');
  char digits[kSignificantDigits + 3] = {};
  std::size_t n = 0;
  for (const char* p = text; p < e; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int exponent10 = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent10);
  if (n > kSignificantDigits) {
    const bool round_up = digits[kSignificantDigits] >= '5';
    if (n == kSignificantDigits + 1 && digits[kSignificantDigits] == '5') return std::nullopt;
    return RoundedDigits(digits, exponent10, round_up);
  }
  std::fill(digits + n, digits + kSignificantDigits, '0');
  return RoundedDigits(digits, exponent10, false);
}

// Rounds |value| to 15 significant digits, halves away from zero.  glibc's printf is exact
// but rounds ties to even, so ties are detected from a longer exact expansion and settled
// here.  A double has at most 767 significant decimal digits; 780 covers every one.
Decimal15 ToDecimal15(double magnitude) {
  if (const std::optional<Decimal15> fast = ShortestToDecimal15(magnitude)) return *fast;
  // Leading digit, point, 24 decimals, "e-324" and the terminator: 40 bytes is enough.
  // std::to_chars gives exactly printf's digits (both exact, correctly rounded) at a sixth
  // of its cost, which counts at a million lines with a dozen numbers each.
  char text[48];
  *std::to_chars(text, text + sizeof text - 1, magnitude, std::chars_format::scientific, 24).ptr = '\0';
  // text: d.dddddddddddddddddddddddde[+-]xx
  char digits[26];
  digits[0] = text[0];
  std::memcpy(digits + 1, text + 2, 24);
  digits[25] = '\0';
  int exponent10 = std::atoi(std::strchr(text, 'e') + 1);

  bool round_up = digits[kSignificantDigits] >= '5';
  if (digits[kSignificantDigits] == '5' && IsExactHalf(digits + kSignificantDigits)) {
    // Possibly an exact half, or just below one whose tail printf rounded up to "500...":
    // look at the full expansion.
    static thread_local std::array<char, 800> full;
    std::snprintf(full.data(), full.size(), "%.780e", magnitude);
    // The digits after the 15th significant digit start at index 1 + 15 (skip the point).
    const char* tail = full.data() + 1 + kSignificantDigits;
    std::array<char, 800> tail_digits{};
    std::size_t n = 0;
    for (const char* p = tail; *p != 'e' && *p != '\0' && n + 1 < tail_digits.size(); ++p) {
      tail_digits[n++] = *p;
    }
    // A tail of "5000..." is an exact half (away from zero: up); anything starting with
    // "5" and more is above; "4999..." is below.
    round_up = tail_digits[0] >= '5';
  }

  return RoundedDigits(digits, exponent10, round_up);
}

// Non-finite values never come from valid survey data; they are written as readable words
// rather than a platform's "1.#INF" so that a fault is visible in the table.
std::string FormatNonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Infinity" : "Infinity";
}

}  // namespace

inline std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return FormatNonFinite(value);
  if (decimals < 0) decimals = 0;
  const bool negative = std::signbit(value);

  // The result as a digit string of the rounded value times 10^decimals.
  std::string scaled;
  if (value != 0.0) {
    const Decimal15 d = ToDecimal15(std::fabs(value));
    // Significant digits that stand before the rounding position.
    const int kept = d.point + decimals;
    if (kept >= kSignificantDigits) {
      scaled.assign(d.digits.begin(), d.digits.end());
      scaled.append(static_cast<std::size_t>(kept - kSignificantDigits), '0');
    } else if (kept >= 0) {
      scaled.assign(d.digits.begin(), d.digits.begin() + kept);
      if (d.digits[static_cast<std::size_t>(kept)] >= '5') {  // halves away from zero
        int i = kept - 1;
        while (i >= 0 && scaled[static_cast<std::size_t>(i)] == '9') {
          scaled[static_cast<std::size_t>(i)] = '0';
          --i;
        }
        if (i >= 0) {
          ++scaled[static_cast<std::size_t>(i)];
        } else {
          scaled.insert(scaled.begin(), '1');
        }
      }
    }
    // kept < 0: the value is below half a unit of the last decimal and rounds to zero.
  }
  // Strip leading zeros, then pad so that there is at least one integer digit.
  const std::size_t first = scaled.find_first_not_of('0');
  scaled = first == std::string::npos ? std::string() : scaled.substr(first);
  const bool is_zero = scaled.empty();
  const std::size_t width = static_cast<std::size_t>(decimals) + 1;
  if (scaled.size() < width) scaled.insert(0, width - scaled.size(), '0');

  std::string text;
  text.reserve(scaled.size() + 2);
  // A negative value that rounds to zero is written "0.000", not "-0.000": a minus sign on
  // zero tells the reader nothing and breaks comparisons of the text.
  if (negative && !is_zero) text.push_back('-');
  const std::size_t integer_digits = scaled.size() - static_cast<std::size_t>(decimals);
  text.append(scaled, 0, integer_digits);
  if (decimals > 0) {
    text.push_back('.');
    text.append(scaled, integer_digits);
  }
  return text;
}

inline std::string FormatPattern(double value, std::string_view pattern) {
  const std::size_t dot = pattern.find('.');
  const int decimals = dot == std::string_view::npos ? 0 : static_cast<int>(pattern.size() - dot - 1);
  return FormatFixed(value, decimals);
}

inline std::string FormatGeneral(double value) {
  if (!std::isfinite(value)) return FormatNonFinite(value);
  if (value == 0.0) return "0";  // also -0: no sign on zero
  const Decimal15 d = ToDecimal15(std::fabs(value));
  int significant = kSignificantDigits;
  while (significant > 1 && d.digits[static_cast<std::size_t>(significant - 1)] == '0') --significant;
  const std::string_view digits(d.digits.data(), static_cast<std::size_t>(significant));

  std::string text;
  if (value < 0) text.push_back('-');
  if (d.point > kSignificantDigits) {
    // 10^15 and above: 15 significant digits cannot show every integer digit, so the value
    // is written in exponent form ("1E+15", "1.23456789012346E+20") instead of inventing
    // digits that were never kept.
    text.push_back(digits[0]);
    if (digits.size() > 1) {
      text.push_back('.');
      text.append(digits.substr(1));
    }
    const int exponent = d.point - 1;
    text.push_back('E');
    text.push_back('+');
    text.append(std::to_string(exponent));
  } else if (d.point > 0) {
    // Plain digits: the integer part, then the decimals if any remain.
    const std::size_t point = static_cast<std::size_t>(d.point);
    if (digits.size() <= point) {
      text.append(digits);
      text.append(point - digits.size(), '0');
    } else {
      text.append(digits.substr(0, point));
      text.push_back('.');
      text.append(digits.substr(point));
    }
  } else {
    // Below 1, however small: plain decimals ("0.00000015"), never an exponent, because
    // every reader of the table's text expects plain decimal notation.
    text.append("0.");
    text.append(static_cast<std::size_t>(-d.point), '0');
    text.append(digits);
  }
  return text;
}

}  // namespace numtext_reference
