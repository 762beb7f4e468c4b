// The map picture of whole layers: a traverse recorded by the program, a parcel layer labelled
// by a field, crowded and big layers, and layers with shapes that cannot be drawn.  Labels are
// measured on the picture's own boxes (1 em a full-width, 0.6 em a half-width character).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "picture/MapPicture.h"
#include "shape/ShapeFixtures.h"
#include "shape/clsMainFile.h"
#include "support/DbfBytes.h"
#include "support/Files.h"
#include "support/ScratchDir.h"
#include "survey/PlaneToGeographic.h"
#include "table/clsDbfFile.h"

namespace {

using picture::Picture;
using test::support::ScratchDir;

// A layer loaded as the dump tool loads it.
struct Layer {
  // The shape file and its attribute table, filled only by Load; the table stays unread when the
  // picture is drawn without labels.
  clsMainFile shapes;
  clsDbfFile table;
  // Each step runs only if the one before succeeded, so a false result can leave the table, or
  // even the shapes, unread.
  bool Load(const std::string& base) {
    return shapes.Init(base + ".shp") && shapes.FileRead() && table.Init(base + ".dbf") && table.FileRead();
  }
};

// A closed traverse of five legs in zone IX, plane X north and Y east.
struct Station {
  const char* name;
  double x, y;
};
// The five stations in order; the legs run T1 to T5 and then close back to T1.
constexpr Station kTraverse[] = {
    {"T1", 1000.000, 2000.000}, {"T2", 1080.500, 2065.300}, {"T3", 1150.200, 2010.700},
    {"T4", 1120.900, 1930.400}, {"T5", 1040.300, 1915.800},
};

// Records the traverse with the program itself; the layer's base path.
std::string RecordTraverse(const ScratchDir& scratch) {
  // One line per leg: the start's name and plane X and Y, then the end's name and plane X and Y,
  // e.g. "T1 1000.000000 2000.000000 T2 1080.500000 2065.300000".
  std::string legs;
  constexpr std::size_t n = std::size(kTraverse);
  for (std::size_t i = 0; i < n; ++i) {
    const Station& a = kTraverse[i];
    // The modulo closes the loop: for i = 4 and n = 5 it gives station 0, so the last leg runs T5
    // to T1.
    const Station& b = kTraverse[(i + 1) % n];
    legs += std::string(a.name) + " " + std::to_string(a.x) + " " + std::to_string(a.y) + " " + b.name + " " +
            std::to_string(b.x) + " " + std::to_string(b.y) + "\n";
  }
  test::support::WriteBytes(scratch / "legs.txt", std::vector<std::uint8_t>(legs.begin(), legs.end()));
  // The built program records the legs in zone 9 under the scratch data folder; "b" is passed as
  // the program's last argument.
  const int status = test::support::RunProgram(
      SL_BIN_DIR "/surveyline",
      {"--data-dir", scratch / "data", "--zone", "9", "--input", scratch / "legs.txt", "b"});
  // EXPECT rather than ASSERT, since the helper must return a path; if the run fails, the caller's
  // Layer::Load fails instead.
  EXPECT_EQ(status, 0);
  // The base path without extension; Layer::Load adds ".shp" and ".dbf".
  return scratch / "data/b/kobrant";
}

// Each unordered pair of labels is tested once, so n labels take n(n-1)/2 checks.
void ExpectNoOverlap(const Picture& picture) {
  for (std::size_t i = 0; i < picture.labels.size(); ++i) {
    for (std::size_t j = i + 1; j < picture.labels.size(); ++j) {
      EXPECT_FALSE(picture::BoxesOverlap(picture.labels[i].box, picture.labels[j].box))
          << picture.labels[i].text << " / " << picture.labels[j].text;
    }
  }
}

// How many placed labels read text.
std::size_t CountLabels(const Picture& picture, const std::string& text) {
  std::size_t n = 0;
  // Counts exact text matches, so a name placed twice, or left out, is caught by the callers'
  // check for one.
  for (const auto& label : picture.labels) n += label.text == text ? 1u : 0u;
  return n;
}

TEST(MapPictureTest, TraverseIsDrawnToScaleWithEveryNameOnceAndNoOverlap) {
  ScratchDir scratch;
  Layer layer;
  ASSERT_TRUE(layer.Load(RecordTraverse(scratch)));
  // No .prj text, no zone and no label field given, so the frame and the zone IX asserted below
  // come from the recorded layer itself.
  const Picture picture = picture::DrawLayer(layer.shapes, &layer.table, {"kobrant", "", std::nullopt, ""});
  EXPECT_EQ(picture.features_drawn, 5u);
  EXPECT_NE(picture.crs.find("zone IX"), std::string::npos) << picture.crs;
  ExpectNoOverlap(picture);
  EXPECT_EQ(picture.labels_left_out, 0u);
  const picture::PictureTransform& t = picture.transform;
  for (const Station& s : kTraverse) {
    ASSERT_EQ(CountLabels(picture, s.name), 1u) << s.name;
    // The name beside its point: right or left of it, or a line's height above or below.
    for (const auto& label : picture.labels) {
      if (label.text != s.name) continue;
      // Plane Y is the east axis and plane X the north axis, so the pixel point is (t.X(y),
      // t.Y(x)).
      const double off = std::hypot(label.box.cx - t.X(s.y), label.box.cy - t.Y(s.x));
      // Beside the point, the centre lies at most one half-width plus the 0.3 × 12 gap away
      // sideways, and at most three half-heights plus the gap up or down; for a half-width of 9
      // and a half-height of 6 the bound is hypot(12.6, 21.6), about 25.0.
      EXPECT_LE(off, std::hypot(label.box.half_width + 0.3 * 12.0, 3.0 * label.box.half_height + 0.3 * 12.0))
          << s.name;
    }
    // The vertex itself where its plane coordinates put it, in tenths of a pixel.
    const std::string move = "M" + std::to_string(std::llround(t.X(s.y) * 10)) + " " +
                             std::to_string(std::llround(t.Y(s.x) * 10)) + "l";
    // Path coordinates are written in tenths of a pixel and rounded, so a vertex at X 123.46 px
    // appears as "M1235".
    EXPECT_NE(picture.svg.find(move), std::string::npos) << s.name << " " << move;
  }
  // Each leg's side length along it, once.
  for (const char* side : {"103.655", "88.540", "85.479", "81.912", "93.347"})
    EXPECT_EQ(CountLabels(picture, side), 1u) << side;
  // Round scale bar, at most a quarter of the map; north up, true north turned as the zone says.
  const double power = std::pow(10.0, std::floor(std::log10(picture.scale_bar_metres)));
  const double mantissa = picture.scale_bar_metres / power;
  EXPECT_TRUE(mantissa == 1.0 || mantissa == 2.0 || mantissa == 5.0) << picture.scale_bar_metres;
  // The bar in pixels is its length times the scale; the 1e-9 absorbs rounding at the limit.
  EXPECT_LE(picture.scale_bar_metres * t.scale, (picture.width - 210.0) / 4.0 + 1e-9);
  ASSERT_TRUE(picture.convergence_deg.has_value());
  // The middle of the drawing area turned back into plane coordinates: half the area's pixel
  // height below the top edge's northing, divided by the scale.
  const double centre_n = t.north1 - (picture.height - 76.0 - t.top) / 2.0 / t.scale;
  const double centre_e = t.east0 + (picture.width - 120.0 - t.left) / 2.0 / t.scale;
  // The picture's convergence has to be the one the zone IX inverse gives at that middle point,
  // within 1e-9 degrees.
  EXPECT_NEAR(*picture.convergence_deg, survey::PlaneToGeographic(centre_n, centre_e, 9).Conv, 1e-9);
  EXPECT_LT(*picture.convergence_deg, 0.0);  // east of the central meridian
}

// A block of 3 x 4 parcels of 20 m, in plane zone IX, each labelled by its lot number.
std::string WriteParcels(const ScratchDir& scratch, std::vector<std::string>& names) {
  using namespace test::shape;
  Bytes shp = Header(5, -1, {0, 0, 60, 80});
  std::vector<test::table::RowSpec> rows;
  // Parcels are numbered 1 to 12 row by row, column varying fastest.
  int n = 0;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Parcel 5, for example, is row 1 and column 1, so its corner is (-4980, 3020).
      const double x0 = -5000.0 + col * 20.0, y0 = 3000.0 + row * 20.0;
      // Each ring ends on its first vertex, so it closes.
      LineRecord(shp, ++n, 5, {0}, {{x0, y0}, {x0, y0 + 20}, {x0 + 20, y0 + 20}, {x0 + 20, y0}, {x0, y0}});
      // Parcel 5's table value is the Shift-JIS name, while names keeps its UTF-8 form, which is
      // what the drawn label must read.
      const std::string name = n == 5 ? test::table::kYamadaSjis + "1" : "1203-" + std::to_string(n);
      names.push_back(n == 5 ? test::table::kYamadaUtf8 + "1" : name);
      // Padded to 16 bytes, the width given to the CHIBAN field below.
      rows.push_back({' ', test::table::LeftAligned(name, 16)});
    }
  }
  // Run only after every record has been appended.
  SetFileLength(shp);
  const std::string base = scratch / "parcels";
  test::support::WriteBytes(base + ".shp", shp);
  test::support::WriteBytes(base + ".dbf",
                            test::table::Build({{{"CHIBAN", 'C', 16, 0}}, rows, std::nullopt, std::nullopt}));
  return base;
}

