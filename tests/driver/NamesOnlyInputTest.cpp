/*
 * Checks that ReadSurveyInput reads lines that hold only point names beside lines with
 * coordinates. Each parsed line, then every error, is written into one string and held against the
 * expected text.
 */
#include <gtest/gtest.h>

#include "driver/SurveyInput.h"

namespace {

using basMain::InputEncoding;
using basMain::SurveyInput;

SurveyInput Read(std::string_view text, std::optional<std::string_view> user) {
  // The bytes are read under the name legs.csv, which the expected errors below begin with, as in
  // "legs.csv:2:".
  return basMain::ReadSurveyInput({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                  "legs.csv", InputEncoding::kUtf8, user);
}

// "LINE: user|start|end" for each line of names only, "LINE: coordinates" for the others.
std::string Describe(const SurveyInput& input) {
  std::string all;
  for (const basMain::InputLine& line : input.lines()) {
    const basMain::LineInput l = input.Line(line);
    all +=
        std::to_string(line.line_number) + ": " +
        (line.by_name ? std::string(l.user) + "|" + std::string(l.start_name) + "|" + std::string(l.end_name)
                      : std::string("coordinates")) +
        "\n";
  }
  // Errors follow all the lines, so an expected string lists the lines first.
  for (const std::string& error : input.errors()) all += error + "\n";
  return all;
}

// A first line of names is data; only one of column names alone is a header.
TEST(NamesOnlyInputLines, AreReadBesideLinesWithCoordinates) {
  // With a user given, a three-field line is not read as USER START END: "a,T1,T2" is refused as a
  // short line of coordinates, with 3 fields where 6 are expected.
  const struct {
    const char* what;
    std::string text;
    std::optional<std::string_view> user;
    std::string read;
  } cases[] = {
      {"START END with USER given, first line is data", "T1,T2\n2 , 3\n", "a", "1: a|T1|T2\n2: a|2|3\n"},
      {"blank-separated", "T1 T2\n", "a", "1: a|T1|T2\n"},
      {"a header of column names", "START_NAME,END_NAME\nT1,T2\n", "a", "2: a|T1|T2\n"},
      {"USER START END beside seven fields", "u,T1,T2\nu,A,1,2,B,3,4\n", std::nullopt,
       "1: u|T1|T2\n2: coordinates\n"},
      {"the user is checked", "-u,T1,T2\n", std::nullopt,
       "legs.csv:1: USER: \"-u\" starts with \"-\"; a user name may not\n"},
      {"three fields with USER given are too few", "T1,T2\na,T1,T2\n", "a",
       "1: a|T1|T2\nlegs.csv:2: END_NAME: missing: the line holds 3 fields, 6 expected\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(Read(c.text, c.user)), c.read) << c.what;
}

}  // namespace
