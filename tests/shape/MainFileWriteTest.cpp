// Writing a main file: byte-exact round trips, ring closing, refused writes, I/O faults.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/FileSystem.h"
#include "shape/ShapeFixtures.h"
#include "shape/clsMainFile.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::shape::Bytes;
using test::shape::XY;

class MainFileWrite : public ::testing::Test {
 protected:
  void Load(const Bytes& bytes) {
    test::support::WriteBytes(path_, bytes);
    ASSERT_TRUE(file_.Init(path_));
    ASSERT_TRUE(file_.FileRead());
  }
  Bytes Written() { return test::support::ReadBytes(path_); }
  // The points of record `record` of a written polyline/polygon file with one record per
  // call of LineRecord above, read straight from the bytes.
  static std::vector<XY> PointsOfFirstRecord(const Bytes& b) {
    const auto count = static_cast<std::size_t>(b[148] | b[149] << 8);
    const std::size_t parts = static_cast<std::size_t>(b[144] | b[145] << 8);
    std::vector<XY> out;
    const std::size_t at = 152 + 4 * parts;
    for (std::size_t i = 0; i < count; ++i) {
      double x, y;
      std::memcpy(&x, &b[at + 16 * i], 8);
      std::memcpy(&y, &b[at + 16 * i + 8], 8);
      out.emplace_back(x, y);
    }
    return out;
  }
  test::support::ScratchDir dir_;
  std::string path_ = dir_ / "layer.shp";
  clsMainFile file_;
};

TEST_F(MainFileWrite, WellFormedFilesComeBackByteForByteExceptReservedHeaderBytes) {
  Bytes points = test::shape::Header(1, 0, {1, 2, 5, 6});
  test::shape::PointRecord(points, 1, 1, 2);
  test::shape::PointRecord(points, 5, 5, 6);  // odd record numbers are kept
  Bytes lines = test::shape::Header(3, 0, {0, 0, 11, 12});
  test::shape::LineRecord(lines, 1, 3, {0, 3}, {{0, 0}, {1, 1}, {2, 0}, {10, 10}, {11, 12}});
  test::shape::LineRecord(lines, 2, 3, {0}, {{137.1, 36.2}, {137.3, 36.4}});
  Bytes polygons = test::shape::Header(5, 0, {0, 0, 2, 2});
  test::shape::LineRecord(polygons, 1, 5, {0}, {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}});
  // A null layer: null records, one with four bytes of padding inside its content length.
  Bytes nulls = test::shape::Header(0);
  test::shape::NullRecord(nulls, 1);
  test::shape::NullRecord(nulls, 2, {0xDE, 0xAD, 0xBE, 0xEF});

  for (Bytes* b : {&points, &lines, &polygons, &nulls}) {
    test::shape::SetFileLength(*b);
    Bytes original = *b;
    (*b)[5] = 0x11, (*b)[22] = 0x22;  // reserved bytes: ignored when read, written as zero
    Load(*b);
    ASSERT_TRUE(file_.FileWrite());
    EXPECT_EQ(Written(), original) << "shape type " << static_cast<int>(original[32]);
  }
}

TEST_F(MainFileWrite, PolygonRingsAreClosedOnlyByTheWriter) {
  Bytes b = test::shape::Header(5);
  // Stored last point differs from the first: a record read and not changed is written
  // back byte for byte, so it stays; only rings built here are closed by the writer.
  test::shape::LineRecord(b, 1, 5, {0}, {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {1, 1}});
  Load(b);
  PointCollection corners{{10, 10}, {10, 20}, {20, 20}, {20, 10}};
  ASSERT_EQ(file_.AddPolygon(corners), 64);
  ASSERT_TRUE(file_.FileWrite());
  ASSERT_TRUE(file_.FileRead());
  const auto read_back = file_.LineRecord(1);
  EXPECT_EQ(read_back->Points.back(), (clsPoint{1, 1}));
  const auto added = file_.LineRecord(2);
  ASSERT_EQ(added->PointsCount, 5);
  ASSERT_EQ(added->Points.size(), 5u);
  EXPECT_EQ(added->Points[4], (clsPoint{10, 10}));
  EXPECT_EQ(added->Points[3], (clsPoint{20, 10}));
}

