#pragma once
// The one exception type of the survey computations: an arithmetic result that left the
// double range or was undefined.  The line quantities let it pass to their caller; the
// plane-to-geographic conversion returns its fault beside the pass count.

#include <stdexcept>
#include <string>

namespace survey {

enum class ArithmeticFault {
  kOverflow,        // a result beyond the double range
  kDivisionByZero,  // a divisor of exactly zero (also 0 / 0)
  kInvalidCall,     // an undefined result (NaN) from a function or an operand
};

class SurveyError : public std::runtime_error {
 public:
  explicit SurveyError(ArithmeticFault fault) : std::runtime_error(Describe(fault)), fault_(fault) {}
  ArithmeticFault fault() const { return fault_; }

  // The failure's own description, as the user sees it in front of a message.
  static const char* Describe(ArithmeticFault fault) {
    switch (fault) {
      case ArithmeticFault::kOverflow:
        return "Overflow";
      case ArithmeticFault::kDivisionByZero:
        return "Division by zero";
      case ArithmeticFault::kInvalidCall:
        return "Invalid procedure call";
    }
    return "Invalid procedure call";
  }

 private:
  ArithmeticFault fault_;
};

}  // namespace survey
