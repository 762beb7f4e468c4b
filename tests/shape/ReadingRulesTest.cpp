// The reading rules of MainFileReader.h, one crafted file per fault seen on real layers:
// null shapes, padded records, files that are not shape files, an index that disagrees.
#include <gtest/gtest.h>

#include <filesystem>

#include "shape/ShapeFixtures.h"
#include "shape/clsMainFile.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::shape::Bytes;

// A polyline record whose content length counts `padding` more bytes than its shape needs.
void PaddedLine(Bytes& b, std::int32_t no, double x, std::size_t padding) {
  const std::size_t at = b.size();
  test::shape::LineRecord(b, no, 3, {0}, {{x, 1}, {x + 1, 2}});
  b.insert(b.end(), padding, 0xAB);
  const auto words = static_cast<std::int32_t>((b.size() - at - 8) / 2);
  for (std::size_t i = 0; i < 4; ++i)
    b[at + 4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(words) >> (24 - 8 * i));
}

Bytes IndexFor(const Bytes& shp, std::int32_t shape_type) {
  Bytes shx = test::shape::Header(shape_type);
  for (std::size_t at = 100; at + 8 <= shp.size();) {
    const std::int32_t words = test::shape::ReadI32BEAt(shp, at + 4);
    test::shape::PutI32BE(shx, static_cast<std::int32_t>(at / 2));
    test::shape::PutI32BE(shx, words);
    at += 8 + 2 * static_cast<std::size_t>(words);
  }
  test::shape::SetFileLength(shx);
  return shx;
}

struct Layer {
  Bytes shp;
  std::optional<Bytes> shx;
};

class ReadingRules : public ::testing::Test {
 protected:
  bool Load(const Layer& layer) {
    test::support::WriteBytes(dir_ / "l.shp", layer.shp);
    if (layer.shx) test::support::WriteBytes(dir_ / "l.shx", *layer.shx);
    return file_.Init(dir_ / "l.shp") && file_.FileRead();
  }
  test::support::ScratchDir dir_;
  clsMainFile file_;
};

TEST_F(ReadingRules, CraftedFaultsOfRealLayers) {
  // mbo_null / shplib_csah: null shapes inside a point and a polyline layer.
  Bytes points = test::shape::Header(1);
  test::shape::PointRecord(points, 1, 1, 2);
  test::shape::NullRecord(points, 2);
  test::shape::PointRecord(points, 3, 5, 6);
  Bytes lines = test::shape::Header(3);
  test::shape::NullRecord(lines, 1);  // NullAtStart
  test::shape::LineRecord(lines, 2, 3, {0}, {{1, 1}, {2, 2}});
  // srs_ne_10m_lakes: every record four bytes longer than its shape.
  Bytes padded = test::shape::Header(3);
  PaddedLine(padded, 1, 10, 4);
  PaddedLine(padded, 2, 20, 4);
  // sjs_bad: a dBASE table named .shp.
  Bytes dbase(200, 0x20);
  dbase[0] = 0x03;
  // sjs_ipra_dresden_polygon: the index counts bytes the record does not.
  Bytes gap = test::shape::Header(3);
  PaddedLine(gap, 1, 10, 0);
  Bytes gap_index = IndexFor(gap, 3);
  gap.insert(gap.end(), 16, 0xEE);
  gap_index[107] += 8;  // the index's content length of record 1 includes the 16 bytes
  // A null record whose content length cannot hold its shape type.
  Bytes tiny = test::shape::Header(1);
  test::shape::PutI32BE(tiny, 1);
  test::shape::PutI32BE(tiny, 1);
  tiny.insert(tiny.end(), {0, 0});
  // A point in a polyline layer.
  Bytes mixed = test::shape::Header(3);
  test::shape::PointRecord(mixed, 1, 1, 1);

  struct Case {
    const char* name;
    Layer layer;
    bool whole;               // FileRead's result
    std::int32_t records;     // records FileReadUpToDamage keeps
    std::vector<bool> nulls;  // which of them are null shapes
    const char* reason;       // part of the reason when refused or warned
  };
  const Case cases[] = {
      {"null among points", {points, IndexFor(points, 1)}, true, 3, {false, true, false}, ""},
      {"null at the start of polylines", {lines, std::nullopt}, true, 2, {true, false}, ""},
      {"padded records", {padded, IndexFor(padded, 3)}, true, 2, {false, false}, ""},
      {"dBASE named .shp",
       {dbase, std::nullopt},
       false,
       -1,
       {},
       "file code 52437024 is not 9994: not a shape file"},
      {"index counts a gap", {gap, gap_index}, false, 1, {false}, "the main file and its index disagree"},
      {"content length 1 word",
       {tiny, std::nullopt},
       false,
       0,
       {},
       "record 1 at byte 100: content length 1 words cannot hold its shape type"},
      {"point in a polyline layer",
       {mixed, std::nullopt},
       false,
       0,
       {},
       "record 1 at byte 100: shape type 1 in a layer of shape type 3"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "l.shx");
    EXPECT_EQ(Load(c.layer), c.whole) << c.name << ": " << file_.LastError().Message();
    EXPECT_NE(file_.LastError().Message().find(c.reason), std::string::npos)
        << c.name << ": " << file_.LastError().Message();
    if (c.whole) {
      EXPECT_EQ(file_.LastError().Message(), "") << c.name;
    }
    if (c.records < 0) {
      EXPECT_FALSE(file_.FileReadUpToDamage()) << c.name;
      continue;
    }
    ASSERT_TRUE(file_.FileReadUpToDamage()) << c.name << ": " << file_.LastError();
    ASSERT_EQ(file_.RecordCount(), c.records) << c.name;
    for (std::int32_t i = 1; i <= c.records; ++i)
      EXPECT_EQ(file_.IsNull(i), c.nulls[static_cast<std::size_t>(i - 1)]) << c.name << " " << i;
  }
}

