// Plane rectangular to geographic conversion: the iteration's pass count, the fault and the
// non-convergence it reports without showing anything, the plain evaluation and PROJ as
// outside oracle.  Reference points and the messages shown: tests/driver/ConversionMessagesTest.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PlainConversion.h"
#include "support/Files.h"
#include "support/MessageLog.h"
#include "support/ScratchDir.h"
#include "survey/PlaneToGeographic.h"

namespace {

constexpr std::int32_t kZone7 = 7;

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

struct ReportedCase {
  const char* what;
  double x_north_m;
  double y_east_m;
  std::optional<survey::ArithmeticFault> fault;
  int passes;  // completed before the fault, if any
};

TEST(PlaneToGeographicTest, ReportsFaultAndPassesAndShowsNothing) {
  using survey::ArithmeticFault;
  constexpr int kLast = survey::kMaxFootpointPasses;
  const ReportedCase cases[] = {
      {"converges", -66636.019, -37586.362, std::nullopt, 3},
      {"overflow on the first pass", 1e308, 0, ArithmeticFault::kOverflow, 0},
      {"NaN", std::nan(""), 0, ArithmeticFault::kInvalidCall, 0},
      {"overflow in the series after converging", 0, 1e300, ArithmeticFault::kOverflow, 1},
      {"no convergence, then a result", 1e9, 0, std::nullopt, kLast},
      {"no convergence, then overflow in the series", 1e9, 1e300, ArithmeticFault::kOverflow, kLast},
  };
  test::support::MessageLog log;
  for (const ReportedCase& c : cases) {
    const survey::PointConversion conversion =
        survey::ConvertPlaneToGeographic(c.x_north_m, c.y_east_m, kZone7);
    EXPECT_EQ(conversion.fault, c.fault) << c.what;
    EXPECT_EQ(conversion.point.passes, c.passes) << c.what;
    EXPECT_EQ(survey::ReachedLastPass(conversion.point.passes), c.passes == kLast) << c.what;
    if (c.fault) {
      EXPECT_THROW(survey::PlaneToGeographic(c.x_north_m, c.y_east_m, kZone7), survey::SurveyError) << c.what;
    } else {
      const survey::GeographicPoint thrown_api = survey::PlaneToGeographic(c.x_north_m, c.y_east_m, kZone7);
      EXPECT_EQ(conversion.point.Lat, thrown_api.Lat) << c.what;
      EXPECT_EQ(conversion.point.Lon, thrown_api.Lon) << c.what;
    }
  }
  EXPECT_TRUE(log.messages.empty());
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
