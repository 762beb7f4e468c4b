// The .mo reader behind every translated message: it reads what msgfmt writes, in both
// byte orders, and refuses damaged or crafted files without reading outside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MoCatalogue.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using platform::MoCatalogue;
using test::support::ReadBytes;
using test::support::RunCommand;
using test::support::ScratchDir;
using test::support::ShellQuoted;

constexpr const char* kPo = R"po(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

msgid "warning: {1}"
msgstr "警告: {1}"

msgid "line"
msgid_plural "lines"
msgstr[0] "行"

msgctxt "menu"
msgid "open"
msgstr "開く (menu)"

msgid "untranslated"
msgstr ""

#, fuzzy
msgid "fuzzy"
msgstr "あいまい"
)po";

// The catalogue msgfmt makes of kPo in the given byte order ("little" or "big").
std::vector<std::uint8_t> Compiled(const ScratchDir& dir, const std::string& endianness) {
  const std::string po = dir / "test.po";
  const std::string mo = dir / (endianness + ".mo");
  test::support::WriteBytes(po, std::vector<std::uint8_t>(kPo, kPo + std::char_traits<char>::length(kPo)));
  if (RunCommand("msgfmt --endianness=" + endianness + " -o " + ShellQuoted(mo) + " " + ShellQuoted(po)) != 0)
    return {};
  return ReadBytes(mo);
}

class MoCatalogueTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::support::HaveTool("msgfmt")) GTEST_SKIP() << "msgfmt not found (the gettext package)";
  }
  ScratchDir dir_;
};

TEST_F(MoCatalogueTest, ReadsMsgfmtOutputInBothByteOrders) {
  for (const char* endianness : {"little", "big"}) {
    const std::vector<std::uint8_t> bytes = Compiled(dir_, endianness);
    ASSERT_FALSE(bytes.empty()) << endianness;
    platform::Status why;
    const auto catalogue = MoCatalogue::Parse(bytes, &why);
    ASSERT_TRUE(catalogue) << endianness << ": " << why;
    ASSERT_NE(catalogue->Find("warning: {1}"), nullptr) << endianness;
    EXPECT_STREQ(catalogue->Find("warning: {1}"), "警告: {1}") << endianness;
    ASSERT_NE(catalogue->Find("line"), nullptr) << endianness;  // a plural by its singular
    EXPECT_STREQ(catalogue->Find("line"), "行") << endianness;
    // Neither a text in a context, nor an untranslated or fuzzy one, nor the header.
    EXPECT_EQ(catalogue->Find("open"), nullptr) << endianness;
    EXPECT_EQ(catalogue->Find("untranslated"), nullptr) << endianness;
    EXPECT_EQ(catalogue->Find("fuzzy"), nullptr) << endianness;
    EXPECT_EQ(catalogue->Find(""), nullptr) << endianness;
    EXPECT_EQ(catalogue->Count(), 2U) << endianness;
  }
}

TEST_F(MoCatalogueTest, ReadsTheProgramsOwnCatalogue) {
  const std::string mo = SL_BIN_DIR "/locale/ja/LC_MESSAGES/surveyline.mo";
  if (!test::support::Exists(mo)) GTEST_SKIP() << "no " << mo << " (the build had no msgfmt)";
  const auto catalogue = MoCatalogue::Parse(ReadBytes(mo));
  ASSERT_TRUE(catalogue);
  ASSERT_NE(catalogue->Find("scale factor {1}"), nullptr);
  EXPECT_NE(std::string(catalogue->Find("scale factor {1}")).find("縮尺係数"), std::string::npos);
}

// A little-endian .mo with the given header words and nothing else checked by msgfmt.
std::vector<std::uint8_t> Crafted(std::vector<std::uint32_t> words, std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  for (std::size_t w = 0; w < words.size() && 4 * w + 3 < size; ++w) {
    for (std::size_t b = 0; b < 4; ++b) bytes[4 * w + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
  }
  return bytes;
}

TEST_F(MoCatalogueTest, RefusesDamagedAndCraftedFiles) {
  constexpr std::uint32_t kMagic = 0x950412DE;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Header: magic, revision, count, originals table, translations table, hash size, hash.
  const Case cases[] = {
      {"empty", {}},
      {"short header", Crafted({kMagic, 0, 0}, 12)},
      {"wrong magic", Crafted({0x12345678, 0, 0, 28, 28, 0, 0}, 28)},
      {"unknown revision", Crafted({kMagic, 2U << 16, 0, 28, 28, 0, 0}, 28)},
      {"count beyond the file", Crafted({kMagic, 0, 0xFFFFFFFF, 28, 28, 0, 0}, 64)},
      {"table beyond the file", Crafted({kMagic, 0, 1, 0xFFFFFFF0, 28, 0, 0}, 64)},
      // One entry each: the original's length and offset run past the end (and past 2^32).
      {"string beyond the file", Crafted({kMagic, 0, 1, 28, 36, 0, 0, 0x20, 0xFFFFFFF0, 1, 44, 0}, 48)},
      {"string one byte too long", Crafted({kMagic, 0, 1, 28, 36, 0, 0, 5, 44, 1, 44, 0}, 48)},
      {"string without its NUL", Crafted({kMagic, 0, 1, 28, 36, 0, 0, 1, 44, 1, 44, 0x7A7A7A7A}, 48)},
      // Tables that share bytes (or the header's) would claim more texts than the file holds.
      {"one table for both", Crafted({kMagic, 0, 2, 28, 28, 0, 0, 1, 44, 1, 46, 0x61, 0x62}, 48)},
      {"tables overlapping by an entry",
       Crafted({kMagic, 0, 2, 28, 36, 0, 0, 1, 52, 1, 54, 1, 56, 0x61}, 60)},
      {"table in the header", Crafted({kMagic, 0, 1, 0, 28, 0, 0, 1, 36, 0}, 40)},
  };
  for (const Case& c : cases) {
    platform::Status why;
    EXPECT_FALSE(MoCatalogue::Parse(c.bytes, &why)) << c.what;
    EXPECT_FALSE(why.ok()) << c.what;
    EXPECT_FALSE(why.Message().empty()) << c.what;
  }
  // Every cut of a real catalogue is read or refused, never read past its end.
  const std::vector<std::uint8_t> whole = Compiled(dir_, "little");
  ASSERT_FALSE(whole.empty());
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    const auto catalogue = MoCatalogue::Parse(cut);
    if (catalogue && catalogue->Find("warning: {1}") != nullptr) {
      EXPECT_STREQ(catalogue->Find("warning: {1}"), "警告: {1}") << size;
    }
  }
}

}  // namespace
