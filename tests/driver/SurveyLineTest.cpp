/*
 * Tests ComputeSurveyLine, which takes one LineInput of plane coordinates in a zone and yields the
 * directions at both ends, the geographic points, the scale, and lists of failures and warnings,
 * and AttributeString, which renders a computed line as the tab-separated key=value text stored
 * with it. The cases check a known example byte for byte, zero-length and axis-parallel lines,
 * conversions that overflow or land too far away, and names and values too long for their fields.
 * Each computation is expected to log nothing, leaving messages to the caller.
 */
#include <gtest/gtest.h>

#include "common/NumberText.h"
#include "driver/LineRows.h"
#include "driver/SurveyLine.h"
#include "support/MessageLog.h"

namespace {

// A line of user "a" from 4B241 to 4B242 in the default zone, as a plain run computes it.
basMain::SurveyLine ComputeDefault(double x1, double y1, double x2, double y2) {
  // LineInput takes, in order, user, start name, start X and Y, end name, end X and Y.
  return basMain::ComputeSurveyLine(basMain::LineInput{"a", "4B241", x1, y1, "4B242", x2, y2},
                                    basMain::kDefaultZone);
}

TEST(SurveyLine, ExampleAttributeString) {
  const basMain::SurveyLine line = ComputeDefault(-66636.019, -37586.362, -66645.173, -37534.481);
  EXPECT_EQ(line.failed, "");
  // Only a prefix and parts of the text are checked here; the zone 7 test below checks a whole
  // text.
  const std::string text = basMain::AttributeString(line, "a");
  EXPECT_EQ(text.rfind("MOUZU=ID=4B241_4B242\tS_KIJYUN=4B241\tS_HEIKIN=100.00640501", 0), 0u) << text;
  EXPECT_NE(text.find("\tE_KIJYUN=4B242\tE_HEIKIN=280.0064045"), std::string::npos) << text;
  EXPECT_NE(text.find("\tHENCYO=52.682\tKYUMEN=52.687\tUSER=a"), std::string::npos) << text;
  // USER comes last, and its value is the second argument of AttributeString.
  EXPECT_EQ(text.substr(text.size() - 7), "\tUSER=a");
  EXPECT_NEAR(line.start_angle_deg, 100.006405013, 1e-9);
  EXPECT_NEAR(line.end_angle_deg, 280.006404528, 1e-9);
  // geographic is indexed from 1, with Y the latitude and X the longitude, as the zone 7 test ties
  // start.latitude_deg to Item(1).Y.
  ASSERT_EQ(line.geographic.Count(), 2);
  EXPECT_NEAR(line.geographic.Item(1).Y, 35.39865486, 5e-9);
  EXPECT_NEAR(line.geographic.Item(1).X, 136.75287666, 5e-9);
}

TEST(SurveyLine, EqualPointsGiveZeroTexts) {
  // A line of zero length: its angle and both lengths must print as a bare 0.
  const basMain::SurveyLine line = ComputeDefault(10, 20, 10, 20);
  const std::string text = basMain::AttributeString(line, "a");
  EXPECT_NE(text.find("\tHENCYO=0\tKYUMEN=0\t"), std::string::npos) << text;
  EXPECT_NE(text.find("S_HEIKIN=0\t"), std::string::npos) << text;
}

TEST(SurveyLine, FailedConversionIsNamedAndBothConversionsRun) {
  test::support::MessageLog log;
  // Both ends overflow, so both failures must be named: a failed start conversion does not stop
  // the end's.
  const basMain::SurveyLine line = ComputeDefault(1e308, 0, -1e308, 0);
  EXPECT_NE(line.failed.find("conversion of the start point"), std::string::npos) << line.failed;
  EXPECT_NE(line.failed.find("conversion of the end point"), std::string::npos) << line.failed;
  // log collects what is shown while it lives; the computation must add nothing to it.
  EXPECT_TRUE(log.messages.empty()) << "the run shows them, not the computation";
}

}  // namespace

