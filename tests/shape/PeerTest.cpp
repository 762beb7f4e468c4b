// Outside oracles: shapelib's shpdump and GDAL's ogrinfo read the layers we write, and we
// read the layers shapelib's own tools write.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "shape/ShapeFixtures.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "support/DbfBytes.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::shape::Bytes;

// A table with one numeric field ID and `rows` rows 1..rows: the peers want a .dbf beside
// the .shp, with one row per shape.
std::vector<std::uint8_t> MinimalDbf(int rows) {
  test::table::TableLayout layout;
  layout.fields = {{"ID", 'N', 10, 0}};
  for (int row = 1; row <= rows; ++row)
    layout.rows.push_back({' ', test::table::RightAligned(std::to_string(row), 10)});
  return test::table::Build(layout);
}

std::string G(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

struct Layer {
  const char* name;
  std::int32_t shape_type;
  std::function<std::int32_t(clsMainFile&, const PointCollection&)> add;
  std::vector<PointCollection> shapes;
  std::vector<std::string> ogr_geometries;  // as ogrinfo prints them
};

std::vector<Layer> Layers() {
  return {
      {"points",
       1,
       [](clsMainFile& f, const PointCollection& c) { return f.AddPoint(c.Item(1)); },
       {{{137.125, 36.5}}, {{137.0000001, 35.9999999}}},
       {"POINT (137.125 36.5)", "POINT (137.0000001 35.9999999)"}},
      {"lines",
       3,
       [](clsMainFile& f, const PointCollection& c) { return f.AddLine(c); },
       {{{137.125, 36.5}, {137.25, 36.75}}, {{137.5, 36.0}, {137.0000001, 36.1234567}, {137.75, 36.25}}},
       {"LINESTRING (137.125 36.5,137.25 36.75)",
        "LINESTRING (137.5 36.0,137.0000001 36.1234567,137.75 36.25)"}},
      // Outer rings clockwise, as the format wants them.
      {"polygons",
       5,
       [](clsMainFile& f, const PointCollection& c) { return f.AddPolygon(c); },
       {{{137.0, 36.0}, {137.0, 36.5}, {137.5, 36.5}, {137.5, 36.0}}},
       {"POLYGON ((137 36,137.0 36.5,137.5 36.5,137.5 36.0,137 36))"}},
  };
}

// Writes the layer with our engine from an empty template of the same shape type.
void WriteLayer(const test::support::ScratchDir& dir, const Layer& layer) {
  const std::string base = dir / layer.name;
  test::support::WriteBytes(base + ".shp", test::shape::Header(layer.shape_type));
  test::support::WriteBytes(base + ".shx", test::shape::Header(layer.shape_type));
  test::support::WriteBytes(base + ".dbf", MinimalDbf(static_cast<int>(layer.shapes.size())));
  clsMainFile main;
  clsIndexFile index;
  ASSERT_TRUE(main.Init(base + ".shp") && main.FileRead());
  ASSERT_TRUE(index.Init(base + ".shx") && index.FileRead());
  for (const PointCollection& shape : layer.shapes) {
    const std::int32_t length = layer.add(main, shape);
    ASSERT_NE(length, 0);
    ASSERT_TRUE(index.Add(length));
  }
  ASSERT_TRUE(main.GetBound());
  ASSERT_TRUE(main.FileWrite());
  ASSERT_TRUE(index.SetOffset());
  ASSERT_TRUE(index.SetBound(main.FileHeader()));
  ASSERT_TRUE(index.FileWrite());
}

bool MentionsTrouble(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("error") != std::string::npos || text.find("warning") != std::string::npos ||
         text.find("corrupt") != std::string::npos;
}

TEST(Peers, ShpdumpReadsWhatWeWrite) {
  if (!test::support::HaveTool("shpdump")) GTEST_SKIP() << "shapelib's shpdump is not installed";
  test::support::ScratchDir dir;
  for (const Layer& layer : Layers()) {
    WriteLayer(dir, layer);
    std::string out;
    ASSERT_EQ(test::support::RunCommand("shpdump -validate '" + (dir / layer.name) + ".shp' 2>&1", &out), 0)
        << out;
    EXPECT_FALSE(MentionsTrouble(out)) << out;
    EXPECT_NE(out.find("# of Shapes: " + std::to_string(layer.shapes.size())), std::string::npos) << out;
    for (const PointCollection& shape : layer.shapes) {
      for (const MapPoint& p : shape) {
        EXPECT_NE(out.find("(" + G(p.X) + "," + G(p.Y) + ", 0)"), std::string::npos) << layer.name << "\n"
                                                                                     << out;
      }
    }
  }
}

TEST(Peers, OgrinfoReadsWhatWeWrite) {
  if (!test::support::HaveTool("ogrinfo")) GTEST_SKIP() << "GDAL's ogrinfo is not installed";
  test::support::ScratchDir dir;
  for (const Layer& layer : Layers()) {
    WriteLayer(dir, layer);
    std::string out;
    ASSERT_EQ(test::support::RunCommand("ogrinfo -al '" + (dir / layer.name) + ".shp' 2>&1", &out), 0) << out;
    EXPECT_FALSE(MentionsTrouble(out)) << out;
    EXPECT_NE(out.find("Feature Count: " + std::to_string(layer.shapes.size())), std::string::npos) << out;
    for (const std::string& geometry : layer.ogr_geometries) {
      EXPECT_NE(out.find(geometry), std::string::npos) << geometry << "\n" << out;
    }
  }
}

TEST(Peers, WeReadWhatShapelibsToolsWrite) {
  if (!test::support::HaveTool("shpcreate") || !test::support::HaveTool("shpadd")) {
    GTEST_SKIP() << "shapelib's shpcreate/shpadd are not installed";
  }
  test::support::ScratchDir dir;
  const std::string base = dir / "made";
  ASSERT_EQ(test::support::RunCommand("cd '" + dir.path() +
                                      "' && shpcreate made arc && "
                                      "shpadd made 137.1 36.1 137.25 36.3 && "
                                      "shpadd made 1 2 3 4 + 5 6 7 8 9 10"),
            0);
  clsMainFile main;
  clsIndexFile index;
  ASSERT_TRUE(main.Init(base + ".shp") && main.FileRead());
  ASSERT_TRUE(index.Init(base + ".shx") && index.FileRead());
  EXPECT_EQ(main.FileHeader()->ShapeType, 3);
  EXPECT_EQ(main.FileHeader()->Xmin, 1);
  EXPECT_EQ(main.FileHeader()->Xmax, 137.25);
  ASSERT_EQ(main.RecordCount(), 2);
  const auto first = main.LineRecord(1);
  EXPECT_EQ(std::vector<clsPoint>(first->Points.begin(), first->Points.end()),
            (std::vector<clsPoint>{{137.1, 36.1}, {137.25, 36.3}}));
  const auto second = main.LineRecord(2);
  EXPECT_EQ(std::vector<std::int32_t>(second->Parts.begin(), second->Parts.end()),
            (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(second->Points.size(), 5u);
  EXPECT_EQ(second->Points[4], (clsPoint{9, 10}));
  // Their index agrees with what our SetOffset computes from the content lengths.
  ASSERT_EQ(index.EntryCount(), 2);
  const clsIndexRecord before[] = {*index.Entry(1), *index.Entry(2)};
  EXPECT_EQ(before[0].DataLength, main.RecordHeader(1)->DataLength);
  ASSERT_TRUE(index.SetOffset());
  EXPECT_EQ(*index.Entry(1), before[0]);
  EXPECT_EQ(*index.Entry(2), before[1]);
  // And our write of their file is byte-identical but for the reserved header bytes.
  Bytes original = test::support::ReadBytes(base + ".shp");
  std::fill(original.begin() + 4, original.begin() + 24, 0);
  ASSERT_TRUE(main.FileWrite());
  EXPECT_EQ(test::support::ReadBytes(base + ".shp"), original);
}

}  // namespace
