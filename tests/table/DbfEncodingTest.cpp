// The code page a table is read in (the .cpg, else the language-driver byte, else code page
// 932), text written back in it, and the reasons the table gives for what it refuses.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/DbfBytes.h"
#include "support/Files.h"
#include "support/ScratchDir.h"
#include "table/clsDbfFile.h"

namespace {

using test::table::LeftAligned;
using test::table::TableLayout;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Each test gets its own scratch directory; path_ is declared after dir_ so that dir_ already
// exists when path_ is built from it.
class DbfEncoding : public ::testing::Test {
 protected:
  // A table of one field NAME C(10) and one row holding row_bytes (padded to 10).
  void Write(const std::string& row_bytes, std::uint8_t lang_driver, std::optional<std::string> cpg) {
    TableLayout layout;
    layout.fields = {{"NAME", 'C', 10, 0}};
    // Row bytes are the deletion flag, here a blank for a live row, then the value padded to the
    // field's 10 bytes.
    layout.rows = {{' ', LeftAligned(row_bytes, 10)}};
    layout.lang_driver = lang_driver;
    test::support::WriteBytes(path_, test::table::Build(layout));
    // A .cpg is written beside the table only when one is given, so cases without it fall to the
    // language driver or the default.
    if (cpg) test::support::WriteBytes(dir_ / "layer.cpg", Bytes(*cpg));
  }

