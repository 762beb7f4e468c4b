/*
 * Checks that ShownText wraps text in double quotes, keeps printable characters, escapes control
 * characters, byte-order marks and bytes that are not UTF-8, and cuts text past 80 bytes and
 * appends its byte count; a second argument picks the quote character.
 */
#include <gtest/gtest.h>

#include "driver/ShownText.h"

namespace {

TEST(ShownText, EscapesWhatCannotBeSeenAndCutsLongText) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"4B241", "\"4B241\""},
      {"測点１", "\"測点１\""},
      {"a\tb\r\n", "\"a\\tb\\r\\n\""},
      {"\x1b[2J", "\"\\x1B[2J\""},
      {"\x7f\xc2\x9b", "\"\\x7F\\u009B\""},  // DEL and the C1 control CSI
      {"\xef\xbb\xbf"
       "a",
       "\"\\uFEFFa\""},
      {"\xff\x82", "\"\\xFF\\x82\""},
      {std::string(81, 'x'), "\"" + std::string(80, 'x') + "\"... (81 bytes)"},
      {std::string(80, 'x'), "\"" + std::string(80, 'x') + "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(basMain::ShownText(c.text), c.shown) << c.shown;
  EXPECT_EQ(basMain::ShownText("--zone=\x1b", '\''), "'--zone=\\x1B'");
}

}  // namespace
