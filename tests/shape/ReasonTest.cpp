// The main file's and the index's reason: each operation clears it, so a success after a
// failure leaves none, and a failure about a record names it beside the words.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "shape/ShapeFixtures.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using Call = std::function<bool()>;

struct Case {
  const char* what;
  Call fail;
  Call succeed;
  std::optional<std::int64_t> record;  // the record the failure names, if any
};

class Reasons : public ::testing::Test {
 protected:
  void SetUp() override {
    test::shape::Bytes shp = test::shape::Header(3);
    test::shape::LineRecord(shp, 1, 3, {0}, {{1.0, 1.0}, {2.0, 2.0}});
    test::shape::LineRecord(shp, 2, 3, {0}, {{3.0, 3.0}, {4.0, 4.0}});
    test::shape::SetFileLength(shp);
    test::support::WriteBytes(shp_, shp);
    test::shape::Bytes shx = test::shape::Header(3, 50 + 2 * 4);  // two entries of 4 words
    for (const std::int32_t offset : {50, 94}) {  // each record: 4 header and 40 content words
      test::shape::PutI32BE(shx, offset);
      test::shape::PutI32BE(shx, 40);
    }
    test::support::WriteBytes(shx_, shx);
    ASSERT_TRUE(main_.Init(shp_) && main_.FileRead()) << main_.LastError();
    ASSERT_TRUE(index_.Init(shx_) && index_.FileRead()) << index_.LastError();
  }

  template <typename File>
  static void Check(const File& file, const Case& c) {
    ASSERT_FALSE(c.fail()) << c.what;
    EXPECT_FALSE(file.LastError().ok()) << c.what;
    EXPECT_EQ(file.LastError().record(), c.record) << c.what << ": " << file.LastError();
    ASSERT_TRUE(c.succeed()) << c.what << ": " << file.LastError();
    EXPECT_TRUE(file.LastError().ok()) << c.what << ": " << file.LastError();
  }

  test::support::ScratchDir dir_;
  std::string shp_ = dir_ / "layer.shp";
  std::string shx_ = dir_ / "layer.shx";
  clsMainFile main_;
  clsIndexFile index_;
};

TEST_F(Reasons, MainFileSuccessClearsTheLastFailure) {
  const PointCollection line{{5.0, 5.0}, {6.0, 6.0}};
  const Case cases[] = {
      {"edit of a missing record, then an add", [&] { return main_.EditLine(line, 9) != 0; },
       [&] { return main_.AddLine(line) != 0; }, 9},
      {"point into a line layer, then a bound",
       [&] {
         return main_.EditPoint(MapPoint{1.0, 1.0}, 1) != 0;
       },
       [&] { return main_.GetBound(); }, 1},
      {"delete of a missing record, then a drop", [&] { return main_.Delete(7); },
       [&] { return main_.DropLast(); }, 7},
      {"empty line, then a write", [&] { return main_.AddLine(PointCollection{}) != 0; },
       [&] { return main_.FileWrite(); }, std::nullopt},
      {"bind of a missing file, then a read", [&] { return main_.Init(dir_ / "missing.shp"); },
       [&] { return main_.Init(shp_) && main_.FileRead(); }, std::nullopt},
  };
  for (const Case& c : cases) Check(main_, c);
}

TEST_F(Reasons, IndexSuccessClearsTheLastFailure) {
  const Case cases[] = {
      {"edit of a missing entry, then an add", [&] { return index_.Edit(40, 5); },
       [&] { return index_.Add(40); }, 5},
      {"delete of a missing entry, then offsets", [&] { return index_.Delete(0); },
       [&] { return index_.SetOffset(); }, 0},
      {"no header for the bounds, then a write", [&] { return index_.SetBound(nullptr); },
       [&] { return index_.FileWrite(); }, std::nullopt},
      {"empty entry, then a delete", [&] { return index_.Add(0); }, [&] { return index_.Delete(1); },
       std::nullopt},
  };
  for (const Case& c : cases) Check(index_, c);
}

