// How a failing arithmetic result is classified: this decides which message the
// conversion shows and what the line quantities throw.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "survey/CheckedDouble.h"
#include "survey/SurveyError.h"

namespace {

using survey::ArithmeticFault;
using survey::CheckedDouble;

template <typename Operation>
ArithmeticFault FaultOf(Operation operation) {
  try {
    operation();
  } catch (const survey::SurveyError& error) {
    return error.fault();
  }
  ADD_FAILURE() << "no SurveyError thrown";
  return ArithmeticFault::kInvalidCall;
}

TEST(CheckedDoubleTest, ClassifiesFirstFailingResult) {
  const double big = std::numeric_limits<double>::max();
  EXPECT_EQ(FaultOf([&] { return CheckedDouble(big) * 2; }), ArithmeticFault::kOverflow);
  EXPECT_EQ(FaultOf([&] { return CheckedDouble(big) + big; }), ArithmeticFault::kOverflow);
  EXPECT_EQ(FaultOf([&] { return CheckedDouble(1e300) / 1e-300; }), ArithmeticFault::kOverflow);
  EXPECT_EQ(FaultOf([] { return CheckedDouble(1) / 0.0; }), ArithmeticFault::kDivisionByZero);
  EXPECT_EQ(FaultOf([] { return CheckedDouble(0) / -0.0; }), ArithmeticFault::kDivisionByZero);
  EXPECT_EQ(FaultOf([] { return survey::Sqrt(-1.0); }), ArithmeticFault::kInvalidCall);
  EXPECT_EQ(FaultOf([] { return survey::Pow(-8.0, 1.5); }), ArithmeticFault::kInvalidCall);
  EXPECT_EQ(FaultOf([] { return CheckedDouble(std::nan("")); }), ArithmeticFault::kInvalidCall);
  EXPECT_EQ(FaultOf([] { return CheckedDouble(-std::numeric_limits<double>::infinity()); }),
            ArithmeticFault::kOverflow);
}

TEST(CheckedDoubleTest, DescriptionsAreTheFailuresOwn) {
  EXPECT_STREQ(survey::SurveyError(ArithmeticFault::kDivisionByZero).what(), "Division by zero");
  EXPECT_STREQ(survey::SurveyError(ArithmeticFault::kInvalidCall).what(), "Invalid procedure call");
  EXPECT_STREQ(survey::SurveyError(ArithmeticFault::kOverflow).what(), "Overflow");
}

TEST(CheckedDoubleTest, KeepsSignOfOddPowersAndUnderflowIsNoFailure) {
  EXPECT_EQ(survey::Pow(-2.0, 3).value(), -8.0);
  EXPECT_EQ((CheckedDouble(1e-300) * 1e-300).value(), 0.0);
}

}  // namespace
