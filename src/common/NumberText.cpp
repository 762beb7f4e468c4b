// Number text: decimal conversion that never depends on the C locale or the current
// floating-point rounding mode.  Numbers are first brought to their decimal value at 15
// significant digits (exactly, from the binary value), and every further rounding works on
// that decimal, so 1.005 (binary 1.00499999999999989...) rounds like the decimal 1.005 the
// user typed.  The decimal is an integer of 15 digits: a batch rounds and writes a dozen
// numbers a line, and integer arithmetic does it without a digit string.

#include "common/NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

namespace numtext {
namespace {

constexpr int kSignificantDigits = 15;

// 10^0 .. 10^19, every power of ten a 64-bit integer holds.
constexpr std::array<std::uint64_t, 20> kPow10 = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();
constexpr std::uint64_t kLowest15Digits = kPow10[kSignificantDigits - 1];  // 10^14
constexpr std::uint64_t kPast15Digits = kPow10[kSignificantDigits];        // 10^15

// A finite, non-zero magnitude as digits x 10^(point - 15): digits has exactly 15 digits
// (10^14 <= digits < 10^15) and point is how many of them stand before the decimal point
// (may be zero, negative or above 15).
struct Decimal15 {
  std::uint64_t digits = 0;
  int point = 0;
};

// Rounds up the 15-digit integer when round_up; 999...9 becomes 100...0 one place higher.
Decimal15 Carried(std::uint64_t digits, int exponent10, bool round_up) {
  if (round_up && ++digits == kPast15Digits) {
    digits = kLowest15Digits;
    ++exponent10;
  }
  return {digits, exponent10 + 1};
}

// The exact way for the magnitudes a survey gives (about 10^-8 to 10^38): the binary value
// m x 2^e times 10^s in 128-bit integers, so the rounding compares the exact remainder with
// the exact half.  Nothing outside that range, where the product would not fit.
__extension__ using Uint128 = unsigned __int128;

std::optional<Decimal15> IntegerToDecimal15(double magnitude) {
  constexpr int kMantissaBits = 52;           // stored bits of a double's significand
  constexpr int kExponentBias = 1075;         // biased exponent of 2^0 with the significand an integer
  constexpr int kLog10Of2Q18 = 78913;         // log10(2) x 2^18, rounded down
  constexpr int kLargestPow10Times2p53 = 22;  // 10^22 x 2^53 < 2^127
  constexpr int kLargestShift = 127;
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto biased = static_cast<int>(bits >> kMantissaBits);
  if (biased == 0) return std::nullopt;  // subnormal: far below any survey number
  const std::uint64_t m =
      (bits & ((std::uint64_t{1} << kMantissaBits) - 1)) | (std::uint64_t{1} << kMantissaBits);
  const int e = biased - kExponentBias;  // magnitude = m x 2^e
  // magnitude lies in [2^(e + 52), 2^(e + 53)): its decimal exponent is about (e + 52) log10(2).
  int exponent10 = ((e + kMantissaBits) * kLog10Of2Q18) >> 18;
  for (;;) {
    const int s = kSignificantDigits - 1 - exponent10;  // magnitude x 10^s has 15 digits
    Uint128 q = 0;
    bool round_up = false;
    if (s >= 0) {
      if (s > kLargestPow10Times2p53 || e >= 0 || -e > kLargestShift) return std::nullopt;
      Uint128 n = m;
      for (int i = s; i > 0; i -= 19) n *= kPow10[static_cast<std::size_t>(std::min(i, 19))];
      const int shift = -e;
      q = n >> shift;
      const Uint128 rest = n - (q << shift);
      round_up = rest >= (Uint128{1} << (shift - 1));  // halves away from zero
    } else {
      // At and above 10^15: divide by 10^-s (and by 2^-e for the few values with a fraction).
      if (-s > 2 * 19 - 1 || e > kLargestShift - kMantissaBits - 1) return std::nullopt;
      Uint128 divisor = 1;
      for (int i = -s; i > 0; i -= 19) divisor *= kPow10[static_cast<std::size_t>(std::min(i, 19))];
      Uint128 n = m;
      if (e >= 0) {
        n <<= e;
      } else {
        divisor <<= -e;
      }
      if (divisor >> (kLargestShift - 1) != 0) return std::nullopt;
      q = n / divisor;
      round_up = 2 * (n % divisor) >= divisor;
    }
    // The estimate of the decimal exponent may be one off either way near a power of ten.
    if (q >= kPast15Digits) {
      ++exponent10;
      continue;
    }
    if (q < kLowest15Digits) {
      --exponent10;
      continue;
    }
    return Carried(static_cast<std::uint64_t>(q), exponent10, round_up);
  }
}

// The 15 digits of a "d.ddd..." digit run (digits only, the point removed) as an integer.
std::uint64_t DigitsValue(const char* digits) {
  std::uint64_t v = 0;
  for (int i = 0; i < kSignificantDigits; ++i) v = v * 10 + static_cast<std::uint64_t>(digits[i] - '0');
  return v;
}

// The way for every other magnitude, from the shortest digits that read back as the same
// double (S); a tie left open there is settled from the exact expansion.  S lies within
// half a unit in the last place (ulp) of the value v, and no decimal of fewer digits than S
// does.  Rounding S to 15 digits then rounds v the same way unless a rounding boundary
// (15 digits and a 5) lies between them or on v:
// - S of 16 or 17 digits: a boundary between v and S, or on v, would be a decimal of 16
//   digits nearer v than S, which the shortest digits would have been; only S on the
//   boundary itself (16 digits ending in 5) needs the exact expansion.
// - S of 15 digits or fewer: S is a 15-digit neighbour of v, and v rounds to it: a 15-digit
//   step is over 4 ulp wide at every magnitude (a double carries 15.9 digits).
Decimal15 DigitsToDecimal15(double magnitude) {
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
  // text: d[.ddd...]e[+-]xx
  const char* e = std::find(static_cast<const char*>(text), end, 'e');
  char digits[kSignificantDigits + 3] = {};
  std::size_t n = 0;
  for (const char* p = text; p < e; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int exponent10 = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent10);
  if (n <= kSignificantDigits) {
    std::fill(digits + n, digits + kSignificantDigits, '0');
    return Carried(DigitsValue(digits), exponent10, false);
  }
  if (n > kSignificantDigits + 1 || digits[kSignificantDigits] != '5') {
    return Carried(DigitsValue(digits), exponent10, digits[kSignificantDigits] >= '5');
  }
  // S ends on a boundary: the digits past the 15th of the exact value decide.  A double
  // has at most 767 significant decimal digits; 780 covers every one.
  static thread_local std::array<char, 800> full;
  std::snprintf(full.data(), full.size(), "%.780e", magnitude);
  // The digits after the 15th significant digit start at index 1 + 15 (skip the point).
  const char* tail = full.data() + 1 + kSignificantDigits;
  char exact[kSignificantDigits + 1];
  exact[0] = full[0];
  std::memcpy(exact + 1, full.data() + 2, kSignificantDigits - 1);
  exponent10 = std::atoi(std::strchr(full.data(), 'e') + 1);
  // "5000..." is an exact half (away from zero: up), "5" and more is above, "4999..." below.
  return Carried(DigitsValue(exact), exponent10, *tail >= '5');
}

// Rounds |value| to 15 significant digits, halves away from zero.
Decimal15 ToDecimal15(double magnitude) {
  if (const std::optional<Decimal15> fast = IntegerToDecimal15(magnitude)) return *fast;
  return DigitsToDecimal15(magnitude);
}

// Non-finite values never come from valid survey data; they are written as readable words
// rather than a platform's "1.#INF" so that a fault is visible in the table.
std::string FormatNonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Infinity" : "Infinity";
}

// A finite value rounded to decimals places as an integer: |value| x 10^decimals is
// scaled x 10^zeros.  The 15-digit decimal is rounded once more at the place, halves away
// from zero; zeros is non-zero only where no digit is dropped.
struct Scaled {
  std::uint64_t scaled = 0;
  int zeros = 0;
};

Scaled ScaledFixed(double value, int decimals) {
  if (value == 0.0) return {};
  const Decimal15 d = ToDecimal15(std::fabs(value));
  const int kept = d.point + decimals;  // digits that stand before the rounding place
  if (kept >= kSignificantDigits) return {d.digits, kept - kSignificantDigits};
  if (kept < 0) return {};  // below half a unit of the last decimal
  const std::uint64_t unit = kPow10[static_cast<std::size_t>(kSignificantDigits - kept)];
  const std::uint64_t whole = d.digits / unit;
  return {whole + (d.digits % unit >= unit / 2 ? 1 : 0), 0};
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return FormatNonFinite(value);
  if (decimals < 0) decimals = 0;
  const Scaled s = ScaledFixed(value, decimals);
  char digits[24];
  const std::size_t n =
      s.scaled == 0
          ? 0
          : static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, s.scaled).ptr - digits);
  const std::size_t fraction = static_cast<std::size_t>(decimals);
  const std::size_t significant = n + static_cast<std::size_t>(s.zeros);
  // At least one digit before the point.
  const std::size_t total = std::max(significant, fraction + 1);
  const std::size_t lead = total - significant;
  // A negative value that rounds to zero is written "0.000", not "-0.000": a minus sign on
  // zero tells the reader nothing and breaks comparisons of the text.
  const bool minus = std::signbit(value) && s.scaled != 0;
  const std::size_t integer_digits = total - fraction;
  std::string text(total + (minus ? 1 : 0) + (fraction > 0 ? 1 : 0), '0');
  // The digits, leading and trailing zeros already in place, then the point moved in.
  char* out = text.data() + (minus ? 1 : 0);
  std::memcpy(out + lead, digits, n);
  if (minus) text.front() = '-';
  if (fraction > 0) {
    std::memmove(out + integer_digits + 1, out + integer_digits, fraction);
    out[integer_digits] = '.';
  }
  return text;
}

