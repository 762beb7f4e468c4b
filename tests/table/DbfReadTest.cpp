// Loading a table: header, descriptors, rows as read (padding kept, deleted rows empty),
// and clean failures for files that do not describe a table.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/DbfBytes.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/ScratchDir.h"
#include "table/clsDbfFile.h"

namespace {

using test::table::FieldSpec;
using test::table::LeftAligned;
using test::table::RightAligned;
using test::table::RowSpec;
using test::table::TableLayout;

class DbfRead : public ::testing::Test {
 protected:
  // Writes the bytes as a table file and loads it; returns FileRead's result.
  bool Load(const std::vector<std::uint8_t>& bytes) {
    test::support::WriteBytes(path_, bytes);
    EXPECT_TRUE(table_.Init(path_));
    return table_.FileRead();
  }
  bool Load(const TableLayout& layout) { return Load(test::table::Build(layout)); }

  test::support::ScratchDir dir_;
  std::string path_ = dir_ / "kobrant.dbf";
  clsDbfFile table_;
};

TEST_F(DbfRead, HeaderFieldsAndPaddedValuesAsRead) {
  TableLayout layout;
  layout.fields = {{"ID", 'N', 10, 0}, {"NAME", 'C', 10, 0}, {"KYUMEN", 'N', 12, 3}};
  layout.rows = {
      {' ', RightAligned("41", 10) + LeftAligned("abc", 10) + RightAligned("1.500", 12)},
      {' ', RightAligned("42", 10) + LeftAligned(test::table::kYamadaSjis, 10) + RightAligned("-2.000", 12)}};
  auto bytes = test::table::Build(layout);
  bytes[14] = 1, bytes[15] = 2, bytes[28] = 3;
  bytes[32 + 20] = 7, bytes[32 + 31] = 9;  // WorkID and MdxFlg of the first field
  ASSERT_TRUE(Load(bytes));

  const clsDbfHeader* header = table_.Header();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->Info, 0x03);
  EXPECT_EQ(header->UpDateY, 111);
  EXPECT_EQ(header->UpDateM, 9);
  EXPECT_EQ(header->UpDateD, 25);
  EXPECT_EQ(header->RecordCount, 2);
  EXPECT_EQ(header->HeaderLength, 33 + 3 * 32);
  EXPECT_EQ(header->RecordLength, 33);
  EXPECT_EQ(header->TranFlg, 1);
  EXPECT_EQ(header->AngoFlg, 2);
  EXPECT_EQ(header->MdxFlg, 3);
  EXPECT_EQ(header->LangDriverID, 0x13);

  ASSERT_EQ(table_.Fields().size(), 3u);
  const clsDbfField& kyumen = table_.Fields()[2];
  EXPECT_EQ(kyumen.FieldName, "KYUMEN");
  EXPECT_EQ(kyumen.FieldType, 'N');
  EXPECT_EQ(kyumen.FieldLength, 12);
  EXPECT_EQ(kyumen.SyosuLength, 3);
  EXPECT_EQ(table_.Fields()[0].WorkID, 7);
  EXPECT_EQ(table_.Fields()[0].MdxFlg, 9);

  EXPECT_EQ(table_.RowCount(), 2);
  EXPECT_EQ(table_.Value(1, "NAME"), "abc       ");      // ten characters, blanks kept
  EXPECT_EQ(table_.Value(1, "kyumen"), "       1.500");  // leading blanks kept
  EXPECT_EQ(table_.Value(2, "NAME"), "山田      ");      // 4 bytes of text, 6 blanks
  EXPECT_EQ(table_.Value(3, "NAME"), std::nullopt);
}

TEST_F(DbfRead, NoRowsGivesFieldsAndAnEmptyRowList) {
  TableLayout layout;
  layout.fields = test::table::ProductFields();
  ASSERT_TRUE(Load(layout));
  EXPECT_EQ(table_.Fields().size(), 8u);
  EXPECT_EQ(table_.RowCount(), 0);
  EXPECT_EQ(table_.Header()->RecordCount, 0);
}

TEST_F(DbfRead, DeletedRowIsKeptEmptyInItsPlace) {
  TableLayout layout;
  layout.fields = {{"ID", 'N', 4, 0}, {"NAME", 'C', 3, 0}};
  layout.rows = {{' ', "   1aaa"}, {'*', "   2bbb"}, {' ', "   3ccc"}};
  ASSERT_TRUE(Load(layout));
  ASSERT_EQ(table_.RowCount(), 3);
  EXPECT_EQ(table_.Value(2, "ID"), std::nullopt);
  EXPECT_EQ(table_.Value(2, "NAME"), std::nullopt);
  EXPECT_EQ(table_.Value(3, "NAME"), "ccc");
}

TEST_F(DbfRead, DescriptorNames) {
  struct NameCase {
    std::string area;  // the 11 name bytes
    std::string name;
  };
  const std::vector<NameCase> cases = {
      {std::string("USER\0\0\0\0\0\0\0", 11), "USER"},
      {"ABCDEFGHIJK", "ABCDEFGHIJK"},  // all 11 bytes, no zero
      {std::string("\0B\0\0\0\0\0\0\0\0\0", 11), std::string("\0B\0\0\0\0\0\0\0\0\0", 11)},
      {test::table::kYamadaSjis + std::string(7, '\0'), "山田"},
  };
  for (const NameCase& c : cases) {
    TableLayout layout;
    layout.fields = {{c.area, 'C', 5, 0}};
    layout.rows = {{' ', "hello"}};
    ASSERT_TRUE(Load(layout)) << c.name;
    EXPECT_EQ(table_.Fields()[0].FieldName, c.name);
    EXPECT_EQ(table_.Value(1, c.name), "hello");
  }
}