// A damaged file is refused with the record and the byte beside the words: the header
// field, or the header of the record at fault (in the main file, even where the index
// disagrees), so a caller can point there.  Two point records: at byte 100 and 128.
TEST_F(Reasons, RefusalsSayTheRecordAndTheByte) {
  using test::shape::Bytes;
  const auto points = [](std::int32_t file_code = 9994, std::int32_t shape_type = 1) {
    Bytes shp = test::shape::Header(shape_type, 50, {}, file_code);
    test::shape::PointRecord(shp, 1, 1.5, 2.5);
    test::shape::PointRecord(shp, 2, 3.5, 4.5);
    test::shape::SetFileLength(shp);
    return shp;
  };
  // An index of entries (offset, content length), in words.
  const auto index = [](std::vector<std::pair<std::int32_t, std::int32_t>> entries) {
    Bytes shx = test::shape::Header(1, 50 + 4 * static_cast<std::int32_t>(entries.size()));
    for (const auto& [offset, words] : entries) {
      test::shape::PutI32BE(shx, offset);
      test::shape::PutI32BE(shx, words);
    }
    return shx;
  };
  Bytes negative = points();
  negative[128 + 4] = 0xFF;  // the second record's content length, big-endian
  Bytes line_in_points = points();
  line_in_points[128 + 8] = 3;  // the second record's shape type
  const struct {
    const char* what;
    Bytes shp;
    std::optional<Bytes> shx;
    std::optional<std::int64_t> record;
    std::optional<std::uint64_t> byte;
  } cases[] = {
      {"file code", points(9995), std::nullopt, std::nullopt, 0},
      {"shape type not held", points(9994, 8), std::nullopt, std::nullopt, 32},
      {"negative content length", negative, std::nullopt, 2, 128},
      {"another shape type", line_in_points, std::nullopt, 2, 128},
      {"index gives another length", points(), index({{50, 10}, {64, 11}}), 2, 128},
      {"index puts a record outside", points(), index({{50, 10}, {1000, 10}}), 2, std::nullopt},
      {"index counts otherwise", points(), index({{50, 10}}), std::nullopt, std::nullopt},
      {"shorter than a header", Bytes(60, 0), std::nullopt, std::nullopt, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string base = dir_ / ("damaged" + std::to_string(++n));
    const std::string shp = base + ".shp";
    const std::string shx = base + ".shx";
    test::support::WriteBytes(shp, c.shp);
    if (c.shx) test::support::WriteBytes(shx, *c.shx);
    clsMainFile file;
    ASSERT_TRUE(file.Init(shp)) << c.what;
    ASSERT_FALSE(file.FileRead()) << c.what;
    EXPECT_EQ(file.LastError().file(), shp) << c.what;
    EXPECT_EQ(file.LastError().record(), c.record) << c.what << ": " << file.LastError();
    EXPECT_EQ(file.LastError().byte(), c.byte) << c.what << ": " << file.LastError();
  }
  // The index itself: its file code.
  Bytes bad_index = index({{50, 10}});
  bad_index[3] = 0;
  test::support::WriteBytes(shx_, bad_index);
  ASSERT_TRUE(index_.Init(shx_));
  ASSERT_FALSE(index_.FileRead());
  EXPECT_EQ(index_.LastError().byte(), 0u) << index_.LastError();
  EXPECT_FALSE(index_.LastError().record().has_value()) << index_.LastError();
}

// Looking at a damaged file is no failure: what was left out is a warning of its own.
TEST_F(Reasons, DamageLeftOutIsAWarningNotAFailure) {
  test::shape::Bytes shp = test::shape::Header(1);
  test::shape::PointRecord(shp, 1, 1.5, 2.5);
  test::shape::PointRecord(shp, 2, 3.5, 4.5);
  shp.resize(shp.size() - 8);
  test::support::WriteBytes(dir_ / "cut.shp", shp);
  clsMainFile cut;
  ASSERT_TRUE(cut.Init(dir_ / "cut.shp"));
  EXPECT_FALSE(cut.FileRead());
  ASSERT_TRUE(cut.FileReadUpToDamage());
  EXPECT_TRUE(cut.LastError().ok()) << cut.LastError();
  EXPECT_EQ(cut.Warning().rfind(dir_ / "cut.shp: ", 0), 0u) << cut.Warning();
  ASSERT_TRUE(cut.Init(shp_) && cut.FileReadUpToDamage());
  EXPECT_EQ(cut.Warning(), "") << "a whole file leaves no warning of the last one";
}

}  // namespace
