// Lines streamed into a session (AddLines) are stored exactly as the same lines added one by
// one (AddLine with their attribute strings): the same bytes in all three files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/NumberText.h"
#include "edit/LineSource.h"
#include "edit/TempPath.h"
#include "edit/clsEdit.h"
#include "platform/Clock.h"
#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/MessageLog.h"
#include "support/ScratchDir.h"

namespace {

using test::support::ReadBytes;

struct Line {
  std::vector<MapPoint> points;
  std::string name;  // UTF-8
  double angle_deg;
};

// Keys as a caller may give them: one no field takes, one given twice (the first counts)
// and the automatic number's field (the table numbers the rows itself).
constexpr std::string_view kKeys[] = {"S_KIJYUN", "S_HEIKIN", "USER", "NOSUCH", "S_KIJYUN", "ID"};

class Lines final : public edit::LineSource {
 public:
  explicit Lines(std::vector<Line> lines) : lines_(std::move(lines)) {}
  std::size_t LineCount() const override { return lines_.size(); }
  std::span<const MapPoint> LinePoints(std::size_t k) const override { return lines_[k].points; }
  std::size_t FedRowCount() const override { return lines_.size(); }
  std::span<const std::string_view> RowKeys() const override { return kKeys; }
  void RowValues(std::size_t k, std::span<table::FedValue> values) const override {
    values[0] = std::string_view(lines_[k].name);
    values[1] = lines_[k].angle_deg;
    values[2] = std::string_view("surveyor");
    values[3] = std::string_view("x");
    values[4] = std::string_view("second");
    values[5] = std::string_view("99");
  }
  // What AddLine is given for line k.
  std::string Attributes(std::size_t k) const {
    return "S_KIJYUN=" + lines_[k].name + "\tS_HEIKIN=" + numtext::FormatGeneral(lines_[k].angle_deg) +
           "\tUSER=surveyor\tNOSUCH=x\tS_KIJYUN=second\tID=99";
  }

 private:
  std::vector<Line> lines_;
};

class AddLinesTest : public ::testing::Test {
 protected:
  // A layer folder of the template (shape_type) with `earlier` lines stored one by one.
  std::string Folder(const std::string& name, int earlier, int shape_type = 3) {
    const std::string folder = dir_.path() + "/" + name + "/";
    mkdir(folder.c_str(), 0777);
    mkdir((folder + "Temp").c_str(), 0777);
    test::support::CopyTemplateLayer(dir_.path() + "/" + name, "kobrant", shape_type);
    if (earlier > 0) {
      basMain::strTempPath = folder + "Temp/";
      clsEdit edit;
      EXPECT_TRUE(edit.BeginEdit("kobrant", folder));
      for (int i = 0; i < earlier; ++i) {
        PointCollection points{{136.0 + i, 35.0}, {136.5 + i, 35.5}};
        EXPECT_TRUE(edit.AddLine(&points, "S_KIJYUN=E" + std::to_string(i) + "\tS_HEIKIN=1.5"));
      }
      EXPECT_TRUE(edit.EndEdit(true));
    }
    return folder;
  }

  std::vector<std::vector<std::uint8_t>> Bytes(const std::string& folder) const {
    std::vector<std::vector<std::uint8_t>> all;
    for (const char* ext : {".shp", ".shx", ".dbf"}) all.push_back(ReadBytes(folder + "kobrant" + ext));
    return all;
  }

  test::support::ScratchDir dir_;
  test::support::MessageLog log_;
  platform::ScopedToday today_{platform::Date{2026, 12, 13}};
};

TEST_F(AddLinesTest, SameBytesAsAddingOneByOne) {
  const std::vector<Line> lines = {
      {{{137.0, 36.0}, {137.001, 36.002}}, "T1", 123.45678901234567},
      // Double-byte names, one cut at the field's 20 bytes inside a character.
      {{{139.1, 35.2}, {139.0, 35.3}}, "基準点", 0.00000000005},
      {{{139.1, 35.2}, {139.0, 35.3}}, "あいうえおかきくけこさ", 359.99999999999999},
      // More than two points: the box takes all of them.
      {{{140.0, 36.0}, {140.5, 35.5}, {139.5, 36.5}, {140.2, 36.1}}, "", -0.0},
  };
  const Lines source(lines);
  for (const int earlier : {0, 3}) {
    SCOPED_TRACE(earlier);
    const std::string one_by_one = Folder("one" + std::to_string(earlier), earlier);
    const std::string streamed = Folder("all" + std::to_string(earlier), earlier);

    basMain::strTempPath = one_by_one + "Temp/";
    clsEdit edit;
    ASSERT_TRUE(edit.BeginEdit("kobrant", one_by_one));
    for (std::size_t k = 0; k < lines.size(); ++k) {
      PointCollection points;
      for (const MapPoint& p : lines[k].points) points.Add(p);
      ASSERT_TRUE(edit.AddLine(&points, source.Attributes(k)));
    }
    ASSERT_TRUE(edit.EndEdit(true));

    basMain::strTempPath = streamed + "Temp/";
    std::int64_t first_id = 0;
    ASSERT_TRUE(edit.BeginEdit("kobrant", streamed));
    ASSERT_TRUE(edit.AddLines(source, &first_id)) << edit.LastError();
    EXPECT_EQ(first_id, earlier + 1);
    // A write before the end writes the same lines again, not twice over.
    ASSERT_TRUE(edit.FileWrite()) << edit.LastError();
    ASSERT_TRUE(edit.EndEdit(true)) << edit.LastError();

    EXPECT_EQ(Bytes(streamed), Bytes(one_by_one));
    const test::support::LayerState state = test::support::CheckLayer(streamed + "kobrant");
    EXPECT_TRUE(state.consistent) << state.problem;
  }
}

TEST_F(AddLinesTest, ALineThatCannotBeStoredStoresNone) {
  const std::string folder = Folder("layer", 2);
  const auto before = Bytes(folder);
  // The angle's integer digits do not fit S_HEIKIN (16 wide, 10 decimals).
  const Lines source(
      {{{{137.0, 36.0}, {137.1, 36.1}}, "ok", 1.0}, {{{137.0, 36.0}, {137.1, 36.1}}, "big", 1e20}});
  basMain::strTempPath = folder + "Temp/";
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder));
  ASSERT_TRUE(edit.AddLines(source));
  // Nothing else is taken while lines wait to be written.
  PointCollection points{{137.0, 36.0}, {137.1, 36.1}};
  EXPECT_FALSE(edit.AddLine(&points, "S_KIJYUN=x"));
  EXPECT_FALSE(edit.AddLines(source));
  EXPECT_FALSE(edit.EndEdit(true));
  EXPECT_NE(edit.LastError().Message().find("does not fit"), std::string::npos) << edit.LastError().Message();
  EXPECT_EQ(Bytes(folder), before);
}

TEST_F(AddLinesTest, OnlyPolylineLayersTakeLines) {
  const std::string folder = Folder("polygons", 0, 5);
  const Lines source({{{{137.0, 36.0}, {137.1, 36.1}}, "a", 1.0}});
  basMain::strTempPath = folder + "Temp/";
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder));
  EXPECT_FALSE(edit.AddLines(source));
  EXPECT_NE(edit.LastError().Message().find("polyline"), std::string::npos) << edit.LastError().Message();
}

}  // namespace