TEST_F(MainFileWrite, PolylineAddedToAPolygonFileGetsItsLastPointReplaced) {
  Load(test::shape::Header(5));
  ASSERT_EQ(file_.AddLine(PointCollection{{1, 1}, {2, 2}, {3, 1}}), 48);
  ASSERT_TRUE(file_.FileWrite());
  EXPECT_EQ(PointsOfFirstRecord(Written()), (std::vector<XY>{{1, 1}, {2, 2}, {1, 1}}));
}

TEST_F(MainFileWrite, OnlyTheCountedPartStartsAreWritten) {
  Bytes b = test::shape::Header(3);
  test::shape::LineRecord(b, 1, 3, {0, 3}, {{0, 0}, {1, 1}, {2, 0}, {10, 10}});
  test::shape::SetFileLength(b);
  Load(b);
  // An edit keeps the old part starts and appends 0: Parts [0, 3, 0], PartsCount 1.
  ASSERT_EQ(file_.EditLine(PointCollection{{5, 5}, {6, 6}}, 1), 40);
  EXPECT_EQ(file_.LineRecord(1)->Parts.size(), 3u);
  ASSERT_TRUE(file_.FileWrite());
  const Bytes w = Written();
  ASSERT_EQ(w.size(), 100u + 8 + 80);
  EXPECT_EQ(test::shape::ReadI32BEAt(w, 24), (100 + 8 + 80) / 2);
  EXPECT_EQ(PointsOfFirstRecord(w), (std::vector<XY>{{5, 5}, {6, 6}}));
}

TEST_F(MainFileWrite, RecordsTheWriterCannotWriteFailTheCallAndLeaveTheFileAlone) {
  Bytes b = test::shape::Header(3);
  test::shape::LineRecord(b, 1, 3, {0}, {{0, 0}, {1, 1}});
  test::shape::SetFileLength(b);
  struct Case {
    const char* name;
    std::function<std::int32_t(clsMainFile&)> change;
  };
  const Case cases[] = {
      // A polygon in a polyline file holds one point fewer than its count.
      {"polygon in a polyline file",
       [](clsMainFile& f) {
         return f.AddPolygon(PointCollection{{1, 1}, {2, 2}});
       }},
      {"point in a polyline file",
       [](clsMainFile& f) {
         return f.AddPoint(MapPoint{1, 1});
       }},
  };
  for (const Case& c : cases) {
    Load(b);
    ASSERT_NE(c.change(file_), 0) << c.name;
    EXPECT_FALSE(file_.FileWrite()) << c.name;
    EXPECT_EQ(Written(), b) << c.name;
  }
}

TEST_F(MainFileWrite, WithoutAPathNothingIsTouched) {
  clsMainFile never_attached;
  EXPECT_FALSE(never_attached.FileWrite());
  EXPECT_FALSE(never_attached.Init(""));
  test::support::FaultyFileSystem faulty;
  platform::ScopedFileSystem scoped(faulty);
  EXPECT_FALSE(never_attached.FileWrite());
  EXPECT_EQ(faulty.MutatingCalls(), 0);
}

TEST_F(MainFileWrite, FailedWriteIsReportedAndLeavesTheFileAsItWas) {
  Bytes b = test::shape::Header(1);
  test::shape::PointRecord(b, 1, 1, 2);
  Load(b);
  const std::vector<std::uint8_t> on_disk = Written();
  for (const test::support::FsOp op : {test::support::FsOp::kWriteFile, test::support::FsOp::kRenameFile}) {
    test::support::FaultyFileSystem faulty;
    faulty.FailAlways(op);
    platform::ScopedFileSystem scoped(faulty);
    EXPECT_FALSE(file_.FileWrite());
    EXPECT_NE(file_.LastError().Message().find("injected failure"), std::string::npos)
        << file_.LastError().Message();
    EXPECT_EQ(Written(), on_disk);
  }
  {
    test::support::FaultyFileSystem faulty;
    faulty.SetWriteBudget(50);  // a disk that fills up half-way through the header
    platform::ScopedFileSystem scoped(faulty);
    EXPECT_FALSE(file_.FileWrite());
    EXPECT_EQ(Written(), on_disk);
  }
  // The object is unchanged by the failures and writes fine afterwards.
  EXPECT_TRUE(file_.FileWrite());
  EXPECT_EQ(Written(), b);
}

}  // namespace