TEST(MapPictureTest, ParcelsAreLabelledByTheirFieldInsideEachParcel) {
  ScratchDir scratch;
  std::vector<std::string> names;
  const std::string base = WriteParcels(scratch, names);
  Layer layer;
  ASSERT_TRUE(layer.Load(base));
  const Picture picture = picture::DrawLayer(
      layer.shapes, &layer.table,
      {"parcels", R"(PROJCS["JGD2011 / Japan Plane Rectangular CS IX"])", std::nullopt, "CHIBAN"});
  EXPECT_EQ(picture.crs, "JGD2011 / Japan Plane Rectangular CS IX");
  // One label per parcel, in record order, since each label is matched to names by index.
  ASSERT_EQ(picture.labels.size(), names.size());
  ExpectNoOverlap(picture);
  const picture::PictureTransform& t = picture.transform;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& label = picture.labels[i];
    EXPECT_EQ(label.text, names[i]);
    // Index to grid position as in WriteParcels: i % 3 is the column and i / 3 the row.
    const double x0 = -5000.0 + static_cast<double>(i % 3) * 20.0,
                 y0 = 3000.0 + static_cast<double>(i / 3) * 20.0;
    // The box lies strictly inside the parcel; north is up, so the parcel's larger y (y0 + 20)
    // gives the smaller pixel Y and bounds the box's top.
    EXPECT_GT(label.box.cx - label.box.half_width, t.X(x0)) << label.text;
    EXPECT_LT(label.box.cx + label.box.half_width, t.X(x0 + 20)) << label.text;
    EXPECT_GT(label.box.cy - label.box.half_height, t.Y(y0 + 20)) << label.text;
    EXPECT_LT(label.box.cy + label.box.half_height, t.Y(y0)) << label.text;
    // On the parcel's middle, where there is room.
    EXPECT_NEAR(label.box.cx, t.X(x0 + 10), 1e-9) << label.text;
    EXPECT_NEAR(label.box.cy, t.Y(y0 + 10), 1e-9) << label.text;
  }
  // The Shift-JIS table value comes out in the picture as UTF-8.
  EXPECT_NE(picture.svg.find("山田1"), std::string::npos);
  EXPECT_NE(picture.svg.find("fill=\"#cfe2f3\""), std::string::npos);
}

