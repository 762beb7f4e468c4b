// Plane rectangular to geographic conversion: reference points, the iteration's pass count,
// failure and non-convergence messages, the plain evaluation and PROJ as outside oracle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PlainConversion.h"
#include "platform/Process.h"
#include "support/Files.h"
#include "support/MessageLog.h"
#include "support/ScratchDir.h"
#include "survey/PlaneToGeographic.h"

namespace {

constexpr std::int32_t kZone7 = 7;

struct ReferencePoint {
  double x_north_m;
  double y_east_m;
  double lat_deg;
  double lon_deg;
  double conv_deg;
  double tolerance_deg;
};

class PlaneToGeographicReferenceTest : public testing::TestWithParam<ReferencePoint> {};

TEST_P(PlaneToGeographicReferenceTest, MatchesReferenceValues) {
  const ReferencePoint& c = GetParam();
  test::support::MessageLog log;
  double lat = 0.0;
  double lon = 0.0;
  double conv = 0.0;
  ASSERT_TRUE(survey::SD0_TKXY2BL(c.x_north_m, c.y_east_m, lat, lon, conv, kZone7));
  EXPECT_NEAR(lat, c.lat_deg, c.tolerance_deg);
  EXPECT_NEAR(lon, c.lon_deg, c.tolerance_deg);
  EXPECT_NEAR(conv, c.conv_deg, c.tolerance_deg);
  EXPECT_TRUE(log.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Zone7, PlaneToGeographicReferenceTest,
    testing::Values(
        // The origin: the packed values decode a few 1e-13 above 36 and 137d10'.
        ReferencePoint{0, 0, 36, 137.1666666667, 0, 1e-9},
        ReferencePoint{-66636.019, -37586.362, 35.39865486, 136.75287666, 0.23969564, 0.5e-8},
        ReferencePoint{-66645.173, -37534.481, 35.39857430, 136.75344823, 0.23936407, 0.5e-8},
        ReferencePoint{100000, 50000, 36.89993121, 137.72771003, -0.33686822, 0.5e-8}));

TEST(PlaneToGeographicTest, PassCountOfReferencePoints) {
  EXPECT_EQ(survey::PlaneToGeographic(0, 0, kZone7).passes, 1);
  EXPECT_EQ(survey::PlaneToGeographic(-66636.019, -37586.362, kZone7).passes, 3);
}

TEST(PlaneToGeographicTest, OnCentralMeridianLongitudeIsDecodedMeridianAndNoConvergence) {
  const double central_meridian_deg = 137.16666666666697 * 0.0174532925199433 * 57.2957795130823;
  for (double x : {-150000.0, -1.0, 0.0, 42.5, 150000.0}) {
    const survey::GeographicPoint p = survey::PlaneToGeographic(x, 0.0, kZone7);
    EXPECT_EQ(p.Lon, central_meridian_deg) << x;
    EXPECT_EQ(p.Conv, 0.0) << x;
  }
}

TEST(PlaneToGeographicTest, ConvergenceSignFollowsSideOfMeridian) {
  EXPECT_GT(survey::PlaneToGeographic(1000, -20000, kZone7).Conv, 0.0);
  EXPECT_LT(survey::PlaneToGeographic(1000, 20000, kZone7).Conv, 0.0);
}

TEST(PlaneToGeographicTest, ZoneOutsideTableConvertsFromZeroOrigin) {
  for (std::int32_t zone : {0, 20, -3}) {
    const survey::GeographicPoint p = survey::PlaneToGeographic(0, 0, zone);
    EXPECT_EQ(p.Lat, 0.0) << zone;
    EXPECT_EQ(p.Lon, 0.0) << zone;
  }
  // Other zones have their own origins.
  const survey::GeographicPoint zone1 = survey::PlaneToGeographic(0, 0, 1);
  EXPECT_NEAR(zone1.Lat, 33.0, 1e-9);
  EXPECT_NEAR(zone1.Lon, 129.5, 1e-9);
}

struct FailureCase {
  double x_north_m;
  double y_east_m;
  std::string expected_message;
};

class PlaneToGeographicFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(PlaneToGeographicFailureTest, ShowsMessageAndLeavesOutputsUntouched) {
  const FailureCase& c = GetParam();
  test::support::MessageLog log;
  double lat = 11.0;
  double lon = 22.0;
  double conv = 33.0;
  EXPECT_FALSE(survey::SD0_TKXY2BL(c.x_north_m, c.y_east_m, lat, lon, conv, kZone7));
  EXPECT_EQ(lat, 11.0);
  EXPECT_EQ(lon, 22.0);
  EXPECT_EQ(conv, 33.0);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, c.expected_message);
  EXPECT_EQ(log.messages[0].title, platform::ExecutableName());
  EXPECT_EQ(log.messages[0].icon, platform::MessageIcon::kNone);
}

const std::string kOverflowText = "入力されたX,Yの値に問題があります。計算は行いません。 in SD0_TKXY2BL";
const std::string kOtherText = "入力されたX,Yの値に問題があると思われます。計算は行いません。 in SD0_TKXY2BL";

INSTANTIATE_TEST_SUITE_P(Inputs, PlaneToGeographicFailureTest,
                         testing::Values(
                             // The doubled arc difference overflows on the first pass.
                             FailureCase{1e308, 0, kOverflowText}, FailureCase{-1e308, 0, kOverflowText},
                             FailureCase{std::numeric_limits<double>::infinity(), 0, kOverflowText},
                             // y'^8 overflows in the latitude series, after the iteration converged.
                             FailureCase{0, 1e300, kOverflowText},
                             // A NaN is an undefined value, not one beyond the range: the other failure, with
                             // its description in front.
                             FailureCase{std::nan(""), 0, "Invalid procedure call" + kOtherText},
                             FailureCase{0, std::nan(""), "Invalid procedure call" + kOtherText}));

TEST(PlaneToGeographicTest, NonConvergenceShowsMessageOnceAndStillWritesResults) {
  // 1e9 m north puts the footpoint far beyond the pole, where the iteration wanders.
  test::support::MessageLog log;
  double lat = 11.0;
  double lon = 22.0;
  double conv = 33.0;
  EXPECT_TRUE(survey::SD0_TKXY2BL(1e9, 0, lat, lon, conv, kZone7));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "異性緯度を求めるのに収束しません。");
  EXPECT_EQ(log.messages[0].title, platform::ExecutableName());
  EXPECT_EQ(log.messages[0].icon, platform::MessageIcon::kNone);
  EXPECT_NE(lat, 11.0);
  EXPECT_NE(lon, 22.0);
  EXPECT_NE(conv, 33.0);
  EXPECT_EQ(survey::PlaneToGeographic(1e9, 0, kZone7).passes, survey::kMaxFootpointPasses);
}

