// The conversion as a run shows it: reference points, and the failure and non-convergence
// messages, shown where the conversion is run.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "driver/ConversionMessages.h"
#include "platform/Process.h"
#include "support/MessageLog.h"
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
  ASSERT_TRUE(basMain::SD0_TKXY2BL(c.x_north_m, c.y_east_m, lat, lon, conv, kZone7));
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
  EXPECT_FALSE(basMain::SD0_TKXY2BL(c.x_north_m, c.y_east_m, lat, lon, conv, kZone7));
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
  EXPECT_TRUE(basMain::SD0_TKXY2BL(1e9, 0, lat, lon, conv, kZone7));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "異性緯度を求めるのに収束しません。");
  EXPECT_EQ(log.messages[0].title, platform::ExecutableName());
  EXPECT_EQ(log.messages[0].icon, platform::MessageIcon::kNone);
  EXPECT_NE(lat, 11.0);
  EXPECT_NE(lon, 22.0);
  EXPECT_NE(conv, 33.0);
  EXPECT_EQ(survey::PlaneToGeographic(1e9, 0, kZone7).passes, survey::kMaxFootpointPasses);
}

TEST(PlaneToGeographicTest, NonConvergenceIsShownBeforeTheFailure) {
  test::support::MessageLog log;
  double lat = 11.0;
  double lon = 22.0;
  double conv = 33.0;
  EXPECT_FALSE(basMain::SD0_TKXY2BL(1e9, 1e300, lat, lon, conv, kZone7));
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0].text, "異性緯度を求めるのに収束しません。");
  EXPECT_EQ(log.messages[1].text, kOverflowText);
  EXPECT_EQ(lat, 11.0);
}

}  // namespace
