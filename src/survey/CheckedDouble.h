#pragma once
// A double whose every arithmetic result is tested: a result that is not finite throws
// SurveyError at once, so the first failing operation decides what is reported.  Formulas
// written with it keep their left-to-right evaluation order.
//
// Classification: a division by exactly zero is kDivisionByZero (0 / 0 included); any other
// infinite result is kOverflow; a NaN from a function or from a non-finite input is
// kInvalidCall, because it is an undefined result, not one beyond the range.

#include <cmath>

#include "survey/SurveyError.h"

namespace survey {

class CheckedDouble {
 public:
  CheckedDouble(double value) : value_(Check(value)) {}  // NOLINT: implicit on purpose
  double value() const { return value_; }

  friend CheckedDouble operator+(CheckedDouble a, CheckedDouble b) { return a.value_ + b.value_; }
  friend CheckedDouble operator-(CheckedDouble a, CheckedDouble b) { return a.value_ - b.value_; }
  friend CheckedDouble operator*(CheckedDouble a, CheckedDouble b) { return a.value_ * b.value_; }
  friend CheckedDouble operator/(CheckedDouble a, CheckedDouble b) {
    if (b.value_ == 0.0) [[unlikely]]
      ThrowDivisionByZero();
    return a.value_ / b.value_;
  }
  friend CheckedDouble operator-(CheckedDouble a) { return -a.value_; }

  static double Check(double value) {
    if (!std::isfinite(value)) [[unlikely]]
      ThrowNonFinite(value);
    return value;
  }

 private:
  // Out of line and cold, so that each check inlines as one compare and branch.
  [[noreturn, gnu::noinline, gnu::cold]] static void ThrowNonFinite(double value) {
    throw SurveyError(std::isnan(value) ? ArithmeticFault::kInvalidCall : ArithmeticFault::kOverflow);
  }
  [[noreturn, gnu::noinline, gnu::cold]] static void ThrowDivisionByZero() {
    throw SurveyError(ArithmeticFault::kDivisionByZero);
  }

  double value_;
};

inline CheckedDouble Pow(CheckedDouble base, double exponent) { return std::pow(base.value(), exponent); }
inline CheckedDouble Sqrt(CheckedDouble x) { return std::sqrt(x.value()); }
inline CheckedDouble Sin(CheckedDouble x) { return std::sin(x.value()); }
inline CheckedDouble Cos(CheckedDouble x) { return std::cos(x.value()); }
inline CheckedDouble Tan(CheckedDouble x) { return std::tan(x.value()); }
inline CheckedDouble Atan(CheckedDouble x) { return std::atan(x.value()); }
inline CheckedDouble Abs(CheckedDouble x) { return std::fabs(x.value()); }

}  // namespace survey
