// Label boxes by the house rule, their overlap test, and a placer that leaves labels out
// rather than let two overlap.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "picture/LabelPlacer.h"

namespace {

using picture::BoxesOverlap;
using picture::LabelBox;
using picture::LabelPlacer;

TEST(LabelPlacerTest, TextWidthCountsFullAndHalfWidthCharacters) {
  const struct {
    const char* text;
    double em;
  } cases[] = {
      {"", 0.0},       {"4B241", 3.0},  // five half-width
      {"山田", 2.0},                    // two full-width
      {"T1-山", 2.8},                   // three half, one full
      {"ｱｲ", 1.2},                      // half-width katakana
      {"１２", 2.0},                    // full-width digits
      {"\xFF", 1.0},                    // a stray byte counts full
      {"52.683", 3.6},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(picture::TextWidthEm(c.text), c.em) << c.text;
}

TEST(LabelPlacerTest, BoxesOverlapOnlyWhenTheyShareArea) {
  const LabelBox unit{0, 0, 10, 5, 0};
  const struct {
    LabelBox other;
    bool overlap;
    const char* what;
  } cases[] = {
      {{15, 0, 10, 5, 0}, true, "side by side, sharing 5"},
      {{20, 0, 10, 5, 0}, false, "touching edges"},
      {{0, 10, 10, 5, 0}, false, "touching above"},
      {{0, 9, 10, 5, 0}, true, "one unit into it from above"},
      {{0, 0, 2, 1, 0}, true, "inside"},
      {{18, 8, 10, 5, 45}, true, "turned 45, corner into the first's"},
      {{24, 12, 10, 5, 45}, false, "turned 45, beyond the corner"},
      {{0, 7, 10, 1, 90}, true, "upright bar through the top edge"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BoxesOverlap(unit, c.other), c.overlap) << c.what;
    EXPECT_EQ(BoxesOverlap(c.other, unit), c.overlap) << c.what << " (reversed)";
  }
}

// Every pair of placed labels: none may overlap.
void ExpectNoOverlap(const LabelPlacer& placer) {
  const auto& placed = placer.Placed();
  for (std::size_t i = 0; i < placed.size(); ++i) {
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      EXPECT_FALSE(BoxesOverlap(placed[i].box, placed[j].box)) << placed[i].text << " / " << placed[j].text;
    }
  }
}

TEST(LabelPlacerTest, CrowdedPointsGetTheirRoomOrNoLabel) {
  LabelPlacer placer(12.0, 400.0, 400.0);
  // Thirty names on one spot: eight places around it, so most must be left out.
  for (int i = 0; i < 30; ++i) placer.PlaceAtPoint("P" + std::to_string(i), 200.0, 200.0);
  ExpectNoOverlap(placer);
  EXPECT_EQ(placer.Placed().size() + placer.LeftOut(), 30u);
  EXPECT_GE(placer.Placed().size(), 4u);
  EXPECT_LE(placer.Placed().size(), 8u);
}

TEST(LabelPlacerTest, ALabelAlongALineSitsBesideItUprightAndInThePicture) {
  LabelPlacer placer(12.0, 400.0, 400.0);
  placer.AddObstacle(300.0, 300.0, 100.0, 100.0);
  ASSERT_TRUE(placer.PlaceAlong("141.421", 300.0, 300.0, 100.0, 100.0));
  const LabelBox& box = placer.Placed().front().box;
  EXPECT_DOUBLE_EQ(box.angle_deg, 45.0);  // drawn right to left, read left to right
  // Off the line by half its height and the gap, not across it.
  const double off = std::fabs((box.cx - box.cy) / std::sqrt(2.0));
  EXPECT_NEAR(off, 6.0 + 0.3 * 12.0, 1e-9);
  // A label longer than its line is left out.
  EXPECT_FALSE(placer.PlaceAlong("a long label text", 10.0, 10.0, 20.0, 10.0));
  // One that would stick out of the picture is not placed there.
  LabelPlacer edge(12.0, 100.0, 100.0);
  ASSERT_TRUE(edge.PlaceAtPoint("EDGE", 99.0, 50.0));
  EXPECT_LT(edge.Placed().front().box.cx, 99.0);
}

TEST(LabelPlacerTest, PlacesClearOfLinesArePreferred) {
  LabelPlacer placer(12.0, 400.0, 400.0);
  // A line leaving the point to the right: the first choice (right) would lie on it.
  placer.AddObstacle(200.0, 200.0, 300.0, 200.0);
  ASSERT_TRUE(placer.PlaceAtPoint("T1", 200.0, 200.0));
  EXPECT_LT(placer.Placed().front().box.cx, 200.0);
}

TEST(LabelPlacerTest, LinesAcrossThePictureCannotGrowTheLookupWithoutBound) {
  LabelPlacer placer(12.0, 1000.0, 1000.0);
  // Each diagonal's box covers every one of the 21 x 21 cells: 44 million entries unbounded.
  for (int i = 0; i < 100'000; ++i) placer.AddObstacle(0.0, 0.0, 1000.0, 1000.0 - i * 1e-3);
  EXPECT_LE(placer.LineCellEntries(), 4'000'000u + 21u * 21u);
  EXPECT_GE(placer.LineCellEntries(), 4'000'000u);
  // Labels are placed all the same.
  EXPECT_TRUE(placer.PlaceAtPoint("P", 500.0, 100.0));
}

}  // namespace