namespace {

basMain::SurveyLine Compute(std::int32_t zone, double x1, double y1, double x2, double y2,
                            std::string_view start_name = "S", std::string_view end_name = "E",
                            std::string_view user = "a") {
  return basMain::ComputeSurveyLine(basMain::LineInput{user, start_name, x1, y1, end_name, x2, y2}, zone);
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  return all;
}

TEST(SurveyLineInZone, Zone7ExampleKeepsItsExactBytesAndShowsNothing) {
  test::support::MessageLog log;
  // The result must be storable and free of warnings.
  const basMain::SurveyLine line =
      Compute(7, -66636.019, -37586.362, -66645.173, -37534.481, "4B241", "4B242");
  EXPECT_EQ(basMain::AttributeString(line, "a"),
            "MOUZU=ID=4B241_4B242\tS_KIJYUN=4B241\tS_HEIKIN=100.006405013431\tE_KIJYUN=4B242\t"
            "E_HEIKIN=280.006404527838\tHENCYO=52.682\tKYUMEN=52.687\tUSER=a");
  EXPECT_TRUE(line.storable());
  EXPECT_TRUE(line.warnings.empty()) << Joined(line.warnings);
  EXPECT_EQ(line.start.latitude_deg, line.geographic.Item(1).Y);
  EXPECT_EQ(line.end.longitude_deg, line.geographic.Item(2).X);
  // The scale at the start point is compared exactly.
  EXPECT_EQ(line.start_scale, 0.999917);
  EXPECT_TRUE(log.messages.empty());
}

TEST(SurveyLineInZone, ProblemsAreReasonsThatNameThePointOrField) {
  test::support::MessageLog log;
  const struct {
    const char* what;
    std::int32_t zone;
    double x1, y1, x2, y2;
    std::string start_name, user;
    bool storable;
    std::string expected;  // a part of the failure (not storable) or of a warning
  } cases[] = {
      {"Tokyo in zone IX", 9, -35925.123, -6245.456, -36016.981, -5871.355, "S", "a", true, ""},
      {"5,000 km north", 7, 5e6, 0, 0, 0, "P1", "a", false,
       "the start point \"P1\" (X 5000000, Y 0) converts to latitude"},
      {"5,000 km east", 7, 0, 0, 0, 5e6, "S", "a", false, "the end point \"E\" (X 0, Y 5000000) converts to"},
      {"overflow", 7, 1e308, 0, 0, 0, "S", "a", false,
       "the start point \"S\" (X 1E+308, Y 0) cannot be converted to latitude and longitude"},
      {"east of zone I", 1, 0, 300000, 0, 300100, "S", "a", true,
       "outside the area of zone 1 (I, EPSG:6669)"},
      {"coincident", 7, 10, 20, 10, 20, "S", "a", true,
       "the start point \"S\" and the end point \"E\" coincide"},
      {"long name", 7, 0, 0, 10, 10, "ABCDEFGHIJKLMNOPQRSTUVWXY", "a", true,
       "start point name \"ABCDEFGHIJKLMNOPQRSTUVWXY\" is longer than the S_KIJYUN field (20 bytes): stored "
       "as "
       "\"ABCDEFGHIJKLMNOPQRST\""},
      {"double-byte name", 7, 0, 0, 10, 10, "髙﨑髙﨑髙﨑髙﨑髙﨑X髙", "a", true,
       "stored as \"髙﨑髙﨑髙﨑髙﨑髙﨑\""},  // the 21st byte would split a character
      {"long user", 7, 0, 0, 10, 10, "S", "user_name_of_21_bytes", true, "than the USER field (20 bytes)"},
      {"side too long", 7, 0, -60000, 1e8, 60000, "S", "a", false,
       "does not fit the HENCYO field (12 characters)"},
  };
  for (const auto& c : cases) {
    // Only the start name, the user and the coordinates vary; the end is always named E.
    const basMain::SurveyLine line = Compute(c.zone, c.x1, c.y1, c.x2, c.y2, c.start_name, "E", c.user);
    EXPECT_EQ(line.storable(), c.storable) << c.what << "\n" << Joined(line.failures);
    // expected is sought among the warnings of a storable line and among the failures of one that
    // is not; an empty expected means no warning at all.
    const std::string texts = Joined(c.storable ? line.warnings : line.failures);
    if (c.expected.empty()) {
      EXPECT_EQ(texts, "") << c.what;
    } else {
      EXPECT_NE(texts.find(c.expected), std::string::npos) << c.what << "\n" << texts;
    }
  }
  EXPECT_TRUE(log.messages.empty()) << "the computation itself shows nothing";
}

TEST(SurveyLineInZone, AxisParallelLinesStoreTheirTrueDirection) {
  const struct {
    double x2, y2, start_deg, end_deg;
  } cases[] = {{0, 100, 90, 270}, {0, -100, 270, 90}, {100, 0, 0, 180}, {-100, 0, 180, 0}};
  for (const auto& c : cases) {
    const basMain::SurveyLine line = Compute(7, 0, 0, c.x2, c.y2);
    // Exact equality: an axis-parallel line must give the whole degrees, with no rounding left
    // over.
    EXPECT_EQ(line.start_angle_deg, c.start_deg);
    EXPECT_EQ(line.end_angle_deg, c.end_deg);
    // S_HEIKIN must hold the angle as FormatGeneral prints it, followed by a tab.
    EXPECT_NE(
        basMain::AttributeString(line, "a").find("S_HEIKIN=" + numtext::FormatGeneral(c.start_deg) + "\t"),
        std::string::npos);
  }
}

}  // namespace
