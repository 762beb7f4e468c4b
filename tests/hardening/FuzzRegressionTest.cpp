// Faults the fuzz targets found, each replayed from its minimised input (fuzz/regressions/).
// Some only show as undefined behaviour: they fail in the sanitizer build.
#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"
#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/ScratchDir.h"
#include "table/clsDbfFile.h"

namespace {

using test::support::ReadBytes;

std::vector<std::uint8_t> Regression(const std::string& name) {
  return ReadBytes(std::string(SL_SOURCE_DIR) + "/fuzz/regressions/" + name);
}

// fuzz_attribute input: byte 0 holds NotIDFlg (bit 0) and the row to edit (bits 1-2); the
// rest is the attribute string.
TEST(FuzzRegression, EmptyAttributeStringRowIsWrittenAsBlanks) {
  // A row added from an empty string holds only its automatic number; its other fields have
  // no value and were written by copying from a null pointer.
  const std::vector<std::uint8_t> input = Regression("fuzz_attribute/empty-attribute-string");
  ASSERT_EQ(input.size(), 1u);
  test::support::ScratchDir dir;
  test::support::CopyTemplateLayer(dir.path());
  const std::string path = dir / "kobrant.dbf";

  clsDbfFile table;
  ASSERT_TRUE(table.Init(path) && table.FileRead());
  const std::string attr(input.begin() + 1, input.end());
  ASSERT_TRUE(table.Add(attr, (input[0] & 1) != 0));
  ASSERT_TRUE(table.FileWrite());

  clsDbfFile back;
  ASSERT_TRUE(back.Init(path) && back.FileRead());
  ASSERT_EQ(back.RowCount(), 1);
  EXPECT_EQ(back.Value(1, "ID"), std::string(9, ' ') + "1");
  for (const clsDbfField& field : back.Fields()) {
    if (field.FieldName == "ID") continue;
    EXPECT_EQ(back.Value(1, field.FieldName), std::string(field.FieldLength, ' ')) << field.FieldName;
  }
}

// A character that code page 932 maps twice (here U+8B7F, read as EE 90) would be encoded in
// its other form (FB AC), whose first byte pairs up with an escaped lone lead byte before it
// (EE): field names are therefore written back as the bytes they were read from.
TEST(FuzzRegression, EscapedLeadByteBeforeTwiceMappedCharacterKeepsTheName) {
  const std::vector<std::uint8_t> input = Regression("fuzz_dbf_file/escaped-lead-byte-before-nec-code");
  test::support::ScratchDir dir;
  const std::string path = dir / "t.dbf";
  test::support::WriteBytes(path, input);

  clsDbfFile table;
  ASSERT_TRUE(table.Init(path) && table.FileRead());
  ASSERT_EQ(table.Fields().size(), 1u);
  const std::string name = table.Fields()[0].FieldName;
  ASSERT_TRUE(table.FileWrite());

  clsDbfFile back;
  ASSERT_TRUE(back.Init(path) && back.FileRead());
  ASSERT_EQ(back.Fields().size(), 1u);
  EXPECT_EQ(back.Fields()[0].FieldName, name);
  // The name area as read, byte for byte.
  const std::vector<std::uint8_t> written = ReadBytes(path);
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 32, written.begin() + 43),
            std::vector<std::uint8_t>(input.begin() + 32, input.begin() + 43));
}

}  // namespace
