// Loading a main file: Init and FileRead on small byte fixtures.
#include <gtest/gtest.h>

#include "shape/ShapeFixtures.h"
#include "shape/clsMainFile.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::shape::Bytes;

class MainFileRead : public ::testing::Test {
 protected:
  // Writes bytes to a scratch .shp and loads it; the FileRead result in loaded_.
  clsMainFile& Load(const Bytes& bytes) {
    test::support::WriteBytes(path_, bytes);
    EXPECT_TRUE(file_.Init(path_));
    loaded_ = file_.FileRead();
    return file_;
  }
  test::support::ScratchDir dir_;
  std::string path_ = dir_ / "layer.shp";
  clsMainFile file_;
  bool loaded_ = false;
};

TEST_F(MainFileRead, HeaderOnlyFileHasNoRecords) {
  Load(test::shape::Header(3));
  ASSERT_TRUE(loaded_);
  ASSERT_NE(file_.FileHeader(), nullptr);
  EXPECT_EQ(file_.FileHeader()->ShapeType, 3);
  EXPECT_EQ(file_.RecordCount(), 0);
}

TEST_F(MainFileRead, TrailingBytesAfterTheLastRecordAreIgnored) {
  for (std::size_t extra = 1; extra <= 7; ++extra) {
    Bytes b = test::shape::Header(1);
    test::shape::PointRecord(b, 1, 10.0, 20.0);
    b.insert(b.end(), extra, 0x7F);
    Load(b);
    ASSERT_TRUE(loaded_) << extra;
    EXPECT_EQ(file_.RecordCount(), 1) << extra;
    EXPECT_EQ(file_.PointRecord(1)->X, 10.0);
  }
}

TEST_F(MainFileRead, PointRecordsKeepTheirOrderAndStoredNumbers) {
  Bytes b = test::shape::Header(1);
  test::shape::PointRecord(b, 7, 1.0, 2.0);
  test::shape::PointRecord(b, 3, 3.0, 4.0);
  test::shape::PointRecord(b, 99, 5.0, 6.0);
  Load(b);
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(file_.RecordCount(), 3);
  const int numbers[] = {7, 3, 99};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(file_.RecordHeader(i)->RecordNo, numbers[i - 1]);
    EXPECT_EQ(file_.RecordHeader(i)->DataLength, 10);
    EXPECT_EQ(file_.PointRecord(i)->X, 2.0 * i - 1);
    EXPECT_EQ(file_.PointRecord(i)->Y, 2.0 * i);
  }
  EXPECT_FALSE(file_.LineRecord(1).has_value());
  EXPECT_EQ(file_.RecordHeader(4), std::nullopt);
  EXPECT_EQ(file_.RecordHeader(0), std::nullopt);
}

TEST_F(MainFileRead, TwoPartPolylineKeepsPartsAndPoints) {
  Bytes b = test::shape::Header(3);
  test::shape::LineRecord(b, 1, 3, {0, 3}, {{0, 0}, {1, 1}, {2, 0}, {10, 10}, {11, 12}});
  Load(b);
  ASSERT_TRUE(loaded_);
  const auto line = file_.LineRecord(1);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->PartsCount, 2);
  EXPECT_EQ(line->PointsCount, 5);
  EXPECT_EQ((std::vector<std::int32_t>(line->Parts.begin(), line->Parts.end())),
            (std::vector<std::int32_t>{0, 3}));
  ASSERT_EQ(line->Points.size(), 5u);
  EXPECT_EQ(line->Points[4], (clsPoint{11, 12}));
  EXPECT_EQ(line->Xmin, 0.0);
  EXPECT_EQ(line->Xmax, 11.0);
  EXPECT_EQ(line->Ymin, 0.0);
  EXPECT_EQ(line->Ymax, 12.0);
}

TEST_F(MainFileRead, PolygonKeepsItsClosingPoint) {
  Bytes b = test::shape::Header(5);
  test::shape::LineRecord(b, 1, 5, {0}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}});
  Load(b);
  ASSERT_TRUE(loaded_);
  EXPECT_EQ(file_.LineRecord(1)->PointsCount, 5);
  EXPECT_EQ(file_.LineRecord(1)->Points.size(), 5u);
}

TEST_F(MainFileRead, ShapeTypesNotHeldAreRefusedWithTheirName) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {8, "shape type 8 (multipoint) is not held"}, {31, "shape type 31 (multipatch)"}, {-1, "(unknown)"}};
  for (const auto& [type, reason] : cases) {
    Bytes b = test::shape::Header(type);
    test::shape::PointRecord(b, 1, 1.0, 2.0, type);
    Load(b);
    EXPECT_FALSE(loaded_) << type;
    EXPECT_NE(file_.LastError().Message().find(path_ + ": "), std::string::npos)
        << file_.LastError().Message();
    EXPECT_NE(file_.LastError().Message().find(reason), std::string::npos) << file_.LastError().Message();
    EXPECT_FALSE(file_.FileReadUpToDamage()) << type;  // a header refusal holds for looking too
    EXPECT_EQ(file_.RecordCount(), 0);
  }
}

TEST_F(MainFileRead, InitRefusesEmptyPathFolderAndMissingFile) {
  clsMainFile file;
  EXPECT_FALSE(file.Init(""));
  EXPECT_FALSE(file.Init(dir_.path()));
  EXPECT_FALSE(file.Init(dir_ / "missing.shp"));
  EXPECT_FALSE(file.FileRead());
  EXPECT_EQ(file.FileHeader(), nullptr);
  EXPECT_EQ(file.RecordCount(), 0);
}

TEST_F(MainFileRead, FileShorterThanItsHeaderFailsAndLeavesTheObjectEmpty) {
  Bytes b = test::shape::Header(1);
  test::shape::PointRecord(b, 1, 1.0, 2.0);
  Load(b);
  ASSERT_TRUE(loaded_);
  b.resize(60);
  test::support::WriteBytes(path_, b);
  EXPECT_FALSE(file_.FileRead());
  EXPECT_EQ(file_.FileHeader(), nullptr);
  EXPECT_EQ(file_.RecordCount(), 0);
  // Still attached: a good file at the same path reads again.
  Load(test::shape::Header(1));
  EXPECT_TRUE(loaded_);
}

}  // namespace