// A polyline layer of survey lines, written from bytes: coordinates as given.
std::string WriteSurveyLines(const ScratchDir& scratch, const std::vector<std::array<double, 4>>& lines,
                             const std::string& name = "lines") {
  using namespace test::shape;
  Bytes shp = Header(3, -1);
  std::vector<test::table::RowSpec> rows;
  int n = 0;
  for (const auto& l : lines) {
    LineRecord(shp, ++n, 3, {0}, {{l[0], l[1]}, {l[2], l[3]}});
    // Consecutive lines share an end name (line n ends at P n+1, where line n+1 starts).
    rows.push_back({' ', test::table::RightAligned(std::to_string(n), 10) +
                             test::table::LeftAligned("P" + std::to_string(n), 20) + std::string(16, ' ') +
                             test::table::LeftAligned("P" + std::to_string(n + 1), 20) +
                             std::string(16, ' ') + test::table::RightAligned("12.345", 12) +
                             test::table::RightAligned("12.345", 12) + test::table::LeftAligned("a", 20)});
  }
  SetFileLength(shp);
  const std::string base = scratch / name;
  test::support::WriteBytes(base + ".shp", shp);
  test::support::WriteBytes(
      base + ".dbf", test::table::Build({test::table::ProductFields(), rows, std::nullopt, std::nullopt}));
  return base;
}

