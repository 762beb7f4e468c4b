// Crafted and truncated files: they load (keeping what is present) or fail, never read out
// of bounds and never allocate more than the bytes present justify.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "shape/ShapeFixtures.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::shape::Bytes;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A polyline record header and fixed part announcing the given counts; the caller adds
// whatever part starts and points follow.
Bytes LineHead(std::int32_t parts, std::int32_t points) {
  Bytes b = test::shape::Header(3);
  test::shape::PutI32BE(b, 1);
  test::shape::PutI32BE(b, 22);
  test::shape::PutI32LE(b, 3);
  for (double v : {1.0, 2.0, 3.0, 4.0}) test::shape::PutF64LE(b, v);
  test::shape::PutI32LE(b, parts);
  test::shape::PutI32LE(b, points);
  return b;
}

class Robustness : public ::testing::Test {
 protected:
  bool Load(const Bytes& b) {
    test::support::WriteBytes(path_, b);
    return file_.Init(path_) && file_.FileRead();
  }
  test::support::ScratchDir dir_;
  std::string path_ = dir_ / "crafted.shp";
  clsMainFile file_;
};

TEST_F(Robustness, CountsTheBytesCannotHoldAreDamageNotAllocations) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  Bytes huge_parts = LineHead(kMax, kMax);
  test::shape::PutI32LE(huge_parts, 0);
  test::shape::PutI32LE(huge_parts, 0);
  Bytes huge_points = LineHead(0, kMax);
  for (int i = 0; i < 3; ++i) test::shape::PutF64LE(huge_points, 5.0);
  Bytes cut_in_fixed = LineHead(1, 2);
  cut_in_fixed.resize(cut_in_fixed.size() - 14);
  const Case cases[] = {
      {"parts and points 2^31-1", huge_parts,
       "record 1 at byte 100: content length 22 words cannot hold 2147483647 parts"},
      {"points 2^31-1", huge_points, "content length 22 words cannot hold 2147483647 points"},
      {"cut inside the fixed part", cut_in_fixed,
       "content length 22 words runs past the end of the file (30 bytes left)"},
      {"negative parts", LineHead(-1, 0), "negative number of parts (-1)"},
      {"negative points", LineHead(0, std::numeric_limits<std::int32_t>::min()), "negative number of points"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.bytes)) << c.name;
    EXPECT_NE(file_.LastError().Message().find(c.reason), std::string::npos)
        << c.name << ": " << file_.LastError().Message();
    EXPECT_EQ(file_.RecordCount(), 0) << c.name;
    // For looking only: read up to the damage (nothing before it here), with the warning.
    EXPECT_TRUE(file_.FileReadUpToDamage()) << c.name;
    EXPECT_EQ(file_.RecordCount(), 0) << c.name;
    EXPECT_NE(file_.Warning().find(c.reason), std::string::npos) << c.name << ": " << file_.Warning();
    EXPECT_TRUE(file_.LastError().ok()) << c.name << ": a warning is no failure";
  }
}

TEST_F(Robustness, RecordCutShortEndsALenientReadAfterTheRecordsBeforeIt) {
  Bytes b = test::shape::Header(1);
  test::shape::PointRecord(b, 1, 1.5, 2.5);
  test::shape::PointRecord(b, 2, 3.5, 4.5);
  b.resize(b.size() - 8);  // the second Y is missing
  EXPECT_FALSE(Load(b));
  EXPECT_NE(
      file_.LastError().Message().find("record 2 at byte 128: content length 10 words runs past the end"),
      std::string::npos)
      << file_.LastError();
  ASSERT_TRUE(file_.FileReadUpToDamage());
  ASSERT_EQ(file_.RecordCount(), 1);
  EXPECT_EQ(file_.PointRecord(1)->Y, 2.5);
  EXPECT_NE(file_.Warning().find("read up to the damage"), std::string::npos);
  EXPECT_TRUE(file_.LastError().ok());
}

TEST_F(Robustness, IndexAnnouncingTwoToTheThirtyOneWordsReadsItsThreeEntries) {
  Bytes b = test::shape::Header(3, kMax);
  for (int i = 0; i < 3; ++i) {
    test::shape::PutI32BE(b, 50);
    test::shape::PutI32BE(b, 40);
  }
  const std::string path = dir_ / "crafted.shx";
  test::support::WriteBytes(path, b);
  clsIndexFile index;
  ASSERT_TRUE(index.Init(path));
  ASSERT_TRUE(index.FileRead());
  EXPECT_EQ(index.EntryCount(), 3);
}

TEST_F(Robustness, RandomlyDamagedFilesLoadOrFailCleanly) {
  Bytes good = test::shape::Header(3);
  test::shape::LineRecord(good, 1, 3, {0, 2}, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
  test::shape::LineRecord(good, 2, 3, {0}, {{1, 2}, {3, 4}});
  test::shape::SetFileLength(good);
  std::mt19937 random(20261213);
  for (int round = 0; round < 1500; ++round) {
    Bytes b = good;
    const int flips = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < flips; ++i) b[random() % b.size()] = static_cast<std::uint8_t>(random());
    if (round % 3 == 0) b.resize(random() % (b.size() + 1));
    if (round % 4 == 0) b[32] = static_cast<std::uint8_t>(1 + 2 * (random() % 3));  // 1, 3 or 5
    const bool loaded = Load(b);
    if (loaded) {
      std::size_t items = 0;
      for (std::int32_t i = 1; i <= file_.RecordCount(); ++i) {
        if (const auto line = file_.LineRecord(i)) items += line->Parts.size() * 4 + line->Points.size() * 16;
      }
      ASSERT_LE(items, b.size()) << round;
      file_.FileWrite();
      file_.GetBound();
    } else {
      ASSERT_FALSE(file_.LastError().ok()) << round;
      if (!file_.FileReadUpToDamage()) {
        ASSERT_FALSE(file_.LastError().ok()) << round;
      }
    }
  }
}

}  // namespace
