// Meridian-arc coefficients, MeridS and Dms2deg.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "survey/ArcHelpers.h"
#include "survey/Ellipsoid.h"
#include "survey/SurveyConstants.h"
#include "survey/SurveyError.h"

namespace {

constexpr double kGrs80A1e2 = 6335439.327083875;  // metres

TEST(ArcCoefficientsTest, Grs80ValuesMatchReferenceBits) {
  const survey::ArcCoefficients k = survey::ComputeArcCoefficients(0.006694380022900787);
  EXPECT_EQ(k.A, 1.0050525018131466);
  EXPECT_EQ(k.B, 0.005063108622326879);
  EXPECT_EQ(k.C, 1.0627590327600442e-05);
  EXPECT_EQ(k.D, 2.0820407158512175e-08);
  EXPECT_EQ(k.E, 3.933230470035881e-11);
  EXPECT_EQ(k.F, 7.265236169125071e-14);
  EXPECT_EQ(k.G, 1.321653368923136e-16);
  EXPECT_EQ(k.H, 2.376757353699473e-19);
  EXPECT_EQ(k.I, 4.1094197402691957e-22);
}

double Arc(double phi) {
  const survey::ArcCoefficients k = survey::ComputeArcCoefficients(0.006694380022900787);
  double s = -1.0;
  survey::MeridS(phi, kGrs80A1e2, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I, s);
  return s;
}

TEST(MeridSTest, ReferenceArcs) {
  EXPECT_NEAR(Arc(36 * survey::kDegToRad), 3985542.6703, 1e-4);
  EXPECT_EQ(Arc(0.0), 0.0);
  EXPECT_NEAR(Arc(90 * survey::kDegToRad), 10001965.7292, 1e-4);
  // Odd in the latitude.
  EXPECT_EQ(Arc(-36 * survey::kDegToRad), -Arc(36 * survey::kDegToRad));
}

TEST(MeridSTest, FailureStopsSilentlyKeepingLastCompletedStep) {
  const survey::ArcCoefficients k = survey::ComputeArcCoefficients(0.006694380022900787);
  // phi * 16 overflows in the first step: S is never written.
  double s = 123.0;
  survey::MeridS(std::numeric_limits<double>::max(), kGrs80A1e2, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I,
                 s);
  EXPECT_EQ(s, 123.0);
  // phi fits every multiple but the final scaling by a(1 - e^2) overflows: S keeps the
  // unscaled sum, phi * A plus the small periodic terms.
  s = 0.0;
  const double phi = 1e303;
  survey::MeridS(phi, kGrs80A1e2, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I, s);
  EXPECT_NEAR(s, phi * k.A, phi * 1e-15);
  // NaN never gets written either.
  s = 7.0;
  survey::MeridS(std::nan(""), kGrs80A1e2, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I, s);
  EXPECT_EQ(s, 7.0);
}

struct DmsCase {
  double packed;
  double deg;
  std::int16_t sgn;
  std::int16_t d;
  std::int16_t m;
  double s;
  double s_tolerance;
  double deg_tolerance;  // 0: the exact double
};

class Dms2degTest : public testing::TestWithParam<DmsCase> {};

TEST_P(Dms2degTest, Decodes) {
  const DmsCase& c = GetParam();
  double deg = 0.0;
  double s = 0.0;
  std::int16_t sgn = 9;
  std::int16_t d = 0;
  std::int16_t m = 0;
  survey::Dms2deg(c.packed, deg, sgn, d, m, s);
  if (c.deg_tolerance == 0.0) {
    EXPECT_EQ(deg, c.deg);
  } else {
    EXPECT_NEAR(deg, c.deg, c.deg_tolerance);
  }
  EXPECT_EQ(sgn, c.sgn);
  EXPECT_EQ(d, c.d);
  EXPECT_EQ(m, c.m);
  EXPECT_NEAR(s, c.s, c.s_tolerance);
  EXPECT_EQ(survey::Dms2degOrThrow(c.packed), deg);
}

INSTANTIATE_TEST_SUITE_P(Cases, Dms2degTest,
                         testing::Values(
                             // The 1e-13 nudge shows in the last digits: 137d10' is not exactly 137 1/6.
                             DmsCase{1371000, 137.16666666666697, 1, 137, 10, 1.08e-9, 0.01e-9, 0},
                             DmsCase{360000, 36.00000000000028, 1, 36, 0, 1e-9, 0.1e-9, 0},
                             DmsCase{1293000, 129.50000000000034, 1, 129, 30, 1.2e-9, 0.1e-9, 0},
                             DmsCase{-1371000, -137.16666666666697, -1, 137, 10, 1.08e-9, 0.01e-9, 0},
                             DmsCase{0, 0.0, 0, 0, 0, 1e-9, 0.1e-9, 0},
                             DmsCase{355959.999, 35.9999997222, 1, 35, 59, 59.999, 1e-6, 1e-10}));

TEST(Dms2degTest, DegreesBeyondSixteenBitsStopSilently) {
  double deg = 5.0;
  double s = 6.0;
  std::int16_t sgn = 0;
  std::int16_t d = 1;
  std::int16_t m = 2;
  survey::Dms2deg(32768 * 10000.0, deg, sgn, d, m, s);
  EXPECT_EQ(sgn, 1);  // written before the failure
  EXPECT_EQ(d, 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 6.0);
  EXPECT_EQ(deg, 5.0);
  // The largest degree count that fits still decodes.
  survey::Dms2deg(-32767 * 10000.0, deg, sgn, d, m, s);
  EXPECT_EQ(d, 32767);
  EXPECT_NEAR(deg, -32767.0, 1e-8);
}

TEST(Dms2degTest, ThrowingCopyLetsFailurePass) {
  EXPECT_THROW(survey::Dms2degOrThrow(32768 * 10000.0), survey::SurveyError);
  EXPECT_THROW(survey::Dms2degOrThrow(std::numeric_limits<double>::infinity()), survey::SurveyError);
  EXPECT_THROW(survey::Dms2degOrThrow(std::nan("")), survey::SurveyError);
}

}  // namespace
