// Writing a table back: the bytes that change (date, reserved bytes, deleted rows) and the
// ones that must not, fitting values to their width in bytes, and write failures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "support/DbfBytes.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/ScratchDir.h"
#include "table/clsDbfFile.h"

namespace {

using test::table::LeftAligned;
using test::table::RightAligned;
using test::table::RowSpec;
using test::table::TableLayout;

constexpr platform::Date kSeptember25th2011{2011, 9, 25};

class DbfWrite : public ::testing::Test {
 protected:
  void Load(const std::vector<std::uint8_t>& bytes) {
    test::support::WriteBytes(path_, bytes);
    ASSERT_TRUE(table_.Init(path_));
    ASSERT_TRUE(table_.FileRead());
  }
  std::vector<std::uint8_t> Written() {
    EXPECT_TRUE(table_.FileWrite());
    return test::support::ReadBytes(path_);
  }
  // The field bytes of row (from 1) in a written file of the given layout.
  static std::string RowBytes(const std::vector<std::uint8_t>& file, std::size_t fields,
                              std::size_t row_bytes, int row) {
    const std::size_t start = 32 + 32 * fields + 1 + row_bytes * static_cast<std::size_t>(row - 1);
    return std::string(file.begin() + static_cast<std::ptrdiff_t>(start),
                       file.begin() + static_cast<std::ptrdiff_t>(start + row_bytes));
  }

