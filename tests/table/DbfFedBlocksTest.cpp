// Rows fed to a table write are built in blocks, on two threads where the feed allows it:
// whatever the block size and the threads, the file is the one Add and FileWrite make from
// the same rows, and a row that cannot be stored fails the write with the same reason.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/NumberText.h"
#include "platform/Clock.h"
#include "support/DbfBytes.h"
#include "support/Files.h"
#include "support/ScratchDir.h"
#include "table/clsDbfFile.h"

namespace {

using test::table::LeftAligned;
using test::table::RightAligned;
using test::table::TableLayout;

constexpr platform::Date kSeptember25th2011{2011, 9, 25};
constexpr std::array<std::string_view, 2> kKeys = {"NAME", "VAL"};

// Row k: a name and a number; the number of row bad_row (if any) is too wide for its field.
class Rows final : public table::RowFeed {
 public:
  Rows(std::size_t count, bool any_thread, std::size_t bad_row = SIZE_MAX)
      : any_thread_(any_thread), bad_row_(bad_row) {
    for (std::size_t k = 0; k < count; ++k) names_.push_back("p" + std::to_string(k));
  }
  std::size_t FedRowCount() const override { return names_.size(); }
  std::span<const std::string_view> RowKeys() const override { return kKeys; }
  void RowValues(std::size_t k, std::span<table::FedValue> values) const override {
    values[0] = std::string_view(names_[k]);
    values[1] = Value(k);
  }
  bool RowsFromAnyThread() const override { return any_thread_; }
  double Value(std::size_t k) const { return k == bad_row_ ? 1e12 : static_cast<double>(k) * 1.25 - 7.5; }
  const std::string& Name(std::size_t k) const { return names_[k]; }

 private:
  std::vector<std::string> names_;
  bool any_thread_;
  std::size_t bad_row_;
};

class DbfFedBlocks : public ::testing::Test {
 protected:
  // A table of two rows whose last automatic number is last_number, in a field of id_width.
  void Make(const std::string& last_number, std::uint8_t id_width) {
    TableLayout layout;
    layout.fields = {{"ID", 'N', id_width, 0}, {"NAME", 'C', 6, 0}, {"VAL", 'N', 9, 3}};
    for (const std::string& id : {std::string("1"), last_number})
      layout.rows.push_back(
          {' ', RightAligned(id, id_width) + LeftAligned("x", 6) + RightAligned("0.000", 9)});
    input_ = test::table::Build(layout);
  }
  // The file Add and FileWrite make of the rows, or the reason Add refuses one.
  std::vector<std::uint8_t> ThroughAdd(const Rows& rows, bool& refused) {
    test::support::WriteBytes(path_, input_);
    clsDbfFile table;
    EXPECT_TRUE(table.Init(path_) && table.FileRead());
    refused = false;
    for (std::size_t k = 0; k < rows.FedRowCount() && !refused; ++k) {
      refused = !table.Add("NAME=" + rows.Name(k) + "\tVAL=" + numtext::FormatGeneral(rows.Value(k)));
    }
    EXPECT_TRUE(refused || table.FileWrite());
    return test::support::ReadBytes(path_);
  }
  // The file FileWriteWith makes, blocks of block_rows rows; reason: its failure's.
  std::vector<std::uint8_t> Fed(const Rows& rows, std::size_t block_rows, std::string& reason) {
    test::support::WriteBytes(path_, input_);
    clsDbfFile table;
    EXPECT_TRUE(table.Init(path_) && table.FileRead());
    table.SetFedBlockRows(block_rows);
    reason = table.FileWriteWith(rows, false) ? std::string() : table.LastError().Message();
    return test::support::ReadBytes(path_);
  }

  test::support::ScratchDir dir_;
  std::string path_ = dir_ / "kobrant.dbf";
  std::vector<std::uint8_t> input_;
  platform::ScopedToday today_{kSeptember25th2011};
};

constexpr std::size_t kRows = 23;
// One block, many blocks (odd and even counts, a last block cut short), a row a block.
constexpr std::array<std::size_t, 5> kBlockRows = {1000, 1, 2, 5, 8};

TEST_F(DbfFedBlocks, EveryBlockSizeWritesTheFileAddWrites) {
  const struct {
    const char* what;
    std::string last_number;
    std::uint8_t id_width;
  } cases[] = {
      {"whole numbers counted on", "41", 10},
      {"from a negative number", "-12", 10},
      {"from a number with decimals: each counted from the text before", "2.5", 10},
      {"up to the widest number of 15 digits", "999999999999970", 16},
      {"from a tenth, where each number is read back from its text", "0.1", 10},
  };
  for (const auto& c : cases) {
    Make(c.last_number, c.id_width);
    bool refused = false;
    const std::vector<std::uint8_t> expected = ThroughAdd(Rows(kRows, false), refused);
    ASSERT_FALSE(refused) << c.what;
    for (const bool any_thread : {false, true}) {
      for (const std::size_t block_rows : kBlockRows) {
        std::string reason;
        EXPECT_EQ(Fed(Rows(kRows, any_thread), block_rows, reason), expected)
            << c.what << ", blocks of " << block_rows << (any_thread ? ", two threads" : "");
        EXPECT_EQ(reason, "") << c.what;
      }
    }
  }
}

TEST_F(DbfFedBlocks, TheFirstRowThatCannotBeStoredFailsTheWriteAlike) {
  const struct {
    const char* what;
    std::string last_number;
    std::uint8_t id_width;
    std::size_t bad_row;
  } cases[] = {
      {"a value too wide in a middle row", "41", 10, 11},
      {"a value too wide in the first row", "41", 10, 0},
      {"a value too wide in the last row", "41", 10, kRows - 1},
      {"automatic numbers outgrowing their field", "90", 2, SIZE_MAX},
      {"both: the number fails first", "90", 2, 15},
  };
  for (const auto& c : cases) {
    Make(c.last_number, c.id_width);
    std::string first_reason;
    Fed(Rows(kRows, false, c.bad_row), kBlockRows[0], first_reason);
    ASSERT_NE(first_reason, "") << c.what;
    for (const bool any_thread : {false, true}) {
      for (const std::size_t block_rows : kBlockRows) {
        std::string reason;
        EXPECT_EQ(Fed(Rows(kRows, any_thread, c.bad_row), block_rows, reason), input_)
            << c.what << ": the file is kept as it was";
        EXPECT_EQ(reason, first_reason) << c.what << ", blocks of " << block_rows;
      }
    }
  }
}

}  // namespace