TEST_F(ReadingRules, NullShapesKeepTheirPlaceStayOutOfBoundsAndCanBeEdited) {
  Bytes b = test::shape::Header(3, 50, {0, 0, 0, 0});
  test::shape::LineRecord(b, 1, 3, {0}, {{1, 1}, {2, 2}});
  test::shape::NullRecord(b, 2, {1, 2, 3, 4});  // padded: written back as it is
  PaddedLine(b, 3, 10, 6);
  test::shape::SetFileLength(b);
  ASSERT_TRUE(Load({b, IndexFor(b, 3)}));
  // Written back unchanged: byte for byte (reserved header bytes are zero already).
  ASSERT_TRUE(file_.FileWrite());
  EXPECT_EQ(test::support::ReadBytes(dir_ / "l.shp"), b);
  ASSERT_TRUE(file_.GetBound());
  EXPECT_EQ(file_.FileHeader()->Xmin, 1);
  EXPECT_EQ(file_.FileHeader()->Xmax, 11);
  ASSERT_TRUE(file_.FileWrite());
  const Bytes bounded = test::support::ReadBytes(dir_ / "l.shp");
  // An edit gives the null shape its geometry; a restore takes it away again.
  const auto saved = file_.Snapshot(2);
  ASSERT_EQ(file_.EditLine(PointCollection{{-5, 0}, {0, 0}}, 2), 40);
  EXPECT_FALSE(file_.IsNull(2));
  EXPECT_EQ(file_.LineRecord(2)->Points[0], (clsPoint{-5, 0}));
  ASSERT_TRUE(file_.Restore(2, *saved));
  EXPECT_TRUE(file_.IsNull(2));
  ASSERT_TRUE(file_.FileWrite());
  EXPECT_EQ(test::support::ReadBytes(dir_ / "l.shp"), bounded);
  // Deleting every record leaves an empty layer that GetBound reports without throwing.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(file_.Delete(1));
  EXPECT_FALSE(file_.GetBound());
  EXPECT_TRUE(file_.FileWrite());
}

TEST_F(ReadingRules, ReasonsNameTheReportPathAndAreClearedByTheNextCall) {
  Bytes b = test::shape::Header(3);
  test::shape::NullRecord(b, 1);
  test::support::WriteBytes(dir_ / "copy.shp", b);
  ASSERT_TRUE(file_.Init(dir_ / "copy.shp"));
  file_.SetReportPath("P/a/kobrant.shp");
  ASSERT_TRUE(file_.FileRead());
  EXPECT_EQ(file_.EditPoint(MapPoint{1, 1}, 7), 0);
  EXPECT_EQ(file_.LastError().Message(), "P/a/kobrant.shp: no record 7 (the layer holds 1)");
  EXPECT_NE(file_.AddLine(PointCollection{{1, 1}, {2, 2}}), 0);
  EXPECT_EQ(file_.LastError().Message(), "");
}

}  // namespace