  test::support::ScratchDir dir_;
  std::string path_ = dir_ / "kobrant.dbf";
  clsDbfFile table_;
  platform::ScopedToday today_{kSeptember25th2011};
};

TEST_F(DbfWrite, UnchangedTableComesBackWithTheSameBytesExceptDateAndReserved) {
  TableLayout layout;
  layout.fields = {{"ID", 'N', 10, 0}, {"NAME", 'C', 12, 0}, {"KYUMEN", 'N', 12, 3}, {"MEMO", 'C', 6, 0}};
  layout.rows = {
      {' ', RightAligned("1", 10) + LeftAligned(test::table::kYamadaSjis + test::table::kWaveSjis, 12) +
                RightAligned("1.500", 12) + "abc\x81\x40\x93"},
      {' ', RightAligned("2", 10) +
                LeftAligned(test::table::kTakasakiSjis + test::table::kCircledOneSjis, 12) +
                RightAligned("-0.250", 12) +
                std::string("\x80\xA0\xFD\xFF\0\x81", 6)},  // bytes that are no code page 932 text
      {' ', RightAligned("3", 10) + LeftAligned("\xB1\xB2 plain", 12) + RightAligned("", 12) + "      "},
  };
  std::vector<std::uint8_t> input = test::table::Build(layout);
  input[1] = 99, input[2] = 1, input[3] = 2;                                        // an older date
  for (const std::size_t i : {12u, 13u, 16u, 20u, 27u, 30u, 31u}) input[i] = 0xEE;  // reserved header bytes
  for (std::size_t field = 0; field < layout.fields.size(); ++field) {
    for (const std::size_t i : {12u, 15u, 18u, 19u, 21u, 30u})
      input[32 + 32 * field + i] = 0xDD;  // address, reserved
  }
  input[32 + 20] = 5, input[32 + 31] = 1, input[28] = 1;  // WorkID and the index flags are carried
  Load(input);

  std::vector<std::uint8_t> expected = input;
  expected[1] = 111, expected[2] = 9, expected[3] = 25;
  for (const std::size_t i : {12u, 13u, 16u, 20u, 27u, 30u, 31u}) expected[i] = 0;
  for (std::size_t field = 0; field < layout.fields.size(); ++field) {
    for (const std::size_t i : {12u, 15u, 18u, 19u, 21u, 30u}) expected[32 + 32 * field + i] = 0;
  }
  EXPECT_EQ(Written(), expected);
  EXPECT_EQ(Written(), expected) << "a second write from the same table";
}

TEST_F(DbfWrite, TableWithoutRows) {
  TableLayout layout;
  layout.fields = test::table::ProductFields();
  Load(test::table::Build(layout));
  const std::vector<std::uint8_t> file = Written();
  ASSERT_EQ(file.size(), 32u + 8 * 32 + 2);
  EXPECT_EQ(file[4] | file[5] | file[6] | file[7], 0);
  EXPECT_EQ(file[32 + 8 * 32], 0x0D);
  EXPECT_EQ(file.back(), 0x1A);
  EXPECT_EQ(std::string(file.begin() + 32 + 32, file.begin() + 32 + 32 + 11),
            std::string("S_KIJYUN\0\0\0", 11));
}

TEST_F(DbfWrite, DateBytes) {
  struct DateCase {
    platform::Date date;
    std::uint8_t year_byte;
  };
  const std::vector<DateCase> cases = {
      {{2011, 9, 25}, 111},  {{2000, 1, 1}, 100},
      {{2099, 12, 31}, 199}, {{1999, 12, 31}, 99},  // the year minus 1900 still fits a byte
      {{2155, 6, 1}, 255},   {{2156, 6, 1}, 156},   // beyond a byte: two-digit year plus 100
      {{1850, 6, 1}, 150},
  };
  TableLayout layout;
  layout.fields = {{"A", 'C', 1, 0}};
  Load(test::table::Build(layout));
  for (const DateCase& c : cases) {
    platform::ScopedToday today(c.date);
    const std::vector<std::uint8_t> file = Written();
    EXPECT_EQ(file[1], c.year_byte) << c.date.year;
    EXPECT_EQ(file[2], c.date.month) << c.date.year;
    EXPECT_EQ(file[3], c.date.day) << c.date.year;
  }
}

TEST_F(DbfWrite, RowsAreFittedToTheirWidthInBytes) {
  TableLayout layout;
  layout.fields = test::table::ProductFields();
  layout.rows = {{'*', std::string(126, 'x')},  // a deleted row
                 {' ', RightAligned("1", 10) + std::string(116, ' ')}};
  Load(test::table::Build(layout));
  ASSERT_TRUE(table_.Add("S_KIJYUN=A山田山田山田山田山田\tE_KIJYUN=" + test::table::kWaveUtf8 +
                         "12345678901234567890\tUSER=caf\xC3\xA9"));
  ASSERT_TRUE(table_.Add("USER=x", true));
  const std::vector<std::uint8_t> file = Written();

  constexpr std::size_t kRowBytes = 127;
  ASSERT_EQ(file.size(), 32u + 8 * 32 + 1 + 4 * kRowBytes + 1);
  EXPECT_EQ(file[4], 4) << "the deleted row still counts";
  EXPECT_EQ(RowBytes(file, 8, kRowBytes, 1), std::string(kRowBytes, ' ')) << "written live, all blanks";

  // Field offsets in a row: flag 0, ID 1, S_KIJYUN 11, S_HEIKIN 31, E_KIJYUN 47, E_HEIKIN 67,
  // HENCYO 83, KYUMEN 95, USER 107.
  const std::string row3 = RowBytes(file, 8, kRowBytes, 3);
  EXPECT_EQ(row3.substr(0, 11), "          2");
  // 21 bytes cut at 20 would split the tenth double-byte character: it goes, a blank fills.
  std::string cut = "A";
  for (int i = 0; i < 4; ++i) cut += test::table::kYamadaSjis;
  cut += "\x8E\x52 ";
  EXPECT_EQ(row3.substr(11, 20), cut);
  EXPECT_EQ(row3.substr(31, 16), std::string(16, ' ')) << "fields without a value are blanks";
  EXPECT_EQ(row3.substr(47, 20), test::table::kWaveSjis + "123456789012345678");
  EXPECT_EQ(row3.substr(107, 20), LeftAligned("caf?", 20)) << "unencodable character";

  const std::string row4 = RowBytes(file, 8, kRowBytes, 4);
  EXPECT_EQ(row4.substr(1, 10), std::string(10, ' ')) << "no number";
  EXPECT_EQ(row4.substr(107, 20), LeftAligned("x", 20));
}

TEST_F(DbfWrite, HeaderAndRecordLengthAreWrittenAsRead) {
  TableLayout layout;
  layout.fields = {{"A", 'C', 2, 0}, {"B", 'C', 3, 0}};
  layout.rows = {{' ', "aabbb"}};
  layout.header_length = 81;  // read as two descriptors
  std::vector<std::uint8_t> input = test::table::Build(layout);
  input[10] = 99;  // RecordLength is never checked
  Load(input);
  const std::vector<std::uint8_t> file = Written();
  EXPECT_EQ(file[8], 81);
  EXPECT_EQ(file[10], 99);
  EXPECT_EQ(file.size(), input.size());
}

TEST_F(DbfWrite, FailuresReportFalseAndKeepTheFileWhereTheyCan) {
  clsDbfFile unbound;
  EXPECT_FALSE(unbound.FileWrite()) << "no path";

  TableLayout layout;
  layout.fields = {{"A", 'C', 2, 0}};
  layout.rows = {{' ', "aa"}};
  const std::vector<std::uint8_t> input = test::table::Build(layout);
  test::support::WriteBytes(path_, input);
  clsDbfFile bound_only;
  ASSERT_TRUE(bound_only.Init(path_));
  EXPECT_FALSE(bound_only.FileWrite()) << "nothing loaded";
  EXPECT_EQ(test::support::ReadBytes(path_), input) << "the table on disk survives";

  Load(input);
  test::support::FaultyFileSystem faulty;
  faulty.FailAlways(test::support::FsOp::kRenameFile);
  {
    platform::ScopedFileSystem scoped(faulty);
    EXPECT_FALSE(table_.FileWrite());
    EXPECT_EQ(test::support::ReadBytes(path_), input) << "a failed replacement leaves the file as it was";
  }
  test::support::FaultyFileSystem full_disk;
  full_disk.SetWriteBudget(10);
  {
    platform::ScopedFileSystem scoped(full_disk);
    EXPECT_FALSE(table_.FileWrite());
  }
  EXPECT_TRUE(table_.FileWrite()) << "the table in memory is unchanged";
  EXPECT_EQ(table_.RowCount(), 1);
}

}  // namespace