double RoundFixed(double value, int decimals) {
  if (!std::isfinite(value)) return ReadNumber(FormatFixed(value, decimals));
  if (decimals < 0) decimals = 0;
  // Below 2^53 the integer and, up to 10^22, the power of ten are exact doubles, so one
  // division is the correctly rounded value of the decimal text, as reading it gives.
  constexpr std::uint64_t kExactIntegers = std::uint64_t{1} << 53;
  constexpr std::array<double, 23> kExactPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const Scaled s = ScaledFixed(value, decimals);
  if (s.scaled == 0) return 0.0;  // "0.000", also for a negative value
  if (s.zeros != 0 || s.scaled >= kExactIntegers || decimals >= static_cast<int>(kExactPow10.size()))
    return ReadNumber(FormatFixed(value, decimals));
  const double magnitude = static_cast<double>(s.scaled) / kExactPow10[static_cast<std::size_t>(decimals)];
  return std::signbit(value) ? -magnitude : magnitude;
}

std::string FormatPattern(double value, std::string_view pattern) {
  const std::size_t dot = pattern.find('.');
  const int decimals = dot == std::string_view::npos ? 0 : static_cast<int>(pattern.size() - dot - 1);
  return FormatFixed(value, decimals);
}

std::string FormatGeneral(double value) {
  if (!std::isfinite(value)) return FormatNonFinite(value);
  if (value == 0.0) return "0";  // also -0: no sign on zero
  // A whole number of at most 15 digits is its own 15-digit decimal: the table's automatic
  // numbers take this way once a row.
  constexpr double kPast15DigitsValue = 1e15;
  if (std::fabs(value) < kPast15DigitsValue && value == std::trunc(value)) {
    char whole[24];
    return {whole, std::to_chars(whole, whole + sizeof whole, static_cast<std::int64_t>(value)).ptr};
  }
  const Decimal15 d = ToDecimal15(std::fabs(value));
  char all[kSignificantDigits + 1];
  std::to_chars(all, all + sizeof all, d.digits);
  std::size_t significant = kSignificantDigits;
  while (significant > 1 && all[significant - 1] == '0') --significant;
  const std::string_view digits(all, significant);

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

namespace {

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Reads the non-blank characters of text one at a time.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) { SkipBlanks(); }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Next() {
    ++pos_;
    SkipBlanks();
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && IsSkipped(text_[pos_])) ++pos_;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

int DigitValue(char c, int radix) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < radix ? v : -1;
}