struct PlanePoint {
  double x_north_m;
  double y_east_m;
};

// Seeded points over zone 7's working extent: X within +-150 km, Y within +-100 km.
std::vector<PlanePoint> SeededPoints(std::size_t count) {
  std::mt19937_64 random(20261213);
  std::uniform_real_distribution<double> north(-150000.0, 150000.0);
  std::uniform_real_distribution<double> east(-100000.0, 100000.0);
  std::vector<PlanePoint> points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) points.push_back({north(random), east(random)});
  return points;
}

TEST(PlaneToGeographicTest, AgreesWithPlainEvaluation) {
  // The production code derives the multiple-angle sines and powers faster than the
  // formulas are written; the difference must stay far below the results' precision.
  constexpr double kToleranceDeg = 1e-12;
  for (const PlanePoint& p : SeededPoints(4000)) {
    const survey::GeographicPoint fast = survey::PlaneToGeographic(p.x_north_m, p.y_east_m, kZone7);
    const test::survey::PlainResult plain =
        test::survey::PlainPlaneToGeographic(p.x_north_m, p.y_east_m, kZone7);
    ASSERT_NEAR(fast.Lat, plain.lat_deg, kToleranceDeg) << p.x_north_m << " " << p.y_east_m;
    ASSERT_NEAR(fast.Lon, plain.lon_deg, kToleranceDeg) << p.x_north_m << " " << p.y_east_m;
    ASSERT_NEAR(fast.Conv, plain.conv_deg, kToleranceDeg) << p.x_north_m << " " << p.y_east_m;
    ASSERT_EQ(fast.passes, plain.passes) << p.x_north_m << " " << p.y_east_m;
  }
  // The plain evaluation itself reproduces the reference point.
  const test::survey::PlainResult plain =
      test::survey::PlainPlaneToGeographic(-66636.019, -37586.362, kZone7);
  EXPECT_NEAR(plain.lat_deg, 35.39865486, 0.5e-8);
  EXPECT_EQ(plain.passes, 3);
}

