// UTF-8 to UTF-16, the form a Windows console is given: every character kept, a pair of
// surrogates beyond the first plane, U+FFFD for each byte that starts no character.
#include <gtest/gtest.h>

#include <string>

#include "platform/Utf8.h"

namespace {

TEST(Utf8ToUtf16, EveryCharacterAndEachBadByteReplaced) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"4B241 -66636.019\n", u"4B241 -66636.019\n"},
      {"測量 \xE2\x80\x94 ｶﾅ", u"測量 — ｶﾅ"},  // three-byte characters, half-width kana
      {"\xF0\xA9\xB8\xBD", u"\U00029E3D"},     // beyond the first plane: a surrogate pair
      {"a\xFF"
       "b",
       u"a\uFFFD"
       "b"},                                    // a byte that starts nothing
      {"\xE6\xB8", u"\uFFFD\uFFFD"},            // a character cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // an overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate written in UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::utf8::ToUtf16(c.utf8), c.utf16) << c.utf8;
  }
}

}  // namespace