// "&H1F" / "&O17": an unsigned integer in that radix, accumulated as a double so that a
// long text cannot overflow an integer type.
double ReadRadixInteger(Cursor& cursor, int radix) {
  double result = 0.0;
  for (int v = DigitValue(cursor.Peek(), radix); v >= 0; v = DigitValue(cursor.Peek(), radix)) {
    result = result * radix + v;
    cursor.Next();
  }
  return result;
}

// "&H1F" / "&O17" after the "&": the number in that radix; 0 for any other kind.
double ReadRadixNumber(Cursor& cursor) {
  const char kind = cursor.Peek();
  if (kind == 'H' || kind == 'h') {
    cursor.Next();
    return ReadRadixInteger(cursor, 16);
  }
  if (kind == 'O' || kind == 'o') {
    cursor.Next();
    return ReadRadixInteger(cursor, 8);
  }
  return 0.0;
}

// The digits and point of a decimal number, collected into a clean text that std::from_chars
// (locale-free) can read: digits[.digits].
struct Mantissa {
  std::string clean;
  bool any_digit = false;
  bool any_non_zero = false;
  // Position of the decimal point relative to the first non-zero digit, to tell overflow
  // from underflow when the value is out of range.
  long digits_before_point = 0;
  long leading_zero_decimals = 0;
};

