// Direction angle, point scale factor and reduced distance of a line.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "survey/LineQuantities.h"
#include "survey/SurveyError.h"

namespace {

// The example line of zone 7 (start, end), metres.
constexpr double kX1 = -66636.019;
constexpr double kY1 = -37586.362;
constexpr double kX2 = -66645.173;
constexpr double kY2 = -37534.481;

TEST(GetDirectionAngleTest, ExampleLineBothWays) {
  const double forward = survey::GetDirectionAngle(kX1, kY1, kX2, kY2);
  const double backward = survey::GetDirectionAngle(kX2, kY2, kX1, kY1);
  EXPECT_NEAR(forward, 100.006405013, 1e-9);
  EXPECT_NEAR(backward, 280.006404528, 1e-9);
  // The projection correction keeps the two directions from being exactly opposite.
  EXPECT_NEAR(backward - forward, 179.9999995, 1e-7);
}

struct QuadrantCase {
  double dx_m;
  double dy_m;
  double low_deg;
  double high_deg;
};

class DirectionQuadrantTest : public testing::TestWithParam<QuadrantCase> {};

TEST_P(DirectionQuadrantTest, FallsInItsQuadrant) {
  const QuadrantCase& c = GetParam();
  const double angle = survey::GetDirectionAngle(1000, 2000, 1000 + c.dx_m, 2000 + c.dy_m);
  EXPECT_GT(angle, c.low_deg);
  EXPECT_LT(angle, c.high_deg);
}

INSTANTIATE_TEST_SUITE_P(Quadrants, DirectionQuadrantTest,
                         testing::Values(QuadrantCase{100, 100, 0, 90}, QuadrantCase{-100, 100, 90, 180},
                                         QuadrantCase{-100, -100, 180, 270},
                                         QuadrantCase{100, -100, 270, 360}));

TEST(GetDirectionAngleTest, CorrectionCarriesPastZeroAndFullTurn) {
  EXPECT_NEAR(survey::GetDirectionAngle(0, -100000, 1000, -99999.999), -0.0000133, 0.5e-7);
  EXPECT_NEAR(survey::GetDirectionAngle(0, 100000, 1000, 99999.999), 360.0000133, 0.5e-7);
}

TEST(GetDirectionAngleTest, LineAlongAnAxisTakesItsTrueDirection) {
  // Due east and west: the correction terms carry dX and vanish, so the angle is exact.
  const struct {
    double x1, y1, x2, y2, expected_deg;
  } exact[] = {
      {0, 0, 0, 100, 90}, {0, 0, 0, -100, 270}, {5, 3000, 5, 3100, 90}, {-7, -50000, -7, -50500, 270},
      {0, 0, 100, 0, 0},  {0, 0, -100, 0, 180},  // on the meridian itself
      {5, 5, 5, 5, 0},                           // coincident points have no direction
  };
  for (const auto& c : exact) {
    EXPECT_EQ(survey::GetDirectionAngle(c.x1, c.y1, c.x2, c.y2), c.expected_deg)
        << c.x1 << " " << c.y1 << " -> " << c.x2 << " " << c.y2;
  }
  // Due north and south away from the meridian take the correction: the result lies between
  // those of the lines a millimetre to either side, and is not folded into [0, 360).
  const struct {
    double y_m, dx_m;
  } meridional[] = {{-100000, 1000}, {100000, 1000}, {-100000, -1000}, {100000, -1000}, {30000, 10}};
  for (const auto& c : meridional) {
    const double axis = survey::GetDirectionAngle(0, c.y_m, c.dx_m, c.y_m);
    const double west = survey::GetDirectionAngle(0, c.y_m, c.dx_m, c.y_m - 0.001);
    const double east = survey::GetDirectionAngle(0, c.y_m, c.dx_m, c.y_m + 0.001);
    // Just west of due north wraps to just below 360; compare on the same side of 0.
    const double west_unwrapped = c.dx_m > 0 ? west - 360 : west;
    EXPECT_LT(std::fmin(west_unwrapped, east), axis) << c.y_m << " " << c.dx_m;
    EXPECT_GT(std::fmax(west_unwrapped, east), axis) << c.y_m << " " << c.dx_m;
    EXPECT_NEAR(axis, c.dx_m > 0 ? 0 : 180, 1e-3);
    EXPECT_NE(axis, c.dx_m > 0 ? 0 : 180) << "the correction must apply";
  }
  EXPECT_LT(survey::GetDirectionAngle(0, -100000, 1000, -100000), 0.0) << "not folded";
}

TEST(GetDirectionAngleTest, OverflowPassesToCaller) {
  const double big = std::numeric_limits<double>::max();
  EXPECT_THROW(survey::GetDirectionAngle(-big, 0, big, 1), survey::SurveyError);
  EXPECT_THROW(survey::GetDirectionAngle(0, 0, 1e-300, 1e300), survey::SurveyError);
  EXPECT_THROW(survey::GetDirectionAngle(0, 0, std::nan(""), 1), survey::SurveyError);
}

TEST(GetSyukusyakuKeisuTest, OnCentralMeridianIsM0Exactly) {
  EXPECT_EQ(survey::GetSyukusyakuKeisu(0, 7), 0.9999);
  EXPECT_EQ(survey::GetSyukusyakuKeisu(0, 20), 0.9999);
}

TEST(GetSyukusyakuKeisuTest, SymmetricAndGrowsAwayFromMeridian) {
  for (double y : {1.0, 37586.362, 60000.0, 130000.0}) {
    EXPECT_EQ(survey::GetSyukusyakuKeisu(-y, 7), survey::GetSyukusyakuKeisu(y, 7)) << y;
  }
  const double at_60km = survey::GetSyukusyakuKeisu(60000, 7);
  EXPECT_GT(at_60km, 0.9999);
  EXPECT_LT(at_60km - 0.9999, 1e-4);
  // m0 (1 + y^2 / (2 R^2)) with a mean radius: close to 0.9999443.
  EXPECT_NEAR(at_60km, 0.9999 * (1 + 60000.0 * 60000.0 / (2 * 6371000.0 * 6371000.0 * 0.9999 * 0.9999)),
              2e-7);
  EXPECT_GT(survey::GetSyukusyakuKeisu(130000, 7), at_60km);
}

TEST(GetSyukusyakuKeisuTest, FailurePassesToCaller) {
  EXPECT_THROW(survey::GetSyukusyakuKeisu(1e300, 7), survey::SurveyError);
  EXPECT_THROW(survey::GetSyukusyakuKeisu(std::nan(""), 7), survey::SurveyError);
}

TEST(CalcKyumenTest, ExampleLineIsRoundedToMillimetres) {
  EXPECT_EQ(survey::CalcKyumen(kX1, kY1, kX2, kY2, 0.9999, 0.9999), 52.687);
  // The scale factors only take part in the zero test.
  EXPECT_EQ(survey::CalcKyumen(kX1, kY1, kX2, kY2, 1, 5), 52.687);
  EXPECT_EQ(survey::CalcKyumen(kX2, kY2, kX1, kY1, -3, 0.5), 52.687);
}

TEST(CalcKyumenTest, ZeroForCoincidentPointsAndVanishingScaleSum) {
  EXPECT_EQ(survey::CalcKyumen(kX1, kY1, kX1, kY1, 1, 1), 0.0);
  EXPECT_EQ(survey::CalcKyumen(0, 0, 100000, 100000, 0, 0), 0.0);
  EXPECT_EQ(survey::CalcKyumen(0, 0, 100000, 100000, 1, -1), 0.0);
  EXPECT_EQ(survey::CalcKyumen(0, 0, 100000, 100000, std::nan(""), 1), 0.0);
}

TEST(CalcKyumenTest, OverflowPassesToCaller) {
  EXPECT_THROW(survey::CalcKyumen(0, 0, 1e200, 1e200, 1, 1), survey::SurveyError);
}

}  // namespace
