// The main file's and the index's reason: each operation clears it, so a success after a
// failure leaves none, and a failure about a record names it beside the words.
#include <gtest/gtest.h>

#include <functional>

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