TEST_F(DbfRead, HeaderLengthCountsDescriptorsRoundingHalvesToEven) {
  // 97: exactly two descriptors; 81 gives 1.5 and 113 gives 2.5, both read as two.
  for (int header_length : {97, 81, 113}) {
    TableLayout layout;
    layout.fields = {{"A", 'C', 2, 0}, {"B", 'C', 3, 0}};
    layout.rows = {{' ', "aabbb"}};
    layout.header_length = header_length;
    ASSERT_TRUE(Load(layout)) << header_length;
    EXPECT_EQ(table_.Fields().size(), 2u) << header_length;
    EXPECT_EQ(table_.Value(1, "B"), "bbb") << header_length;
    EXPECT_EQ(table_.Header()->HeaderLength, header_length);
  }
}

TEST_F(DbfRead, MalformedTablesFailAndLeaveNothingLoaded) {
  struct BadCase {
    const char* what;
    TableLayout layout;
  };
  TableLayout duplicate;
  duplicate.fields = {{"User", 'C', 2, 0}, {"USER", 'C', 2, 0}};
  TableLayout zero_width;
  zero_width.fields = {{"A", 'C', 2, 0}, {"B", 'C', 0, 0}};
  TableLayout too_many_descriptors;  // HeaderLength promises 100 descriptors
  too_many_descriptors.fields = {{"A", 'C', 2, 0}};
  too_many_descriptors.header_length = 33 + 32 * 100;
  TableLayout negative_header;
  negative_header.fields = {{"A", 'C', 2, 0}};
  negative_header.header_length = -32000;
  const std::vector<BadCase> cases = {{"duplicate names differing in case", duplicate},
                                      {"width 0", zero_width},
                                      {"descriptors past the end", too_many_descriptors},
                                      {"negative header length", negative_header}};
  for (const BadCase& c : cases) {
    EXPECT_FALSE(Load(c.layout)) << c.what;
    EXPECT_EQ(table_.Header(), nullptr) << c.what;
    EXPECT_TRUE(table_.Fields().empty()) << c.what;
    EXPECT_EQ(table_.RowCount(), 0) << c.what;
    EXPECT_EQ(table_.TablePath(), path_) << c.what;  // still bound
  }
  EXPECT_FALSE(Load(std::vector<std::uint8_t>(31, 0))) << "shorter than a header";
  EXPECT_FALSE(Load(std::vector<std::uint8_t>{})) << "empty file";
}

TEST_F(DbfRead, RecordCountBeyondTheFileReadsTheCompleteRowsOnly) {
  TableLayout layout;
  layout.fields = {{"ID", 'N', 4, 0}, {"NAME", 'C', 6, 0}};
  layout.rows = {{' ', "   1aaaaaa"}, {' ', "   2bbbbbb"}};
  layout.record_count = 1000000;
  auto bytes = test::table::Build(layout);
  bytes.pop_back();                                 // no end byte
  bytes.insert(bytes.end(), {' ', ' ', ' ', ' '});  // and a cut third row
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(table_.RowCount(), 2);
  EXPECT_EQ(table_.Header()->RecordCount, 2);
  EXPECT_EQ(table_.Value(2, "NAME"), "bbbbbb");

  layout.record_count = -5;  // a negative count reads no row
  ASSERT_TRUE(Load(layout));
  EXPECT_EQ(table_.RowCount(), 0);
}

TEST_F(DbfRead, InitAndFileReadBinding) {
  clsDbfFile table;
  EXPECT_FALSE(table.FileRead()) << "nothing bound";
  EXPECT_FALSE(table.Init(""));
  EXPECT_FALSE(table.Init(dir_ / "missing.dbf"));
  EXPECT_FALSE(table.Init(dir_.path())) << "a folder is not a table";
  EXPECT_EQ(table.TablePath(), "");

  TableLayout layout;
  layout.fields = {{"A", 'C', 1, 0}};
  layout.rows = {{' ', "x"}};
  test::support::WriteBytes(path_, test::table::Build(layout));
  ASSERT_TRUE(table.Init(path_));
  ASSERT_TRUE(table.FileRead());
  // A failed Init drops the loaded table but keeps the path bound before.
  EXPECT_FALSE(table.Init(dir_ / "missing.dbf"));
  EXPECT_EQ(table.TablePath(), path_);
  EXPECT_EQ(table.Header(), nullptr);
  EXPECT_EQ(table.RowCount(), 0);
  ASSERT_TRUE(table.FileRead());
  EXPECT_EQ(table.Value(1, "A"), "x");

  // The file gone or unreadable: false, nothing loaded.
  test::support::FaultyFileSystem faulty;
  faulty.FailAlways(test::support::FsOp::kReadFile);
  {
    platform::ScopedFileSystem scoped(faulty);
    EXPECT_FALSE(table.FileRead());
    EXPECT_EQ(table.Header(), nullptr);
  }
  std::remove(path_.c_str());
  EXPECT_FALSE(table.FileRead());
}

TEST_F(DbfRead, InvalidCodePage932BytesAreKept) {
  TableLayout layout;
  layout.fields = {{"NAME", 'C', 5, 0}};
  layout.rows = {{' ', "AB\x8E\x52\x81"}};  // 山 then a cut double-byte character
  ASSERT_TRUE(Load(layout));
  const std::optional<std::string> value = table_.Value(1, "NAME");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->substr(0, 5), "AB山");
  EXPECT_EQ(value->size(), 5u + 4u);  // the lone 0x81 as one escape code point
}

}  // namespace