TEST(PlaneToGeographicTest, UncheckedPathGivesTheCheckedBits) {
  // Inside the bounds the result tests are skipped; the results must be identical.
  std::vector<PlanePoint> points = SeededPoints(2000);
  points.push_back({9.9e6, 9.9e6});  // near the bounds: footpoint far north, large series
  points.push_back({-9.9e6, -9.9e6});
  points.push_back({0.0, 0.0});
  for (const PlanePoint& p : points) {
    for (std::int32_t zone : {1, 7, 19, 0}) {
      const survey::GeographicPoint fast = survey::PlaneToGeographic(p.x_north_m, p.y_east_m, zone);
      const survey::GeographicPoint checked = survey::PlaneToGeographicChecked(p.x_north_m, p.y_east_m, zone);
      ASSERT_EQ(fast.Lat, checked.Lat) << p.x_north_m << " " << p.y_east_m << " zone " << zone;
      ASSERT_EQ(fast.Lon, checked.Lon) << p.x_north_m << " " << p.y_east_m << " zone " << zone;
      ASSERT_EQ(fast.Conv, checked.Conv) << p.x_north_m << " " << p.y_east_m << " zone " << zone;
      ASSERT_EQ(fast.passes, checked.passes);
    }
  }
}

TEST(PlaneToGeographicTest, AgreesWithProjCs2cs) {
  if (!test::support::HaveTool("cs2cs"))
    GTEST_SKIP() << "cs2cs (PROJ) is not installed; outside oracle skipped";
  const std::vector<PlanePoint> points = SeededPoints(1000);
  test::support::ScratchDir scratch;
  const std::string input_path = scratch / "points.txt";
  {
    std::string text;
    char line[96];
    for (const PlanePoint& p : points) {
      std::snprintf(line, sizeof line, "%.6f %.6f\n", p.x_north_m, p.y_east_m);
      text += line;
    }
    test::support::WriteBytes(input_path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // EPSG:6675 takes northing, easting; EPSG:6668 answers latitude, longitude.
  std::string output;
  ASSERT_EQ(test::support::RunCommand("cs2cs EPSG:6675 EPSG:6668 -f \"%.12f\" < " + input_path, &output), 0);
  std::istringstream lines(output);
  constexpr double kToleranceDeg = 1e-11;
  double max_deviation_deg = 0.0;
  for (const PlanePoint& p : points) {
    // The points were written with six decimals; convert exactly what cs2cs read.
    char text[96];
    std::snprintf(text, sizeof text, "%.6f %.6f", p.x_north_m, p.y_east_m);
    double x = 0.0;
    double y = 0.0;
    std::sscanf(text, "%lf %lf", &x, &y);
    double proj_lat = 0.0;
    double proj_lon = 0.0;
    double proj_h = 0.0;
    ASSERT_TRUE(lines >> proj_lat >> proj_lon >> proj_h) << "cs2cs gave fewer lines than points";
    const survey::GeographicPoint ours = survey::PlaneToGeographic(x, y, kZone7);
    EXPECT_NEAR(ours.Lat, proj_lat, kToleranceDeg) << x << " " << y;
    EXPECT_NEAR(ours.Lon, proj_lon, kToleranceDeg) << x << " " << y;
    max_deviation_deg = std::fmax(max_deviation_deg, std::fabs(ours.Lat - proj_lat));
    max_deviation_deg = std::fmax(max_deviation_deg, std::fabs(ours.Lon - proj_lon));
  }
  char deviation_text[32];
  std::snprintf(deviation_text, sizeof deviation_text, "%.3e", max_deviation_deg);
  RecordProperty("max_deviation_deg", deviation_text);
}

}  // namespace
