/*
 * Tests platform::CodePage, opened by name, which decodes a field's bytes into UTF-8 and encodes
 * UTF-8 back into bytes. The round-trip cases check that bytes the code page cannot decode come
 * back unchanged after Decode followed by Encode. EncodeFitted is checked against a width in
 * bytes, and only code pages that extend ASCII may open; a default-built CodePage is named CP932.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace {

// A view over the string's own bytes with no copy, so text has to outlive the span.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Decode(const platform::CodePage& code_page, const std::string& bytes) {
  std::string out;
  code_page.Decode(AsBytes(bytes), out);
  return out;
}

std::string Encode(const platform::CodePage& code_page, const std::string& utf8) {
  std::string out;
  code_page.Encode(utf8, out);
  return out;
}

struct CodePageCase {
  const char* name;
  std::string utf8;
  std::string bytes;
  // May be empty, in which case the mixed round trip only adds "A".
  std::string undecodable;  // bytes the code page cannot decode, kept through a round trip
};

TEST(CodePage, TextAndUndecodableBytesRoundTripInEveryCodePage) {
  const std::vector<CodePageCase> cases = {
      {"CP932", "山田 ｱ", "\x8E\x52\x93\x63 \xB1", "\x81"},
      {"UTF-8", "Ñandú 山",
       "\xC3\x91"
       "and\xC3\xBA \xE5\xB1\xB1",
       "\xE5\xB1"},
      {"UTF-8", "escape look-alike", "escape look-alike", "\xF4\x8F\xB4\x80"},
      {"CP1252", "Ñandú €",
       "\xD1"
       "and\xFA \x80",
       "\x81"},
      {"CP1251", "Мир", "\xCC\xE8\xF0", "\x98"},
      {"CP936", "中文", "\xD6\xD0\xCE\xC4", "\xFF"},
      {"CP950", "中文", "\xA4\xA4\xA4\xE5", "\xFF"},
      {"CP949", "한국", "\xC7\xD1\xB1\xB9", "\xFF"},
      {"KOI8-R", "Мир", "\xED\xC9\xD2", ""},
      {"ISO-8859-1", "Ñ", "\xD1", ""},
  };
  for (const CodePageCase& c : cases) {
    const std::optional<platform::CodePage> code_page = platform::CodePage::Open(c.name);
    ASSERT_TRUE(code_page) << c.name;
    EXPECT_EQ(Decode(*code_page, c.bytes), c.utf8) << c.name;
    EXPECT_EQ(Encode(*code_page, c.utf8), c.bytes) << c.name;
    // Undecodable bytes between text, and cut at the end of the field.
    const std::string mixed = c.bytes + c.undecodable + "A" + c.undecodable;
    EXPECT_EQ(Encode(*code_page, Decode(*code_page, mixed)), mixed) << c.name;
  }
}

// Per the cases below, a character that does not fit whole in the width is dropped and the rest is
// padded with a space: "aÑÑ" at width 4 keeps a and one two-byte Ñ, then a space.
TEST(CodePage, FittedTextNeverSplitsACharacter) {
  struct FitCase {
    const char* name;
    std::string utf8;
    std::size_t width;
    std::string bytes;
  };
  const std::vector<FitCase> cases = {
      {"UTF-8", "aÑÑ", 4, "a\xC3\x91 "},
      {"CP936", "a中中", 4, "a\xD6\xD0 "},
      {"CP1251", "Мир", 2, "\xCC\xE8"},
      {"CP1252", "a山b", 3, "a?b"},  // a character the code page lacks
  };
  for (const FitCase& c : cases) {
    const std::optional<platform::CodePage> code_page = platform::CodePage::Open(c.name);
    ASSERT_TRUE(code_page) << c.name;
    std::string out;
    code_page->EncodeFitted(c.utf8, c.width, out);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

// UTF-16 and EBCDIC do not extend ASCII, so Open refuses them just as it refuses an unknown name.
TEST(CodePage, OnlyExtensionsOfAsciiOpen) {
  for (const char* name : {"UTF-16", "UTF-16LE", "EBCDIC-US", "NO-SUCH-CODE-PAGE"}) {
    EXPECT_FALSE(platform::CodePage::Open(name)) << name;
  }
  EXPECT_EQ(platform::CodePage().Name(), "CP932");
}

}  // namespace
