// Every zone against PROJ, and the areas of use that decide whether a converted point is
// accepted.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>

#include "support/Files.h"
#include "support/ScratchDir.h"
#include "survey/AreaOfUse.h"
#include "survey/PlaneToGeographic.h"
#include "survey/ZoneOrigin.h"

namespace {

// PROJ's own transformation agrees with the series to far better than this within a zone.
constexpr double kProjToleranceDeg = 1e-9;

// Runs cs2cs from one EPSG system to another on "a b" lines; answers the first two numbers
// of each output line.
std::vector<std::pair<double, double>> Cs2cs(const std::string& from, const std::string& to,
                                             const std::vector<std::pair<double, double>>& points) {
  // The points go through a file in a scratch directory, which is removed with it, and cs2cs reads
  // that file from standard input.
  test::support::ScratchDir scratch;
  const std::string input_path = scratch / "points.txt";
  std::string text;
  char line[96];
  for (const auto& [a, b] : points) {
    // Twelve decimals keep the input far finer than the 1e-9 degree tolerance.
    std::snprintf(line, sizeof line, "%.12f %.12f\n", a, b);
    text += line;
  }
  test::support::WriteBytes(input_path, std::vector<std::uint8_t>(text.begin(), text.end()));
  std::string output;
  // The -f format gives the output the same twelve decimals.
  EXPECT_EQ(test::support::RunCommand("cs2cs " + from + " " + to + " -f \"%.12f\" < " + input_path, &output),
            0);
  std::istringstream lines(output);
  std::vector<std::pair<double, double>> result;
  // cs2cs writes a third number on each line, which is read into h and dropped; reading stops at
  // the first line without three numbers.
  double a = 0.0, b = 0.0, h = 0.0;
  while (lines >> a >> b >> h) result.emplace_back(a, b);
  // A short result means cs2cs failed on some input, and the output is shown to say why.
  EXPECT_EQ(result.size(), points.size()) << output;
  return result;
}

TEST(ZoneAreaTest, ZoneIXExampleAgreesWithProj) {
  if (!test::support::HaveTool("cs2cs"))
    GTEST_SKIP() << "cs2cs (PROJ) is not installed; outside oracle skipped";
  // Around Tokyo (northing, easting, metres), and towards the zone's edges.
  const std::vector<std::pair<double, double>> plane = {
      {-35925.123, -6245.456}, {-36016.981, -5871.355}, {150000, 80000}, {-400000, -60000}, {0, 0}};
  // The plane coordinates are converted by PROJ from zone IX's system to geographic, and below by
  // PlaneToGeographic with zone 9; the first output number is compared with latitude, the second
  // with longitude.
  const auto proj = Cs2cs("EPSG:6677", "EPSG:6668", plane);
  for (std::size_t i = 0; i < proj.size(); ++i) {
    const survey::GeographicPoint ours = survey::PlaneToGeographic(plane[i].first, plane[i].second, 9);
    EXPECT_NEAR(ours.Lat, proj[i].first, kProjToleranceDeg) << i;
    EXPECT_NEAR(ours.Lon, proj[i].second, kProjToleranceDeg) << i;
  }
}

// Round trip per zone: PROJ turns geographic points into the zone's plane coordinates, and
// PlaneToGeographic must bring them back within tolerance.
TEST(ZoneAreaTest, EveryZoneAgreesWithProjInsideItsArea) {
  if (!test::support::HaveTool("cs2cs"))
    GTEST_SKIP() << "cs2cs (PROJ) is not installed; outside oracle skipped";
  for (std::int32_t zone = survey::kFirstZone; zone <= survey::kLastZone; ++zone) {
    const survey::GeographicBox* area = survey::ZoneAreaOfUse(zone);
    ASSERT_NE(area, nullptr) << zone;
    // The middle of the zone's area and a point near its north-east corner.
    const std::vector<std::pair<double, double>> geographic = {
        {(area->south_deg + area->north_deg) / 2, (area->west_deg + area->east_deg) / 2},
        {area->north_deg - 0.01, area->east_deg - 0.01}};
    const std::string epsg = "EPSG:" + std::to_string(survey::ZoneEpsgCode(zone));
    const auto plane = Cs2cs("EPSG:6668", epsg, geographic);
    for (std::size_t i = 0; i < plane.size(); ++i) {
      const survey::GeographicPoint ours = survey::PlaneToGeographic(plane[i].first, plane[i].second, zone);
      EXPECT_NEAR(ours.Lat, geographic[i].first, kProjToleranceDeg) << "zone " << zone << " point " << i;
      EXPECT_NEAR(ours.Lon, geographic[i].second, kProjToleranceDeg) << "zone " << zone << " point " << i;
      // The converted point must also fall in the zone's own area and in the JGD2011 area, the
      // checks that decide whether a converted point is accepted.
      EXPECT_TRUE(area->Contains(ours.Lat, ours.Lon)) << zone;
      EXPECT_TRUE(survey::Jgd2011AreaOfUse().Contains(ours.Lat, ours.Lon)) << zone;
    }
  }
}

TEST(ZoneAreaTest, TableMatchesTheRegistryFile) {
  // The compiled table is the registry's, kept as data beside the code.
  const std::vector<std::uint8_t> bytes =
      test::support::ReadBytes(std::string(SL_SOURCE_DIR) + "/src/survey/zones-area-of-use.csv");
  ASSERT_FALSE(bytes.empty());
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    int zone = 0, epsg = 0;
    double west = 0, south = 0, east = 0, north = 0;
    // Lines that do not parse as six numbers, such as a heading, are skipped and not counted.
    if (std::sscanf(line.c_str(), "%d,%d,%lf,%lf,%lf,%lf", &zone, &epsg, &west, &south, &east, &north) != 6)
      continue;
    ++rows;
    // A row for zone 0 is the overall JGD2011 area, which has no zone EPSG code to check.
    const survey::GeographicBox& box = zone == 0 ? survey::Jgd2011AreaOfUse() : *survey::ZoneAreaOfUse(zone);
    if (zone != 0) {
      EXPECT_EQ(survey::ZoneEpsgCode(zone), epsg);
    }
    // Exact equality holds because the compiled table and this parse both come from the same
    // decimal text.
    EXPECT_EQ(box.west_deg, west) << zone;
    EXPECT_EQ(box.south_deg, south) << zone;
    EXPECT_EQ(box.east_deg, east) << zone;
    EXPECT_EQ(box.north_deg, north) << zone;
  }
  EXPECT_EQ(rows, 20);
}

TEST(ZoneAreaTest, ValidityAndZoneLookupAtTheEdges) {
  // The limits themselves are valid: latitude 90 and longitude -180 are accepted.
  EXPECT_TRUE(survey::IsValidLatLon(90, -180));
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> invalid[] = {
      {90.000001, 0}, {0, 180.000001}, {35, -541668}, {kNan, 0}, {0, kInf}};
  for (const auto& [lat, lon] : invalid) {
    EXPECT_FALSE(survey::IsValidLatLon(lat, lon)) << lat << " " << lon;
  }
  // Zones outside the table give no area and EPSG code 0 rather than failing.
  for (const std::int32_t zone : {0, 20, -1}) {
    EXPECT_EQ(survey::ZoneAreaOfUse(zone), nullptr);
    EXPECT_EQ(survey::ZoneEpsgCode(zone), 0);
  }
  EXPECT_STREQ(survey::ZoneNumeral(9), "IX");
  EXPECT_STREQ(survey::ZoneNumeral(19), "XIX");
  EXPECT_TRUE(survey::ZoneAreaOfUse(7)->Contains(34.51, 137.84)) << "edges belong to the area";
}

}  // namespace
