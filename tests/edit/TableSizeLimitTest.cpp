// A session refuses lines whose rows would take the table past the 4 GiB it is read with
// when they are added, before any of the layer's files is written: the main file, written
// first, would otherwise be replaced for a table that cannot follow.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "edit/LineSource.h"
#include "edit/TempPath.h"
#include "edit/clsEdit.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/ScratchDir.h"

namespace {

// The template's rows take 127 bytes: 34 million of them pass 4 GiB, while their two-point
// lines stay within the main file's 2^31 words.
constexpr std::size_t kTooManyLines = 34'000'000;

// Lines that are only counted: every one the same two points, no values.
class CountedLines final : public edit::LineSource {
 public:
  explicit CountedLines(std::size_t count) : count_(count) {}
  std::size_t LineCount() const override { return count_; }
  std::span<const MapPoint> LinePoints(std::size_t) const override { return points_; }
  std::size_t FedRowCount() const override { return count_; }
  std::span<const std::string_view> RowKeys() const override { return {}; }
  void RowValues(std::size_t, std::span<table::FedValue>) const override {}

 private:
  std::size_t count_;
  std::vector<MapPoint> points_ = {{139.0, 35.0}, {139.001, 35.001}};
};

TEST(TableSizeLimit, LinesThatWouldPassTheReadableTableAreRefusedWhenAdded) {
  test::support::ScratchDir dir;
  const std::string folder = dir.path() + "/a/";
  mkdir(folder.c_str(), 0777);
  mkdir((folder + "Temp").c_str(), 0777);
  test::support::CopyTemplateLayer(dir.path() + "/a", "kobrant", 3);
  const std::vector<std::uint8_t> shp_before = test::support::ReadBytes(folder + "kobrant.shp");
  basMain::strTempPath = folder + "Temp/";

  test::support::FaultyFileSystem files;
  platform::ScopedFileSystem installed(files);
  clsEdit edit;
  ASSERT_TRUE(edit.BeginEdit("kobrant", folder));
  const int written_before = files.Calls(test::support::FsOp::kWriteFile);
  const CountedLines lines(kTooManyLines);
  std::int64_t first_id = 0;
  EXPECT_FALSE(edit.AddLines(lines, &first_id));
  EXPECT_NE(edit.LastError().Message().find("4 GiB"), std::string::npos) << edit.LastError().Message();
  EXPECT_TRUE(edit.EndEdit(false));
  EXPECT_EQ(files.Calls(test::support::FsOp::kWriteFile), written_before) << "no file written for the lines";
  EXPECT_EQ(test::support::ReadBytes(folder + "kobrant.shp"), shp_before);
}

}  // namespace
