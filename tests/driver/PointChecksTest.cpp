// The checks that warn about points given by mistake: one name given apart, and lines far
// outside the layer they join.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/DistantLines.h"
#include "driver/PointNameClash.h"

namespace {

using basMain::DistanceOutsideM;
using basMain::FindPointClashes;
using basMain::GeographicBox;
using basMain::LineInput;
using basMain::PointClash;

std::vector<PointClash> Clashes(const std::vector<LineInput>& lines, std::size_t keep = 100) {
  return FindPointClashes(
             lines.size(), [&](std::size_t k) { return lines[k]; }, keep)
      .first;
}

TEST(PointNameClash, NamesGivenApartAreFoundAgainstTheirFirstPoint) {
  const std::vector<LineInput> lines = {
      {"a", "T1", 100.0, 200.0, "T2", 110.0, 200.0},
      {"a", "T2", 110.0005, 200.0, "T3", 120.0, 200.0},  // within a millimetre: the same point
      {"a", "T3", 120.0, 200.25, "T1", 100.0, 200.0},    // T3 0.25 m east of its first
      {"a", "T4", 0.0, 0.0, "T4", 3.0, 4.0},             // both ends one name, 5 m apart
      {"a", "", 0.0, 0.0, "", 9.0, 9.0},                 // nameless points are no name
      {"a", "T2", 110.0, 199.0, "T3", 120.0, 201.0},     // both ends apart from their first
  };
  const std::vector<PointClash> clashes = Clashes(lines);
  struct Expected {
    std::string name;
    std::size_t first_line;
    std::size_t line;
    bool at_end;
    double distance_m;
  };
  const std::vector<Expected> expected = {
      {"T3", 1, 2, false, 0.25}, {"T4", 3, 3, true, 5.0}, {"T2", 0, 5, false, 1.0}, {"T3", 1, 5, true, 1.0}};
  ASSERT_EQ(clashes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(clashes[i].name, expected[i].name) << i;
    EXPECT_EQ(clashes[i].first_line, expected[i].first_line) << i;
    EXPECT_EQ(clashes[i].line, expected[i].line) << i;
    EXPECT_EQ(clashes[i].at_end, expected[i].at_end) << i;
    EXPECT_NEAR(clashes[i].distance_m, expected[i].distance_m, 1e-9) << i;
  }
  EXPECT_TRUE(Clashes({}).empty());
  // Only the first are kept, whatever order the names sort in; all are counted.
  const std::vector<PointClash> first_two = Clashes(lines, 2);
  ASSERT_EQ(first_two.size(), 2u);
  EXPECT_EQ(first_two[0].line, 2u);
  EXPECT_EQ(first_two[1].line, 3u);
  EXPECT_EQ(FindPointClashes(
                lines.size(), [&](std::size_t k) { return lines[k]; }, 2)
                .count,
            4u);
}

// Many names, some given apart, in an order their hashes scatter: the same count as a plain
// look at every earlier point finds.  Point p is named by p * 7919 mod 1013 and lies at that
// northing; the starts of every fifth line lie 1 cm east.
TEST(PointNameClash, ManyNamesAgreeWithAPlainLook) {
  constexpr std::size_t kLines = 3000;
  const auto number = [](std::size_t p) { return (p * 7919) % 1013; };
  const auto easting = [](std::size_t p) { return p % 2 == 0 && (p / 2) % 5 == 0 ? 0.01 : 0.0; };
  std::vector<std::string> names;
  // Appended, not added: GCC 12 at -O3 warns (-Wrestrict) on "P" + text.
  for (std::size_t p = 0; p < 2 * kLines; ++p)
    names.push_back(std::string("P").append(std::to_string(number(p))));
  std::vector<LineInput> lines;
  for (std::size_t k = 0; k < kLines; ++k) {
    lines.push_back({"a", names[2 * k], static_cast<double>(number(2 * k)), easting(2 * k), names[2 * k + 1],
                     static_cast<double>(number(2 * k + 1)), easting(2 * k + 1)});
  }
  std::size_t expected = 0;
  for (std::size_t p = 0; p < 2 * kLines; ++p) {
    for (std::size_t q = 0; q < p; ++q) {
      if (number(q) != number(p)) continue;
      if (easting(q) != easting(p)) ++expected;
      break;  // measured from the first point of the name only
    }
  }
  EXPECT_GT(expected, 0u);
  EXPECT_EQ(FindPointClashes(
                lines.size(), [&](std::size_t k) { return lines[k]; }, 0)
                .count,
            expected);
}

TEST(DistantLines, DistanceOutsideTheBoxAlongTheEarth) {
  const GeographicBox box{139.0, 35.0, 140.0, 36.0};
  // One degree of latitude is 111.0 to 111.2 km; of longitude at 35.5 degrees, 90.7 km.
  const struct {
    MapPoint point;
    double distance_km;
    double tolerance_km;
  } cases[] = {
      {{139.5, 35.5}, 0.0, 0.0},    // inside
      {{140.0, 36.0}, 0.0, 0.0},    // on the corner
      {{139.5, 37.0}, 111.1, 0.2},  // north
      {{139.5, 34.0}, 111.0, 0.2},  // south
      {{141.0, 35.5}, 90.7, 0.3},   // east
      {{138.5, 35.5}, 45.3, 0.2},   // west, half a degree
      {{141.0, 37.0}, 142.5, 1.0},  // beyond a corner: both ways at once
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(DistanceOutsideM(c.point, box) / 1000.0, c.distance_km, c.tolerance_km)
        << c.point.X << " " << c.point.Y;
  }
}

}  // namespace
