// Adding, replacing and deleting shapes; bounds; failed changes leave the object as it was.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "shape/ShapeFixtures.h"
#include "shape/clsMainFile.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::shape::Bytes;

// Everything observable about a main file, to compare before and after a refused call.
struct State {
  clsMainFileHeader header;
  std::vector<clsMainRecordHeader> headers;
  std::vector<std::vector<clsPoint>> points;
  std::vector<std::vector<std::int32_t>> parts;
  std::vector<std::array<double, 4>> boxes;
  bool operator==(const State&) const = default;
};

State Capture(const clsMainFile& f) {
  State s;
  if (f.FileHeader() != nullptr) s.header = *f.FileHeader();
  for (std::int32_t i = 1; i <= f.RecordCount(); ++i) {
    s.headers.push_back(*f.RecordHeader(i));
    if (const auto line = f.LineRecord(i)) {
      s.points.emplace_back(line->Points.begin(), line->Points.end());
      s.parts.emplace_back(line->Parts.begin(), line->Parts.end());
      s.boxes.push_back({line->Xmin, line->Xmax, line->Ymin, line->Ymax});
    } else if (const auto point = f.PointRecord(i)) {
      s.points.push_back({clsPoint{point->X, point->Y}});
    }
  }
  return s;
}

class MainFileEdit : public ::testing::Test {
 protected:
  // Loads a file of the given type holding `records` small records.
  void Load(std::int32_t shape_type, int records) {
    Bytes b = test::shape::Header(shape_type);
    for (int i = 1; i <= records; ++i) {
      if (shape_type == 1) {
        test::shape::PointRecord(b, i, i, i);
      } else {
        test::shape::LineRecord(b, i, shape_type, {0}, {{0.0 + i, 0.0}, {1.0 + i, 1.0 * i}});
      }
    }
    test::shape::SetFileLength(b);
    test::support::WriteBytes(path_, b);
    ASSERT_TRUE(file_.Init(path_));
    ASSERT_TRUE(file_.FileRead());
  }
  std::int32_t FileLength() const { return file_.FileHeader()->FileLength; }
  test::support::ScratchDir dir_;
  std::string path_ = dir_ / "layer.shp";
  clsMainFile file_;
};

TEST_F(MainFileEdit, AddLineAppendsTheDriversTwoPointRecord) {
  Load(3, 2);
  const std::int32_t before = FileLength();
  ASSERT_EQ(file_.AddLine(PointCollection{{137.1, 36.1}, {137.2, 36.3}}), 40);
  EXPECT_EQ(FileLength(), before + 44);
  EXPECT_EQ(file_.RecordHeader(3)->RecordNo, 3);
  EXPECT_EQ(file_.RecordHeader(3)->DataLength, 40);
  const auto line = file_.LineRecord(3);
  EXPECT_EQ(line->ShapeType, 3);
  EXPECT_EQ(line->PartsCount, 1);
  EXPECT_EQ(line->PointsCount, 2);
  EXPECT_EQ((std::vector<std::int32_t>(line->Parts.begin(), line->Parts.end())),
            std::vector<std::int32_t>{0});
  // The written file is exactly FileLength words long.
  ASSERT_TRUE(file_.FileWrite());
  EXPECT_EQ(test::support::ReadBytes(path_).size(), 2u * static_cast<std::size_t>(FileLength()));
}

TEST_F(MainFileEdit, AddPointAndAddPolygonLengths) {
  Load(1, 1);
  std::int32_t before = FileLength();
  EXPECT_EQ(file_.AddPoint(MapPoint{3.5, 4.5}), 10);
  EXPECT_EQ(FileLength(), before + 14);
  EXPECT_EQ(file_.RecordHeader(2)->RecordNo, 2);
  EXPECT_EQ(file_.PointRecord(2)->X, 3.5);
  EXPECT_EQ(file_.PointRecord(2)->ShapeType, 1);

  Load(5, 0);
  before = FileLength();
  EXPECT_EQ(file_.AddPolygon(PointCollection{{0, 0}, {0, 1}, {1, 1}, {0, 0}}),
            64);  // closed input still gets a place
  EXPECT_EQ(FileLength(), before + 68);
  EXPECT_EQ(file_.LineRecord(1)->PointsCount, 5);
  EXPECT_EQ(file_.LineRecord(1)->Points.size(), 4u);
}