TEST(MapPictureTest, CrowdedLabelsAreLeftOutNotOverlapped) {
  ScratchDir scratch;
  // A fan of 120 legs from one spot, 3 m long, plane coordinates.
  std::vector<std::array<double, 4>> lines;
  // Lines fan out every 3 degrees to a 3 m circle about (500, 500); starts move 0.05 m apart, e.g.
  // i = 30 runs from (501.5, 500) to (500, 503).
  for (int i = 0; i < 120; ++i) {
    const double a = i * 2.0 * M_PI / 120.0;
    lines.push_back({500.0 + 0.05 * i, 500.0, 500.0 + 3.0 * std::cos(a), 500.0 + 3.0 * std::sin(a)});
  }
  Layer layer;
  ASSERT_TRUE(layer.Load(WriteSurveyLines(scratch, lines)));
  const Picture picture = picture::DrawLayer(layer.shapes, &layer.table, {"fan", "", std::nullopt, ""});
  ExpectNoOverlap(picture);
  // With 120 labels in a few metres some must be left out, and the picture has to state so in its
  // text.
  EXPECT_GT(picture.labels_left_out, 0u);
  EXPECT_GT(picture.labels.size(), 10u);
  EXPECT_NE(picture.svg.find("labels left out for room"), std::string::npos);
}

TEST(MapPictureTest, BigLayersAreMergedIntoFewPathsWithoutLabels) {
  ScratchDir scratch;
  std::vector<std::array<double, 4>> lines;
  // One feature past the labelling limit is enough to turn labels off.
  const std::size_t count = picture::kMaxLabelledFeatures + 1;
  for (std::size_t i = 0; i < count; ++i) {
    // 150 lines per row, 7 m apart; feature 150 starts a new row at (0, 7).
    const double x = static_cast<double>(i % 150) * 7.0, y = static_cast<double>(i / 150) * 7.0;
    lines.push_back({x, y, x + 5.0, y + 3.0});
  }
  Layer layer;
  ASSERT_TRUE(layer.Load(WriteSurveyLines(scratch, lines)));
  const Picture picture = picture::DrawLayer(layer.shapes, &layer.table, {"big", "", std::nullopt, ""});
  EXPECT_TRUE(picture.labels_omitted);
  EXPECT_TRUE(picture.labels.empty());
  EXPECT_NE(picture.svg.find("no labels: more than 20000 features"), std::string::npos);
  std::size_t paths = 0;
  // Searching again from at + 1 finds the next "<path" without finding the same one twice.
  for (std::size_t at = picture.svg.find("<path"); at != std::string::npos;
       at = picture.svg.find("<path", at + 1))
    ++paths;
  // The lines in ceil(20001 / 4096) = 5 elements, the grid north arrow's head (no zone known,
  // so no true north).
  EXPECT_EQ(paths, 5u + 1u);
  // The merged paths must stay within an average of 40 bytes of picture per feature.
  EXPECT_LE(static_cast<double>(picture.svg.size()) / static_cast<double>(count), 40.0);
}