Mantissa ReadMantissa(Cursor& cursor, std::size_t text_size) {
  Mantissa m;
  m.clean.reserve(text_size + 8);
  bool seen_point = false;
  for (;;) {
    const char c = cursor.Peek();
    if (c >= '0' && c <= '9') {
      m.any_digit = true;
      if (c != '0') m.any_non_zero = true;
      if (!seen_point && m.any_non_zero) ++m.digits_before_point;
      if (seen_point && !m.any_non_zero) ++m.leading_zero_decimals;
      m.clean.push_back(c);
    } else if (c == '.' && !seen_point) {
      seen_point = true;
      m.clean.push_back(c);
    } else {
      break;
    }
    cursor.Next();
  }
  return m;
}

// The exponent after "E", "e", "D" or "d", if any; 0 when there is none.  An exponent without
// digits adds nothing (the characters after the mantissa simply do not fit).
long ReadExponent(Cursor& cursor) {
  const char e = cursor.Peek();
  if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return 0;
  cursor.Next();
  bool negative = false;
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    negative = cursor.Peek() == '-';
    cursor.Next();
  }
  // The exponent saturates far beyond the double range.
  constexpr long kExponentLimit = 100000;
  long exponent = 0;
  while (cursor.Peek() >= '0' && cursor.Peek() <= '9') {
    if (exponent < kExponentLimit) exponent = exponent * 10 + (cursor.Peek() - '0');
    cursor.Next();
  }
  return negative ? -exponent : exponent;
}

// The magnitude of a mantissa with a non-zero digit and its exponent; out of range, the
// largest finite double above it and zero below.
double Magnitude(Mantissa& m, long exponent) {
  if (exponent != 0) {
    m.clean.push_back('e');
    m.clean.append(std::to_string(exponent));
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(m.clean.data(), m.clean.data() + m.clean.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Decimal exponent of the leading digit decides.
    const long magnitude =
        m.digits_before_point > 0 ? m.digits_before_point + exponent : exponent - m.leading_zero_decimals;
    return magnitude > 0 ? std::numeric_limits<double>::max() : 0.0;
  }
  return std::isinf(value) ? std::numeric_limits<double>::max() : value;
}

}  // namespace

double ReadNumber(std::string_view text) {
  Cursor cursor(text);
  if (cursor.Peek() == '&') {
    cursor.Next();
    return ReadRadixNumber(cursor);
  }
  bool negative = false;
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    negative = cursor.Peek() == '-';
    cursor.Next();
  }
  Mantissa mantissa = ReadMantissa(cursor, text.size());
  if (!mantissa.any_digit) return 0.0;
  const long exponent = ReadExponent(cursor);
  if (!mantissa.any_non_zero) return negative ? -0.0 : 0.0;
  const double value = Magnitude(mantissa, exponent);
  return negative ? -value : value;
}

bool IsDecimalNumber(std::string_view text) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

}  // namespace numtext