TEST_F(MainFileEdit, EditReplacesTheRecordAndRenumbersIt) {
  Bytes b = test::shape::Header(3);
  test::shape::LineRecord(b, 42, 3, {0}, {{0, 0}, {1, 1}});
  test::shape::SetFileLength(b);
  test::support::WriteBytes(path_, b);
  ASSERT_TRUE(file_.Init(path_) && file_.FileRead());
  const std::int32_t before = FileLength();
  EXPECT_EQ(file_.EditLine(PointCollection{{5, 2}, {3, 8}, {9, 1}}, 1), 48);
  EXPECT_EQ(FileLength(), before + 8);
  EXPECT_EQ(file_.RecordHeader(1)->RecordNo, 1);
  const auto line = file_.LineRecord(1);
  EXPECT_EQ(line->Xmin, 3);
  EXPECT_EQ(line->Xmax, 9);
  EXPECT_EQ(line->Ymin, 1);
  EXPECT_EQ(line->Ymax, 8);
  EXPECT_EQ(line->Points.size(), 3u);

  EXPECT_EQ(file_.EditPolygon(PointCollection{{0, 0}, {0, 1}, {1, 1}}, 1), 56);
  EXPECT_EQ(FileLength(), before + 16);
  EXPECT_EQ(file_.LineRecord(1)->PointsCount, 4);

  Load(1, 2);
  const std::int32_t points_before = FileLength();
  EXPECT_EQ(file_.EditPoint(MapPoint{7, 8}, 2), 10);
  EXPECT_EQ(FileLength(), points_before);
  EXPECT_EQ(file_.PointRecord(2)->Y, 8);
}

TEST_F(MainFileEdit, DeleteRenumbersAndRefusesPositionsOutOfRange) {
  Load(3, 3);
  const auto third = file_.LineRecord(3);
  const std::vector<clsPoint> third_points(third->Points.begin(), third->Points.end());
  const std::int32_t removed = file_.RecordHeader(2)->DataLength;
  const std::int32_t before = FileLength();
  const State unchanged = Capture(file_);
  EXPECT_FALSE(file_.Delete(0));
  EXPECT_FALSE(file_.Delete(4));
  EXPECT_EQ(Capture(file_), unchanged);
  ASSERT_TRUE(file_.Delete(2));
  ASSERT_EQ(file_.RecordCount(), 2);
  EXPECT_EQ(file_.RecordHeader(1)->RecordNo, 1);
  EXPECT_EQ(file_.RecordHeader(2)->RecordNo, 2);
  const auto moved = file_.LineRecord(2);
  EXPECT_EQ(std::vector<clsPoint>(moved->Points.begin(), moved->Points.end()), third_points);
  EXPECT_EQ(FileLength(), before - removed - 4);
}

TEST_F(MainFileEdit, GetBoundTakesTheWidestRecordLimits) {
  Bytes b = test::shape::Header(3);
  test::shape::LineRecord(b, 1, 3, {0}, {{0, 0}, {1, 1}});
  test::shape::LineRecord(b, 2, 3, {0}, {{-5, 0.5}, {7, 0.5}});  // wider on both sides in X only
  test::support::WriteBytes(path_, b);
  ASSERT_TRUE(file_.Init(path_) && file_.FileRead());
  ASSERT_TRUE(file_.GetBound());
  EXPECT_EQ(file_.FileHeader()->Xmin, -5);
  EXPECT_EQ(file_.FileHeader()->Xmax, 7);
  EXPECT_EQ(file_.FileHeader()->Ymin, 0);
  EXPECT_EQ(file_.FileHeader()->Ymax, 1);

  Load(1, 0);
  file_.AddPoint(MapPoint{5, 2});
  file_.AddPoint(MapPoint{3, 8});
  file_.AddPoint(MapPoint{9, 1});
  ASSERT_TRUE(file_.GetBound());
  EXPECT_EQ(file_.FileHeader()->Xmin, 3);
  EXPECT_EQ(file_.FileHeader()->Xmax, 9);
  EXPECT_EQ(file_.FileHeader()->Ymin, 1);
  EXPECT_EQ(file_.FileHeader()->Ymax, 8);
}