TEST(MapPictureTest, SharesDrawnOnThreadsOfTheirOwnMakeTheSamePicture) {
  ScratchDir scratch;
  // Lines past two path elements (4096 subpaths each), whose ends fall inside the shares.
  std::vector<std::array<double, 4>> lines;
  for (std::size_t i = 0; i < 9000; ++i) {
    // 90 lines per row, so 9000 lines fill 100 rows.
    const double x = static_cast<double>(i % 90) * 7.0, y = static_cast<double>(i / 90) * 7.0;
    lines.push_back({x, y, x + 5.0, y - 3.0});
  }
  std::vector<std::string> names;
  // Longitude/latitude points with a null shape and one that cannot be converted.
  using namespace test::shape;
  Bytes shp = Header(1, -1, {139.7, 35.6, 139.8, 35.7});
  PointRecord(shp, 1, 139.70, 35.60);
  NullRecord(shp, 2);
  PointRecord(shp, 3, 139.80, 35.70);
  // Latitude 91 lies beyond the pole and cannot be converted.
  PointRecord(shp, 4, 139.75, 91.0);
  PointRecord(shp, 5, 139.72, 35.65);
  SetFileLength(shp);
  test::support::WriteBytes(scratch / "points.shp", shp);
  const struct {
    const char* what;
    std::string base;
    bool labelled;
    picture::PictureOptions options;
  } cases[] = {
      {"lines without labels", WriteSurveyLines(scratch, lines), false, {"lines", "", std::nullopt, ""}},
      {"a traverse with its survey labels", RecordTraverse(scratch), true, {"kobrant", "", std::nullopt, ""}},
      {"parcels labelled by a field",
       WriteParcels(scratch, names),
       true,
       {"parcels", "", std::nullopt, "CHIBAN"}},
      {"points, some left out",
       scratch / "points",
       false,
       {"points", R"(GEOGCS["JGD2011"])", std::nullopt, ""}},
  };
  for (const auto& c : cases) {
    Layer layer;
    ASSERT_TRUE(layer.shapes.Init(c.base + ".shp") && layer.shapes.FileRead()) << c.what;
    // The table is read only for labelled cases; no .dbf is written for the points.
    ASSERT_TRUE(!c.labelled || (layer.table.Init(c.base + ".dbf") && layer.table.FileRead())) << c.what;
    picture::PictureOptions options = c.options;
    // One share gives the reference picture that every split must reproduce.
    options.max_shares = 1;
    const Picture one = picture::DrawLayer(layer.shapes, c.labelled ? &layer.table : nullptr, options);
    for (const std::size_t shares : {2U, 3U, 7U}) {
      // One record per share splits even the five-point layer across every share allowed.
      options.records_per_share = 1;
      options.max_shares = shares;
      const Picture many = picture::DrawLayer(layer.shapes, c.labelled ? &layer.table : nullptr, options);
      // The whole picture must match byte for byte, not only the counts below.
      EXPECT_EQ(many.svg, one.svg) << c.what << ", " << shares << " shares";
      EXPECT_EQ(many.features_drawn, one.features_drawn) << c.what;
      EXPECT_EQ(many.features_skipped, one.features_skipped) << c.what;
      EXPECT_EQ(many.labels.size(), one.labels.size()) << c.what;
    }
  }
}

TEST(MapPictureTest, NullAndUnconvertibleShapesAreLeftOut) {
  ScratchDir scratch;
  using namespace test::shape;
  Bytes shp = Header(1, -1, {139.7, 35.6, 139.8, 35.7});
  PointRecord(shp, 1, 139.70, 35.60);
  NullRecord(shp, 2);
  PointRecord(shp, 3, 139.80, 35.70);
  PointRecord(shp, 4, 139.75, 91.0);   // beyond the pole
  PointRecord(shp, 5, 139.72, 35.65);  // moves up in place of the one left out
  SetFileLength(shp);
  const std::string base = scratch / "points";
  test::support::WriteBytes(base + ".shp", shp);
  clsMainFile shapes;
  ASSERT_TRUE(shapes.Init(base + ".shp") && shapes.FileRead()) << shapes.LastError();
  // A geographic .prj: the point beyond the pole is a longitude/latitude out of range.
  const Picture picture =
      picture::DrawLayer(shapes, nullptr, {"points", R"(GEOGCS["JGD2011"])", std::nullopt, ""});
  // Of five records, the null shape is neither drawn nor counted as skipped; only the point beyond
  // the pole is skipped.
  EXPECT_EQ(picture.features_drawn, 3u);
  EXPECT_EQ(picture.features_skipped, 1u);
  // The last point drawn where the zone puts it.
  const auto plane = picture::LayerFrame::Choose("", {139.7, 35.6, 139.8, 35.7}, 9).ToPlane(139.72, 35.65);
  ASSERT_TRUE(plane.has_value());
  // The point's mark begins 25 tenths left of and above the point and is 50 tenths wide, so the
  // string fixes where it was drawn.
  const std::string mark = "M" + std::to_string(std::llround(picture.transform.X(plane->east) * 10) - 25) +
                           " " + std::to_string(std::llround(picture.transform.Y(plane->north) * 10) - 25) +
                           "h50";
  EXPECT_NE(picture.svg.find(mark), std::string::npos) << mark;
  EXPECT_NE(picture.crs.find("zone IX"), std::string::npos);
  EXPECT_NE(picture.svg.find("points \u2014 3 features (1 not convertible, left out)"), std::string::npos);
}

