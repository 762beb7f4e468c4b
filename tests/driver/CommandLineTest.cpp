#include <gtest/gtest.h>

#include "common/NumberText.h"
#include "driver/CommandLine.h"
#include "platform/Status.h"

namespace {

using basMain::CommandLine;
using basMain::ParseCommandLine;
using basMain::SplitTokens;

TEST(SplitTokens, SplitsAtEverySingleBlank) {
  const struct {
    std::string text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"", {}},          {"a", {"a"}},      {"a b", {"a", "b"}},       {"a  b", {"a", "", "b"}},
      {" a", {"", "a"}}, {"a ", {"a", ""}}, {"a\tb c", {"a\tb", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTokens(c.text), c.tokens) << "[" << c.text << "]";
}

TEST(IsDecimalNumber, AcceptsPlainDecimalsOnly) {
  for (const char* good :
       {"0", "-66636.019", "+1", "1.", ".5", "-0.0", "1e3", "1.5E-7", "12345678901234567890"}) {
    EXPECT_TRUE(numtext::IsDecimalNumber(good)) << good;
  }
  for (const char* bad : {"", "-", ".", "1..2", "1.2.3", "1e", "1e+", "e5", "nan", "NaN", "inf", "-infinity",
                          "&H1F", "1D3", " 1", "1 ", "12abc", "0x10", "1,5"}) {
    EXPECT_FALSE(numtext::IsDecimalNumber(bad)) << bad;
  }
}

std::vector<std::string> Tokens(std::vector<std::string> tokens) { return tokens; }

TEST(ParseCommandLine, ReadsTheSevenTokensAndIgnoresMore) {
  CommandLine command;
  ASSERT_TRUE(ParseCommandLine(Tokens({"a", "4B241", "-66636.019", "-37586.362", "4B242", "-66645.173",
                                       "-37534.481", "extra"}),
                               command)
                  .ok());
  EXPECT_EQ(command.user, "a");
  EXPECT_EQ(command.start.name, "4B241");
  EXPECT_EQ(command.start.northing_m, -66636.019);
  EXPECT_EQ(command.start.easting_m, -37586.362);
  EXPECT_EQ(command.end.name, "4B242");
  EXPECT_EQ(command.end.northing_m, -66645.173);
  EXPECT_EQ(command.end.easting_m, -37534.481);
}

TEST(ParseCommandLine, RefusesWhatCouldMisleadThePathsOrTheTable) {
  const std::vector<std::string> example = {"a", "S", "1", "2", "E", "3", "4"};
  const struct {
    std::size_t token;
    std::string value;
  } cases[] = {
      {0, ""},
      {0, "."},
      {0, ".."},
      {0, "a/b"},
      {0, "a\\b"},
      {0, "a\tb"},
      {0, "a=b"},
      {0, "NewData"},
      {0, "a\x01"},
      {0, "\xff"},
      {0, "a\xf0\x9f\x98"},  // a cut UTF-8 sequence
      {0,
       "\xef\xbb\xbf"
       "a"},  // a byte-order mark
      {1, "x\tHENCYO=999"},
      {1, "x=y"},
      {4, "\x7f"},
      {4, "\xf4\x8f\xb4\x82"},  // U+10FD82: a lone code page 932 lead byte as decoded
      {2, "abc"},
      {3, "nan"},
      {5, "inf"},
      {6, "1e999"},
      {6, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tokens = example;
    tokens[c.token] = c.value;
    CommandLine command;
    EXPECT_FALSE(ParseCommandLine(tokens, command).ok()) << c.token << " [" << c.value << "]";
  }
  CommandLine command;
  EXPECT_TRUE(ParseCommandLine(Tokens({"山田", "髙﨑①", "1", "2", "", "3", "4"}), command).ok());
}

// A work folder must mean the same on Windows, where these names cannot be folders or name
// another one (a device, or "a" for "a."): refused on every platform.
TEST(UserProblem, RefusesNamesWindowsCannotHoldOnEveryPlatform) {
  const struct {
    std::string user;
    std::string_view words;  // in the reason
  } refused[] = {
      {"a:b", "\":\""},
      {"a*", "\"*\""},
      {"a?", "\"?\""},
      {"a\"b", "\"\"\""},
      {"<a", "\"<\""},
      {"a>", "\">\""},
      {"a|b", "\"|\""},
      {"CON", "device"},
      {"con", "device"},
      {"Prn.txt", "device"},
      {"aux.tar.gz", "device"},
      {"NUL", "device"},
      {"COM1", "device"},
      {"com9.x", "device"},
      {"LPT1", "device"},
      {"lpt9", "device"},
      {"COM¹", "device"},
      {"nul .txt", "device"},
      {"a.", "dot"},
      {"a ", "blank"},
      {"newdata", "work folder"},
      {"NEWDATA", "work folder"},
  };
  for (const auto& c : refused) {
    const platform::Status problem = basMain::UserProblem(c.user);
    ASSERT_FALSE(problem.ok()) << c.user;
    EXPECT_NE(problem.Message().find(c.words), std::string::npos) << c.user << ": " << problem;
  }
  // Near misses stay allowed: device names inside longer names, COM0, dots and blanks inside.
  for (const std::string user :
       {"CONSOLE", "COM0", "COM10", "LPT", "a.b", "a b", "NewData2", "測量 班", "nul_x"}) {
    EXPECT_TRUE(basMain::UserProblem(user).ok()) << user;
  }
}

TEST(ParseCommandLine, TooFewTokensSayHowManyAreExpected) {
  CommandLine command;
  for (std::size_t count = 0; count < 7; ++count) {
    std::vector<std::string> tokens = {"a", "S", "1", "2", "E", "3", "4"};
    tokens.resize(count);
    const platform::Status error = ParseCommandLine(tokens, command);
    ASSERT_FALSE(error.ok()) << count;
    EXPECT_EQ(
        error.Message().rfind("7 arguments expected (USER first), " + std::to_string(count) + " given", 0),
        0u)
        << error;
  }
}

TEST(ParseCommandLine, ReasonsNameTheColumnInPlainWords) {
  const struct {
    std::size_t token;
    std::string value;
    std::string reason;
  } cases[] = {
      {2, "12abc", "START_X: \"12abc\" is not a number"},
      {6, "1e999", "END_Y: \"1e999\" is beyond the range of numbers"},
      {0, "-a", "USER: \"-a\" starts with \"-\"; a user name may not"},
      {0, ".hidden", "USER: \".hidden\" starts with \".\"; a user name may not"},
      {1, "x=y", "START_NAME: \"x=y\" contains a tab, \"=\" or a control character"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tokens = {"a", "S", "1", "2", "E", "3", "4"};
    tokens[c.token] = c.value;
    CommandLine command;
    const platform::Status error = ParseCommandLine(tokens, command);
    EXPECT_FALSE(error.ok());
    EXPECT_EQ(error.Message(), c.reason);
  }
}

}  // namespace