TEST_F(MainFileEdit, GetBoundOnNullLayersEmptyLayersAndItsFailures) {
  Bytes nulls = test::shape::Header(0);
  test::shape::NullRecord(nulls, 1);
  test::support::WriteBytes(path_, nulls);
  ASSERT_TRUE(file_.Init(path_) && file_.FileRead());
  ASSERT_TRUE(file_.GetBound());
  EXPECT_EQ(file_.FileHeader()->Xmin, 0);
  EXPECT_EQ(file_.FileHeader()->Ymin, 0);
  EXPECT_EQ(file_.FileHeader()->Xmax, -1);
  EXPECT_EQ(file_.FileHeader()->Ymax, -1);

  // No records (the last feature deleted): zeros and a reason, no exception.
  Bytes b = test::shape::Header(3, 50, {1, 2, 3, 4});
  test::support::WriteBytes(path_, b);
  ASSERT_TRUE(file_.Init(path_) && file_.FileRead());
  EXPECT_FALSE(file_.GetBound());
  EXPECT_NE(file_.LastError().Message().find("no records"), std::string::npos) << file_.LastError().Message();
  EXPECT_EQ(file_.FileHeader()->Xmin, 0);
  EXPECT_EQ(file_.FileHeader()->Ymax, 0);
  clsMainFile never_read;
  EXPECT_FALSE(never_read.GetBound());
  EXPECT_FALSE(never_read.LastError().ok());

  // A polygon added to a point layer: refused with a reason, the header untouched.
  Load(1, 1);
  ASSERT_NE(file_.AddPolygon(PointCollection{{1, 1}, {2, 2}}), 0);
  const State before = Capture(file_);
  EXPECT_FALSE(file_.GetBound());
  EXPECT_NE(file_.LastError().Message().find("record 2"), std::string::npos) << file_.LastError().Message();
  EXPECT_EQ(Capture(file_), before);
}

TEST_F(MainFileEdit, RefusedChangesLeaveTheObjectExactlyAsItWas) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::int32_t shape_type;
    std::function<std::int32_t(clsMainFile&)> call;
  };
  const Case cases[] = {
      {"AddLine empty", 3, [](clsMainFile& f) { return f.AddLine(PointCollection{}); }},
      {"AddLine NaN", 3,
       [&](clsMainFile& f) {
         return f.AddLine(PointCollection{{1, 1}, {nan, 2}});
       }},
      {"AddPolygon inf", 5,
       [&](clsMainFile& f) {
         return f.AddPolygon(PointCollection{{1, inf}, {2, 2}});
       }},
      {"AddPoint NaN", 1,
       [&](clsMainFile& f) {
         return f.AddPoint(MapPoint{nan, 1});
       }},
      {"AddPoint -inf", 1,
       [&](clsMainFile& f) {
         return f.AddPoint(MapPoint{1, -inf});
       }},
      {"EditPoint out of range", 1,
       [](clsMainFile& f) {
         return f.EditPoint(MapPoint{1, 1}, 3);
       }},
      {"EditPoint 0", 1,
       [](clsMainFile& f) {
         return f.EditPoint(MapPoint{1, 1}, 0);
       }},
      {"EditPoint NaN", 1,
       [&](clsMainFile& f) {
         return f.EditPoint(MapPoint{nan, 1}, 1);
       }},
      {"EditPoint on a line", 3,
       [](clsMainFile& f) {
         return f.EditPoint(MapPoint{1, 1}, 1);
       }},
      {"EditLine empty", 3, [](clsMainFile& f) { return f.EditLine(PointCollection{}, 1); }},
      {"EditLine out of range", 3,
       [](clsMainFile& f) {
         return f.EditLine(PointCollection{{1, 1}}, -1);
       }},
      {"EditLine inf", 3,
       [&](clsMainFile& f) {
         return f.EditLine(PointCollection{{1, 1}, {inf, 1}}, 2);
       }},
      {"EditPolygon on a point", 1,
       [](clsMainFile& f) {
         return f.EditPolygon(PointCollection{{1, 1}}, 1);
       }},
      {"Delete out of range", 3, [](clsMainFile& f) { return static_cast<std::int32_t>(f.Delete(3)); }},
  };
  for (const Case& c : cases) {
    Load(c.shape_type, 2);
    const State before = Capture(file_);
    EXPECT_EQ(c.call(file_), 0) << c.name;
    EXPECT_EQ(Capture(file_), before) << c.name;
  }
  // An object whose FileRead failed refuses everything.
  clsMainFile empty;
  EXPECT_EQ(empty.AddLine(PointCollection{{1, 1}}), 0);
  EXPECT_EQ(empty.AddPoint(MapPoint{1, 1}), 0);
  EXPECT_FALSE(empty.Delete(1));
}

