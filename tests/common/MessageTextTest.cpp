// Messages filled from numbered placeholders: a translation may reorder or repeat them, and
// text that only looks like a placeholder stays as written.
#include <gtest/gtest.h>

#include "common/MessageText.h"

namespace {

TEST(MessageTextTest, FillsPlaceholdersWhereverThePatternPutsThem) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"{1} is not a number{2}", "\"4x\" is not a number: hint"},
      {"{2}: {1}", ": hint: \"4x\""},    // another order
      {"{1} / {1}", "\"4x\" / \"4x\""},  // repeated
      {"no placeholder", "no placeholder"},
      {"{3} has no value", "{3} has no value"},      // beyond the values: kept
      {"{0} {a} {} {12} {1", "{0} {a} {} {12} {1"},  // not placeholders
      {"{", "{"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(msgtext::Format(c.pattern, {"\"4x\"", ": hint"}), c.expected) << c.pattern;
  }
}

TEST(MessageTextTest, ValuesAreNotScannedForPlaceholders) {
  // A user's text that holds "{1}" is shown as it is, not filled again.
  EXPECT_EQ(msgtext::Format("point {1} and {2}", {"{2}", "B"}), "point {2} and B");
}

}  // namespace
