#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"

namespace {

std::string DecodeWith(const char* name, std::string_view bytes) {
  const std::optional<platform::CodePage> code_page = platform::CodePage::Open(name);
  EXPECT_TRUE(code_page) << name;
  std::string out;
  if (code_page) code_page->Decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, out);
  return out;
}

std::string EncodeWith(const char* name, std::string_view utf8) {
  const std::optional<platform::CodePage> code_page = platform::CodePage::Open(name);
  EXPECT_TRUE(code_page) << name;
  std::string out;
  if (code_page) code_page->Encode(utf8, out);
  return out;
}

// CP1255 and CP1258 write a letter and the combining marks after it as one character when
// one exists, and the letter that ends the text is written too.
TEST(ComposingCodePage, DecodingKeepsTheLastCharacterAndEncodingGivesTheBytesBack) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"CP1255", "\xF9\xEC\xE5\xED", "שלום"},
      {"CP1255", "\xF9\xCC\xD1", "\xEF\xAC\xAC"},  // shin, dagesh, shin dot: U+FB2C
      {"CP1258", "Vi\xEA\xF2t", "Việt"},
      {"CP1258", "\xE2\xEC", "ấ"},
      {"CP1258", "\xEC", "\xCC\x81"},  // a mark alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeWith(c.name, c.bytes), c.utf8) << c.name;
    EXPECT_EQ(EncodeWith(c.name, DecodeWith(c.name, c.bytes)), c.bytes) << c.name;
  }
}

}  // namespace