TEST_F(MainFileEdit, FileLengthOverflowIsRefused) {
  Bytes b = test::shape::Header(3, std::numeric_limits<std::int32_t>::max() - 20);
  test::support::WriteBytes(path_, b);
  ASSERT_TRUE(file_.Init(path_) && file_.FileRead());
  EXPECT_EQ(file_.AddLine(PointCollection{{1, 1}, {2, 2}}), 0);
  EXPECT_EQ(file_.RecordCount(), 0);
}

TEST_F(MainFileEdit, DropLastAndRestoreUndoAddsAndEdits) {
  Load(3, 2);
  const State before = Capture(file_);
  ASSERT_NE(file_.AddLine(PointCollection{{1, 1}, {2, 2}, {3, 3}}), 0);
  ASSERT_TRUE(file_.DropLast());
  EXPECT_EQ(Capture(file_), before);

  const auto saved = file_.Snapshot(2);
  ASSERT_TRUE(saved.has_value());
  ASSERT_NE(file_.EditLine(PointCollection{{9, 9}, {8, 8}, {7, 7}, {6, 6}}, 2), 0);
  EXPECT_NE(Capture(file_), before);
  ASSERT_TRUE(file_.Restore(2, *saved));
  EXPECT_EQ(Capture(file_), before);
  EXPECT_FALSE(file_.Snapshot(3).has_value());
  EXPECT_FALSE(file_.Restore(3, *saved));

  Load(1, 2);
  const State points_before = Capture(file_);
  const auto saved_point = file_.Snapshot(1);
  ASSERT_NE(file_.EditPoint(MapPoint{50, 60}, 1), 0);
  ASSERT_TRUE(file_.Restore(1, *saved_point));
  EXPECT_EQ(Capture(file_), points_before);
}

TEST_F(MainFileEdit, ManyEditsKeepTheRecordsIntact) {
  // Repeated edits and deletes leave garbage in the pools that gets compacted away.
  Load(3, 50);
  for (int round = 0; round < 400; ++round) {
    const std::int32_t at = 1 + round % file_.RecordCount();
    PointCollection points;
    for (int k = 0; k < 30; ++k) points.Add(MapPoint{1.0 * round, 1.0 * k});
    ASSERT_EQ(file_.EditLine(points, at), 22 + 2 + 8 * 30);
    if (round % 50 == 49) {
      ASSERT_TRUE(file_.Delete(1));
    }
  }
  for (std::int32_t i = 1; i <= file_.RecordCount(); ++i) {
    const auto line = file_.LineRecord(i);
    ASSERT_EQ(line->Points.size(), 30u);
    EXPECT_EQ(line->Points[29].Y, 29.0);
    EXPECT_EQ(line->Points[0].X, line->Xmin);
  }
  ASSERT_TRUE(file_.FileWrite());
  clsMainFile again;
  ASSERT_TRUE(again.Init(path_) && again.FileRead());
  EXPECT_EQ(Capture(again).points, Capture(file_).points);
}

}  // namespace