namespace {

TEST_F(DbfWrite, EditsAndDeletesAcrossReadAndNewRowsKeepEveryOtherByte) {
  TableLayout layout;
  layout.fields = {{"ID", 'N', 4, 0}, {"NAME", 'C', 6, 0}, {"NOTE", 'C', 4, 0}};
  layout.rows = {{' ', "   1aaaaaa1111"},
                 {' ', "   2" + test::table::kYamadaSjis + "  2222"},
                 {'*', "   3cccccc3333"},
                 {' ', "   4" + LeftAligned(test::table::kTakasakiSjis, 6) +
                           "\x81"
                           "444"},
                 {' ', "   5eeeeee5555"}};
  Load(test::table::Build(layout));
  ASSERT_TRUE(table_.Edit("NAME=zz", 1, false));  // a row held as file bytes
  ASSERT_TRUE(table_.Edit("note=山", 4, false));  // a decoded row
  ASSERT_TRUE(table_.Delete(2));
  ASSERT_TRUE(table_.Add("NAME=new\tNOTE=n"));
  EXPECT_EQ(table_.CurrentRec("NAME", "zz"), 1);
  EXPECT_EQ(table_.CurrentRec("NAME", "eeeeee"), 0) << "stops at the row deleted in the file";
  const std::vector<std::uint8_t> file = Written();
  constexpr std::size_t kRowBytes = 15;
  ASSERT_EQ(file.size(), 32u + 3 * 32 + 1 + 5 * kRowBytes + 1);
  EXPECT_EQ(RowBytes(file, 3, kRowBytes, 1), "    1zz        ");
  EXPECT_EQ(RowBytes(file, 3, kRowBytes, 2), std::string(kRowBytes, ' '));
  EXPECT_EQ(RowBytes(file, 3, kRowBytes, 3), "    4      \x8E\x52  ");
  EXPECT_EQ(RowBytes(file, 3, kRowBytes, 4), "    5eeeeee5555");
  EXPECT_EQ(RowBytes(file, 3, kRowBytes, 5), "    6new   n   ");
}

TEST_F(DbfWrite, UneditedNonAsciiRowsComeBackByteForByte) {
  // Codes that code page 932 maps twice (NEC-selected rows) are not rewritten either.
  TableLayout layout;
  layout.fields = {{"NAME", 'C', 8, 0}};
  layout.rows = {{' ', "\xED\x40\x87\x9A\xFA\x5C\x81\x40"},
                 {' ',
                  "ab\x82\xA0\x82"
                  "cd\xFC"}};
  const std::vector<std::uint8_t> input = test::table::Build(layout);
  Load(input);
  std::vector<std::uint8_t> file = Written();
  file[1] = input[1], file[2] = input[2], file[3] = input[3];
  EXPECT_EQ(file, input);
}

TEST_F(DbfWrite, EscapedBytesInANewValueAreWrittenAsThoseBytes) {
  // U+10FDxx stands for byte xx.  Here the bytes EE EE 90 would read back as an escaped EE
  // before a code mapped twice; the writer must not turn them into that code's other form.
  TableLayout layout;
  layout.fields = {{"NOTE", 'C', 4, 0}};
  Load(test::table::Build(layout));
  ASSERT_TRUE(table_.Add("NOTE=\xF4\x8F\xB7\xAE\xF4\x8F\xB7\xAE\xF4\x8F\xB6\x90", true));
  EXPECT_EQ(RowBytes(Written(), 1, 5, 1), " \xEE\xEE\x90 ");
}

TEST_F(DbfWrite, TruncatedAndCorruptedFilesNeverReadPastTheirBytes) {
  TableLayout layout;
  layout.fields = test::table::ProductFields();
  layout.rows = {{' ', std::string(126, '1')}, {' ', test::table::kYamadaSjis + std::string(122, 'x')}};
  const std::vector<std::uint8_t> whole = test::table::Build(layout);
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    test::support::WriteBytes(
        path_, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    clsDbfFile table;
    ASSERT_TRUE(table.Init(path_));
    if (table.FileRead()) {
      EXPECT_LE(static_cast<std::size_t>(table.RowCount()) * 127, size) << size;
      EXPECT_TRUE(table.FileWrite()) << size;
    }
  }
  for (const std::size_t at : {4u, 5u, 7u, 8u, 9u, 10u, 11u, 32u + 16u, 64u + 16u}) {
    for (const std::uint8_t value :
         {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
      std::vector<std::uint8_t> bad = whole;
      bad[at] = value;
      test::support::WriteBytes(path_, bad);
      clsDbfFile table;
      ASSERT_TRUE(table.Init(path_));
      if (table.FileRead()) {
        EXPECT_TRUE(table.FileWrite()) << at;
      }
    }
  }
}

}  // namespace
