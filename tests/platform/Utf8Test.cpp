// UTF-8 to UTF-16, the form a Windows console is given: every character kept, a pair of
// surrogates beyond the first plane, U+FFFD for each byte that starts no character; and the
// test of well-formed UTF-8.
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

// The one test of well-formed UTF-8 (an input read as UTF-8 is checked by it): what a code
// page 932 file or a damaged one holds is refused, every character up to U+10FFFF taken.
TEST(Utf8IsWellFormed, TakesEveryCharacterAndRefusesWhatIsNone) {
  const struct {
    std::string text;
    bool well_formed;
  } cases[] = {
      {"", true},
      {"4B241 -66636.019", true},
      {"\xC2\x80 \xDF\xBF", true},  // the two-byte ends
      {"境1 点2 ｶﾅ", true},         // three-byte characters, half-width kana
      {"\xF0\xA9\xB8\xBD", true},   // beyond the first plane
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF, the last
      {"\x8B\xAB"
       "1",
       false},              // code page 932 bytes of 境1
      {"a\xFF", false},     // a byte that starts nothing
      {"\xE6\xB8", false},  // a character cut short
      {"\xE6\xB8"
       "a",
       false},                      // ... and followed by ASCII
      {"\xC0\xAF", false},          // an overlong form
      {"\xE0\x80\xAF", false},      // an overlong three-byte form
      {"\xED\xA0\x80", false},      // a surrogate written in UTF-8
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::utf8::IsWellFormed(c.text), c.well_formed) << c.text;
  }
}

}  // namespace
