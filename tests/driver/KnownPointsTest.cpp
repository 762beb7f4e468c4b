/*
 * Tests the register of known points and the reader of point lists. Each test calls AddFile, then
 * adds points one at a time with Add or all at once with AddAll, and resolves tokens with Find.
 * Point builds a KnownPoint from literal texts. Found turns each look-up into a single string,
 * "NAME@FILE:LINE" or "error: reason", so a whole case is checked with one comparison. The place
 * in a message names the file that was current when the point was added.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/KnownPoints.h"
#include "driver/PointList.h"
#include "platform/Status.h"

namespace {

using basMain::KnownPoint;
using basMain::KnownPoints;

// The texts are literals, which outlive the points.
KnownPoint Point(std::string_view number, std::string_view name, double x, double y, std::uint32_t line) {
  KnownPoint point;
  point.number = number;
  point.name = name;
  // The first coordinate is stored as northing and the second as easting, which is why the
  // messages show the first one as X.
  point.northing_m = x;
  point.easting_m = y;
  point.line = line;
  return point;
}

// "NAME@FILE:LINE" of the point token finds, or "error: reason".
std::string Found(const KnownPoints& points, std::string_view token) {
  std::string problem;
  // On a miss, Find leaves the reason in problem. On a hit it returns an index that operator[] and
  // Place accept.
  const auto found = points.Find(token, problem);
  if (!found) return "error: " + problem;
  // Shown gives the name, or the number when the name is empty, as the case for point "3" checks.
  return std::string(points[*found].Shown()) + "@" + points.Place(*found);
}

TEST(KnownPoints, FindsByNumberFirstThenByName) {
  KnownPoints points;
  points.AddFile("job.sim");
  ASSERT_TRUE(points.Add(Point("1", "T2", 10, 20, 3)).ok());
  ASSERT_TRUE(points.Add(Point("2", "T1", 30, 40, 4)).ok());
  ASSERT_TRUE(points.Add(Point("3", "", 50, 60, 5)).ok());
  ASSERT_TRUE(points.Add(Point("2", "T1", 30, 40, 9)).ok());  // the same point again is no conflict
  const struct {
    const char* token;
    const char* found;
  } cases[] = {
      {"1", "T2@job.sim:3"},  // number before name
      {"T1", "T1@job.sim:4"},
      {"T2", "T2@job.sim:3"},
      {"3", "3@job.sim:5"},  // no name: the number is shown
      {"T9", "error: no point \"T9\" in job.sim"},
      {"", "error: no point \"\" in job.sim"},
  };
  // The token is streamed with a failure so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(Found(points, c.token), c.found) << c.token;
}

TEST(KnownPoints, OneKeyTwiceInAFileWithOtherCoordinatesIsRefusedAtOnce) {
  KnownPoints points;
  points.AddFile("job.sim");
  ASSERT_TRUE(points.Add(Point("1", "A", 10, 20, 3)).ok());
  EXPECT_EQ(
      points.Add(Point("1", "B", 10, 21, 7)).Message(),
      "point number \"1\" is also given at job.sim:3 with other coordinates (X 10, Y 20); this line has "
      "(X 10, Y 21)");
  // A second file starts here. Points with an empty number are keyed by name, and a clash is
  // refused just as a clash of numbers is.
  points.AddFile("list.csv");
  ASSERT_TRUE(points.Add(Point("", "A", 1, 2, 1)).ok());
  EXPECT_EQ(
      points.Add(Point("", "A", 1, 3, 2)).Message(),
      "point \"A\" is also given at list.csv:1 with other coordinates (X 1, Y 2); this line has (X 1, Y 3)");
}

TEST(KnownPoints, AddAllAddsAsAddDoesOneByOne) {
  // More points than one look-up together holds and than the tables' first room, with the
  // same point again (kept once) and a number again elsewhere (refused) past the first few.
  std::vector<std::string> texts;
  // All 300 texts exist before any point is made from them. Because k%250 is used, the numbers 0
  // to 49 come round a second time for k from 250 to 299.
  for (int k = 0; k < 300; ++k) texts.push_back(std::to_string(k % 250));
  std::vector<KnownPoint> all;
  for (int k = 0; k < 300; ++k) {
    // Take k = 251: its number is "1" with Y 1, but k = 1 gave "1" with Y 0, so Add refuses it. An
    // even k such as 250 repeats 0,0 exactly and is kept. Odd k from 251 to 299 gives the 25
    // refusals.
    const double y = k >= 250 && k % 2 == 1 ? 1.0 : 0.0;  // the odd ones again elsewhere
    all.push_back(
        Point(texts[static_cast<std::size_t>(k)], "", k % 250, y, static_cast<std::uint32_t>(k + 1)));
  }
  KnownPoints one_by_one, together;
  one_by_one.AddFile("job.sim");
  together.AddFile("job.sim");
  std::vector<std::string> refused_one, refused_together;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (const platform::Status problem = one_by_one.Add(all[k]); !problem.ok())
      refused_one.push_back(std::to_string(k) + " " + problem.Message());
  }
  // The callback receives the index into all and the status, so the refusals can be compared entry
  // by entry with the loop's.
  together.AddAll(all, [&](std::size_t k, const platform::Status& problem) {
    refused_together.push_back(std::to_string(k) + " " + problem.Message());
  });
  EXPECT_EQ(refused_together, refused_one);
  EXPECT_EQ(refused_one.size(), 25u);
  // No number is "250" (texts stop at 249) and no point is named "T", so both registers must fail
  // these look-ups in the same words.
  for (const char* token : {"0", "1", "249", "250", "T"})
    EXPECT_EQ(Found(together, token), Found(one_by_one, token)) << token;
}

TEST(KnownPoints, ANameOfTwoPlacesAcrossFilesIsRefusedOnlyWhenUsed) {
  KnownPoints points;
  points.AddFile("a.sim");
  ASSERT_TRUE(points.Add(Point("1", "T1", 10, 20, 3)).ok());
  ASSERT_TRUE(points.Add(Point("2", "T2", 30, 40, 4)).ok());
  points.AddFile("b.sim");
  ASSERT_TRUE(points.Add(Point("1", "T1", 10, 20, 5)).ok());  // the same point: no conflict
  // In a different file the same number with other coordinates passes Add. The clash shows up only
  // when Find is asked for "2".
  ASSERT_TRUE(points.Add(Point("2", "T3", 70, 80, 6)).ok());  // number 2 means two points
  ASSERT_TRUE(points.Add(Point("5", "T2", 30, 40, 7)).ok());
  EXPECT_EQ(Found(points, "1"), "T1@a.sim:3");
  EXPECT_EQ(Found(points, "T2"), "T2@a.sim:4");
  EXPECT_EQ(Found(points, "2"),
            "error: \"2\" means two points: a.sim:4 (X 30, Y 40) and b.sim:6 (X 70, Y 80)");
  EXPECT_EQ(Found(points, "T9"), "error: no point \"T9\" in a.sim or b.sim");
  // File 1 is b.sim. Index 3 is the fourth point added, because the repeated point 1 still took
  // index 2. value_or(99) turns a miss into a mismatch.
  EXPECT_EQ(points.FindNumberInFile("2", 1).value_or(99), 3u);
  // Number "5" was given only in b.sim, so a search of file 0 (a.sim) finds nothing.
  EXPECT_FALSE(points.FindNumberInFile("5", 0));
}

// Points come first and errors after, one per line. std::to_string writes six decimals, hence
// "1.500000".
std::string ListPoints(const basMain::PointListRecords& records) {
  std::string all;
  for (const auto& p : records.points) {
    all += std::string(p.name) + "|" + std::to_string(p.northing_m) + "|" + std::to_string(p.easting_m) +
           "@" + std::to_string(p.line) + "\n";
  }
  for (const auto& e : records.errors) all += e + "\n";
  return all;
}

// The line numbers count header, comment and blank lines, as "T2...@4" shows. H is accepted but
// not listed. Errors read "FILE:LINE: FIELD: reason".
TEST(ReadPointList, ReadsTheInputsLayouts) {
  const struct {
    const char* what;
    std::string text;
    std::string read;
  } cases[] = {
      {"CSV with a header, a comment, CR LF and H", "NAME,X,Y,H\r\n# c\r\nT1,1.5,2,3\r\n\"T 2\",3,4,\r\n",
       "T1|1.500000|2.000000@3\nT 2|3.000000|4.000000@4\n"},
      {"blank-separated with a byte-order mark", "\xEF\xBB\xBFname x y\n  T1  1\t2\n\nT2 3 4 5\n",
       "T1|1.000000|2.000000@2\nT2|3.000000|4.000000@4\n"},
      {"a first line of names and numbers is data", "T1,1,2\n", "T1|1.000000|2.000000@1\n"},
      {"errors name their line and field", "T1,1\nT2,1,y\n,1,2\nT3,1,2,3,4\n\"T4,1,2\nT5,1,2,h\n",
       "pts.csv:1: Y: the line holds 2 fields; a point is NAME,X,Y or NAME,X,Y,H\n"
       "pts.csv:2: Y: \"y\" is not a number\n"
       "pts.csv:3: NAME: empty\n"
       "pts.csv:4: H: the line holds 5 fields; a point is NAME,X,Y or NAME,X,Y,H\n"
       "pts.csv:5: NAME: a quoted field is not closed on its line\n"
       "pts.csv:6: H: \"h\" is not a number\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ListPoints(basMain::ReadPointList(c.text, "pts.csv")), c.read) << c.what;
}

}  // namespace