TEST(MapPictureTest, OddTextIsEscapedAndAnEmptyLayerStillDraws) {
  ScratchDir scratch;
  std::vector<std::string> names;
  Layer layer;
  ASSERT_TRUE(layer.Load(WriteParcels(scratch, names)));
  const Picture picture =
      picture::DrawLayer(layer.shapes, &layer.table, {"a<b>&\"c\"\x01\xFF", "", std::nullopt, "CHIBAN"});
  // The markup characters become entities, and each of the two odd bytes becomes U+FFFD.
  EXPECT_NE(picture.svg.find("<title>a&lt;b&gt;&amp;&quot;c&quot;\uFFFD\uFFFD</title>"), std::string::npos);

  clsMainFile empty;
  using namespace test::shape;
  // A header and no records at all.
  Bytes shp = Header(3, -1);
  SetFileLength(shp);
  test::support::WriteBytes(scratch / "empty.shp", shp);
  ASSERT_TRUE(empty.Init(scratch / "empty.shp") && empty.FileRead());
  const Picture blank = picture::DrawLayer(empty, nullptr, {"empty", "", std::nullopt, ""});
  EXPECT_EQ(blank.features_drawn, 0u);
  EXPECT_NE(blank.svg.find("</svg>"), std::string::npos);
}

TEST(MapPictureTest, CoordinatesFarBeyondAnyPlaneStillDraw) {
  // Coordinates where a 20 m step is below the spacing of doubles (1e20: 16384), one where
  // the extent itself overflows, and the largest doubles.
  for (const double far : {1e20, 1e300, 1.7976931348623157e308}) {
    ScratchDir scratch;
    using namespace test::shape;
    Bytes shp = Header(1, -1);
    PointRecord(shp, 1, far, far);
    PointRecord(shp, 2, -far, far);
    // A neighbour a relative 1e-15 away, only a few doubles apart.
    PointRecord(shp, 3, far, far * (1.0 - 1e-15));
    SetFileLength(shp);
    test::support::WriteBytes(scratch / "far.shp", shp);
    clsMainFile shapes;
    ASSERT_TRUE(shapes.Init(scratch / "far.shp") && shapes.FileRead()) << shapes.LastError();
    const Picture picture = picture::DrawLayer(shapes, nullptr, {"far", "", std::nullopt, ""});
    // Every far point is still counted as drawn, and the picture ends with its closing tag.
    EXPECT_EQ(picture.features_drawn, 3u) << far;
    EXPECT_NE(picture.svg.find("</svg>"), std::string::npos) << far;
  }
}

TEST(MapPictureTest, RoundLengths) {
  const struct {
    double limit, length;
  } cases[] = {{1.0, 1.0},   {1.99, 1.0},  {2.0, 2.0},       {4.9, 2.0}, {5.0, 5.0}, {9.99, 5.0},
               {10.0, 10.0}, {0.07, 0.05}, {2345.0, 2000.0}, {0.0, 1.0}, {-3.0, 1.0}};
  // The largest of 1, 2 or 5 times a power of ten not above the limit, e.g. 2345 gives 2000 and
  // 0.07 gives 0.05; a limit of zero or below gives 1.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(picture::RoundLengthBelow(c.limit), c.length) << c.limit;
}

}  // namespace