  test::support::ScratchDir dir_;
  std::string path_ = dir_ / "layer.dbf";
};

// The code page comes from the .cpg if it names one the reader accepts, else from the
// language-driver byte if known, else code page 932; each unknown or refused name adds a warning
// and moves to the next source.
TEST_F(DbfEncoding, CpgThenLanguageDriverThenCodePage932) {
  struct EncodingCase {
    const char* what;
    std::string bytes;
    std::uint8_t lang_driver;
    std::optional<std::string> cpg;
    std::string name;    // EncodingName()
    std::string source;  // EncodingSource()
    std::string text;    // the value, blanks trimmed
    bool warns;
  };
  const std::vector<EncodingCase> cases = {
      {"nothing said: code page 932", "\x8E\x52", 0x00, std::nullopt, "CP932", "default", "山", false},
      {"language driver 0x13", "\x8E\x52", 0x13, std::nullopt, "CP932", "language driver", "山", false},
      {"language driver 0x57 is Windows-1252",
       "\xD1"
       "and\xFA",
       0x57, std::nullopt, "CP1252", "language driver", "Ñandú", false},
      {"language driver 0x26 is DOS Cyrillic", "\x8C\xA8\xE0", 0x26, std::nullopt, "CP866", "language driver",
       "Мир", false},
      {"language driver 0x4D is GBK", "\xD6\xD0", 0x4D, std::nullopt, "CP936", "language driver", "中",
       false},
      {"language driver 0x4F is Big5", "\xA4\xA4", 0x4F, std::nullopt, "CP950", "language driver", "中",
       false},
      {"unknown language driver warns", "\x8E\x52", 0xEE, std::nullopt, "CP932", "default", "山", true},
      {".cpg UTF-8 over the language driver",
       "\xC3\x91"
       "and\xC3\xBA",
       0x57, "UTF-8\r\n", "UTF-8", ".cpg", "Ñandú", false},
      {".cpg 65001", "\xC3\x91", 0x00, "65001", "UTF-8", ".cpg", "Ñ", false},
      {".cpg 1251", "\xCC\xE8\xF0", 0x00, "1251", "CP1251", ".cpg", "Мир", false},
      {".cpg ANSI 1252", "\xD1", 0x00, "ANSI 1252", "CP1252", ".cpg", "Ñ", false},
      {".cpg 88591", "\xD1", 0x00, "88591", "ISO-8859-1", ".cpg", "Ñ", false},
      {".cpg KOI8-R", "\xED\xC9\xD2", 0x00, "KOI8-R", "KOI8-R", ".cpg", "Мир", false},
      {".cpg shift_jis", "\x8E\x52", 0x57, "shift_jis", "CP932", ".cpg", "山", false},
      {".cpg EUC-KR", "\xC7\xD1", 0x00, "EUC-KR", "CP949", ".cpg", "한", false},
      {"unknown .cpg warns and falls to the language driver", "\xD1", 0x57, "klingon", "CP1252",
       "language driver", "Ñ", true},
      {".cpg UTF-16 is no extension of ASCII: warns", "\x8E\x52", 0x00, "UTF-16", "CP932", "default", "山",
       true},
  };
  for (const EncodingCase& c : cases) {
    // A fresh directory per case keeps one case's .cpg from being read by the next.
    test::support::ScratchDir dir;
    const std::string path = dir / "layer.dbf";
    TableLayout layout;
    layout.fields = {{"NAME", 'C', 10, 0}};
    layout.rows = {{' ', LeftAligned(c.bytes, 10)}};
    layout.lang_driver = c.lang_driver;
    test::support::WriteBytes(path, test::table::Build(layout));
    if (c.cpg) test::support::WriteBytes(dir / "layer.cpg", Bytes(*c.cpg));
    clsDbfFile table;
    ASSERT_TRUE(table.Init(path) && table.FileRead()) << c.what << ": " << table.LastError();
    EXPECT_EQ(table.EncodingName(), c.name) << c.what;
    EXPECT_EQ(table.EncodingSource(), c.source) << c.what;
    // Converting the bytes changes the value's length by text.size() - bytes.size(), so padding to
    // 10 minus that difference keeps the 10 - bytes.size() trailing blanks of the stored field,
    // e.g. 8 blanks for a two-byte value.
    EXPECT_EQ(table.Value(1, "NAME").value_or("?"),
              LeftAligned(c.text, 10 - (c.bytes.size() - c.text.size())))
        << c.what;
    EXPECT_EQ(!table.Warnings().empty(), c.warns) << c.what;
    // Written back in the code page it was read in: an edited row too.
    ASSERT_TRUE(table.Edit("NAME=" + c.text, 1, true)) << c.what;
    ASSERT_TRUE(table.FileWrite()) << c.what;
    const std::vector<std::uint8_t> written = test::support::ReadBytes(path);
    // The row starts after the 32-byte header, the one 32-byte descriptor, the 1-byte terminator
    // and the row's 1-byte deletion flag; its 10 bytes must equal the original bytes.
    const std::string row(written.begin() + 32 + 32 + 1 + 1, written.begin() + 32 + 32 + 1 + 1 + 10);
    EXPECT_EQ(row, LeftAligned(c.bytes, 10)) << c.what;
  }
}

TEST_F(DbfEncoding, CpgPathAndReportPathForAWorkingCopy) {
  // The working copy has no .cpg beside it: the layer's own is named, and so is its path.
  Write("\xC3\x91", 0x00, std::nullopt);
  const std::string layer_cpg = dir_ / "own.cpg";
  test::support::WriteBytes(layer_cpg, Bytes("UTF-8"));
  clsDbfFile table;
  // The table reads its code page from this file instead of from a .cpg beside it.
  table.SetCpgPath(layer_cpg);
  // Messages name this path instead of the working copy's.
  table.SetReportPath("P/a/kobrant.dbf");
  ASSERT_TRUE(table.Init(path_) && table.FileRead());
  EXPECT_EQ(table.EncodingName(), "UTF-8");
  EXPECT_EQ(table.Value(1, "NAME"), LeftAligned("Ñ", 10));  // two bytes, one character
  EXPECT_FALSE(table.Delete(5));
  // With only 1 row, row 5 is refused and the message carries the report path.
  EXPECT_EQ(table.LastError().Message(), "P/a/kobrant.dbf: row 5 is not one of the 1 rows");
  EXPECT_TRUE(table.Delete(1));
  // A successful call clears the previous error.
  EXPECT_EQ(table.LastError().Message(), "") << "cleared by the next call";
}

// Each refusal says why, and beside the words the byte of the field it is about (the header
// length at byte 8; a descriptor from byte 32, 32 bytes each, its width at 16), so a tool can
// point there.
TEST_F(DbfEncoding, RefusalsSayWhyAndWhere) {
  struct RefusalCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string reason;  // after "PATH: "
    // Absent when the refusal concerns the file as a whole rather than one header byte.
    std::optional<std::uint64_t> byte;
  };
  TableLayout two_fields;
  two_fields.fields = {{"A", 'C', 4, 0}, {"B", 'C', 4, 0}};
  TableLayout width0 = two_fields;
  width0.fields[1].width = 0;
  TableLayout twice = two_fields;
  // "a" after "A" is refused as a repeat, so field names are compared without regard to case.
  twice.fields[1].name = "a";
  TableLayout past_terminator = two_fields;
  // 33 + 32 * 3 = 129 bytes announces three descriptors while only two precede the terminator; the
  // 40-byte row lengthens the file so it is not cut off before byte 129 and the terminator, not
  // the end of the file, is what is reported.
  past_terminator.header_length = 33 + 32 * 3;
  past_terminator.rows = {{' ', std::string(40, 'x')}};
  const std::vector<RefusalCase> cases = {
      {"shorter than a header", std::vector<std::uint8_t>(20, 0x03),
       "file of 20 bytes is shorter than the 32-byte table header", std::nullopt},
      {"header length below 33",
       [] {
         TableLayout l;
         l.header_length = 1;
         return test::table::Build(l);
       }(),
       "header length 1 bytes is shorter than the 33 bytes of a table without fields", 8},
      {"descriptors past the end",
       [&] {
         TableLayout l = two_fields;
         // 33 + 32 * 100 = 3233 announces 100 descriptors, far beyond the end of this small file.
         l.header_length = 33 + 32 * 100;
         return test::table::Build(l);
       }(),
       "header length 3233 bytes announces 100 field descriptors; the file ends at byte 98", 8},
      {"descriptors past the terminator", test::table::Build(past_terminator),
       "header length 129 bytes announces 3 field descriptors; the terminator follows 2", 8},
      {"width 0", test::table::Build(width0), "field 2 (B): width 0", 32 + 32 + 16},
      {"a name twice", test::table::Build(twice), "field 2 (a): name repeats field 1", 32 + 32},
  };
  for (const RefusalCase& c : cases) {
    test::support::WriteBytes(path_, c.bytes);
    clsDbfFile table;
    // Init only takes the path; the refusals all come from FileRead.
    ASSERT_TRUE(table.Init(path_)) << c.what;
    EXPECT_FALSE(table.FileRead()) << c.what;
    EXPECT_EQ(table.LastError().Message(), path_ + ": " + c.reason) << c.what;
    EXPECT_EQ(table.LastError().byte(), c.byte) << c.what;
    EXPECT_EQ(table.LastError().file(), path_) << c.what;
    // After a refusal no header is kept, so no partly read table can be used.
    EXPECT_EQ(table.Header(), nullptr) << c.what;
  }
}

}  // namespace
