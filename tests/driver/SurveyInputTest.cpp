/*
 * Tests ReadSurveyInput, which turns a survey file's bytes into lines of user, start point and end
 * point with their coordinates, and a list of error texts. Each test goes through Read, which
 * names the input legs.csv, then compares the errors, joined one per line, and Describe's
 * rendering of the lines read. The cases cover blank-separated and CSV layouts, headers, code page
 * 932, one message per bad line with its field, hints for common mistakes, counting of repeated
 * messages, and latitude and longitude converted to plane coordinates.
 */
#include <gtest/gtest.h>

#include "driver/SurveyInput.h"
#include "platform/Cp932.h"
#include "survey/GeographicToPlane.h"

namespace {

using basMain::InputEncoding;
using basMain::ReadSurveyInput;
using basMain::SurveyInput;

// Defaults to UTF-8 and no USER; with user given, a line is expected to hold six fields instead of
// seven.
SurveyInput Read(std::string_view text, std::optional<std::string_view> user = std::nullopt,
                 InputEncoding encoding = InputEncoding::kUtf8) {
  // The span only views text's bytes, so text must outlive the call; every message starts with the
  // file name given here, legs.csv.
  return ReadSurveyInput({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "legs.csv",
                         encoding, user);
}

// Ends every text with a newline, so an empty list joins to "" and one error compares as
// "message\n".
std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  return all;
}

// "line: user|start|x|y|end|x|y" for each line read.
std::string Describe(const SurveyInput& input) {
  std::string all;
  for (const basMain::InputLine& line : input.lines()) {
    const basMain::LineInput l = input.Line(line);
    // std::to_string prints a double with six decimals, which is why 1 is expected as 1.000000.
    all += std::to_string(line.line_number) + ": " + std::string(l.user) + "|" + std::string(l.start_name) +
           "|" + std::to_string(l.start_northing_m) + "|" + std::to_string(l.start_easting_m) + "|" +
           std::string(l.end_name) + "|" + std::to_string(l.end_northing_m) + "|" +
           std::to_string(l.end_easting_m) + "\n";
  }
  return all;
}

TEST(ReadSurveyInput, ReadsEveryLayout) {
  // An empty lines text marks a case that yields no survey line at all; the six-name header with
  // USER given is taken as a header and leaves nothing.
  const struct {
    const char* what;
    std::string text;
    std::optional<std::string_view> user;
    std::string lines;
  } cases[] = {
      {"blank-separated, runs collapse", "a S 1 2 E 3 4\n\n  b\tT  5 6\t\tF 7 8  \n", std::nullopt,
       "1: a|S|1.000000|2.000000|E|3.000000|4.000000\n3: b|T|5.000000|6.000000|F|7.000000|8.000000\n"},
      {"CSV with header, CRLF, BOM, comments",
       "\xEF\xBB\xBFuser,from,x1,y1,to,x2,y2\r\n# note\r\na,\"T 1, \"\"old\"\"\",1,2,E,3,4\r\n", std::nullopt,
       "3: a|T 1, \"old\"|1.000000|2.000000|E|3.000000|4.000000\n"},
      {"six fields with USER given", "S,1,2,E,3,4\nT, 5 ,6,F,7,8", "u",
       "1: u|S|1.000000|2.000000|E|3.000000|4.000000\n2: u|T|5.000000|6.000000|F|7.000000|8.000000\n"},
      {"header of six with USER given", "from x1 y1 to x2 y2\n", "u", ""},
      {"empty name in CSV", "a,,1,2,E,3,4\n", std::nullopt, "1: a||1.000000|2.000000|E|3.000000|4.000000\n"},
  };
  for (const auto& c : cases) {
    const SurveyInput input = Read(c.text, c.user);
    // A file with no line to store is itself an error, told without a line number.
    if (c.lines.empty()) {
      EXPECT_EQ(Joined(input.errors()), "legs.csv: holds no survey line\n") << c.what;
    } else {
      EXPECT_EQ(Joined(input.errors()), "") << c.what;
    }
    EXPECT_EQ(Describe(input), c.lines) << c.what;
  }
}

TEST(ReadSurveyInput, Cp932TextIsDecoded) {
  // The text is encoded into code page 932 bytes and read back with kCp932; the names must come
  // back as the same UTF-8 bytes.
  const std::string utf8 = "山田,髙﨑①,1,2,終点,3,4\n";
  const std::string cp932 = platform::EncodeCp932(utf8);
  const SurveyInput input = Read(cp932, std::nullopt, InputEncoding::kCp932);
  EXPECT_EQ(Joined(input.errors()), "");
  EXPECT_EQ(Describe(input), "1: 山田|髙﨑①|1.000000|2.000000|終点|3.000000|4.000000\n");
}

TEST(ReadSurveyInput, EveryBadLineIsReportedWithFileLineAndField) {
  const std::string text =
      "a S 1 2 E 3 4\n"          // 1 good
      "a S 1 x E 3 4\n"          // 2
      "a S 1 2 E 3\n"            // 3
      "a S 1 2 E 3 4 5\n"        // 4
      "-a S 1 2 E 3 4\n"         // 5
      "a S=1 1 2 E 3 4\n"        // 6
      "a S 1 2 E\x01 3 1e999\n"  // 7: the first problem of a line is reported
      "a S 1 2 E 3 4\n";         // 8 good
  const SurveyInput input = Read(text);
  EXPECT_EQ(Joined(input.errors()),
            "legs.csv:2: START_Y: \"x\" is not a number\n"
            "legs.csv:3: END_Y: missing: the line holds 6 fields, 7 expected\n"
            "legs.csv:4: END_Y: followed by more fields: the line holds 8, 7 expected\n"
            "legs.csv:5: USER: \"-a\" starts with \"-\"; a user name may not\n"
            "legs.csv:6: START_NAME: \"S=1\" contains a tab, \"=\" or a control character\n"
            "legs.csv:7: END_Y: \"1e999\" is beyond the range of numbers\n");
  EXPECT_EQ(input.lines().size(), 2u);
}

TEST(ReadSurveyInput, CsvFaultsAndSevenFieldsWithUserGiven) {
  const struct {
    std::string text;
    std::optional<std::string_view> user;
    std::string error;
  } cases[] = {
      {"a,\"S,1,2,E,3,4\n", std::nullopt,
       "legs.csv:1: START_NAME: a quoted field is not closed on its line\n"},
      {"a,\"S\"x,1,2,E,3,4\n", std::nullopt,
       "legs.csv:1: START_NAME: text after the closing quote of a field\n"},
      {"a,S,1,2,E,3,4\n", "u",
       "legs.csv:1: USER: USER is given on the command line, so a line holds 6 fields (START_NAME START_X "
       "START_Y "
       "END_NAME END_X END_Y); this one holds 7\n"},
      {"", std::nullopt, "legs.csv: holds no survey line\n"},
  };
  // An empty file reports only that it holds no survey line.
  for (const auto& c : cases) EXPECT_EQ(Joined(Read(c.text, c.user).errors()), c.error) << c.text;
}

// A first line is a header only when every field is a column name; any other first line is
// data and is checked as data, so a mistyped first line is reported, never dropped.
TEST(ReadSurveyInput, FirstLineIsAHeaderOnlyWhenEveryFieldIsAColumnName) {
  // Each first line goes before this good line, so a header case must leave exactly one line and
  // no message.
  const std::string good = "a S 1 2 E 3 4\n";
  const struct {
    std::string first;  // the first line, before a good one
    std::string error;  // "" when it is a header (skipped)
  } cases[] = {
      {"USER START_NAME START_X START_Y END_NAME END_X END_Y\n", ""},
      {"user start_name Start_X start_y end_name end_x END_Y\n", ""},
      {"利用者 始点名 始点X 始点Y 終点名 終点X 終点Y\n", ""},
      {"ＵＳＥＲ 始点 Ｘ Ｙ 終点 Ｘ Ｙ\n", ""},  // full-width letters
      {"a T0 -66636.019m -37586.362m T9 -66645.173m -37534.481m\n",
       "legs.csv:1: START_X: \"-66636.019m\" is not a number\n"},
      {"a T0 １２ 2 T9 3 4\n",
       "legs.csv:1: START_X: \"１２\" is not a number: it holds full-width digits; write the number in ASCII "
       "digits (0-9)\n"},
      {"USER START_NAME START_X START_Y END_NAME END_X 4\n",
       "legs.csv:1: START_X: \"START_X\" is not a number\n"},
      {"T1 T2\n", "legs.csv:1: START_X: missing: the line holds 2 fields, 7 expected\n"},
  };
  for (const auto& c : cases) {
    const SurveyInput input = Read(c.first + good);
    EXPECT_EQ(Joined(input.errors()), c.error) << c.first;
    if (c.error.empty()) {
      EXPECT_EQ(input.lines().size(), 1u) << c.first;
    }
  }
  // Quoted decimal commas in a CSV first line are data, and told as such.
  EXPECT_EQ(Joined(Read("a,T0,\"-66636,019\",\"-37586,362\",T9,1,2\n").errors()),
            "legs.csv:1: START_X: \"-66636,019\" is not a number: the decimal mark is a comma; write a point "
            "(\"-66636.019\")\n");
}

// A spreadsheet's "sep=," line is skipped, and the line after it may be the header.
TEST(ReadSurveyInput, SpreadsheetSeparatorLineIsSkipped) {
  const SurveyInput input =
      Read("sep=,\r\nUSER,START_NAME,START_X,START_Y,END_NAME,END_X,END_Y\r\na,S,1,2,E,3,4\r\n");
  EXPECT_EQ(Joined(input.errors()), "");
  EXPECT_EQ(Describe(input), "3: a|S|1.000000|2.000000|E|3.000000|4.000000\n");
  EXPECT_EQ(Joined(Read("sep=;\na;S;1;2;E;3;4\n").errors()),
            "legs.csv:1: the fields are separated by \";\": separate them by commas (CSV) or blanks\n");
}

// What a newcomer gets wrong is named with what to do about it.
TEST(ReadSurveyInput, MessagesSayWhatToDo) {
  const std::string cp932_lead = "\x82";  // the first byte of a two-byte character, alone
  // A hint follows "; " after the plain message; the counts are what splitting gives, e.g. the
  // semicolon line splits at its commas into "a;S;-66636", "019;-37586", "362;E;-66645",
  // "173;-37534" and "481", 5 fields, so END_X is the first one missing.
  const struct {
    const char* what;
    std::string text;
    std::optional<std::string_view> user;
    InputEncoding encoding;
    std::string error;
  } cases[] = {
      {"a name with a blank", "a T 1 -66636.019 -37586.362 E -66645.173 -37534.481\n", std::nullopt,
       InputEncoding::kUtf8,
       "legs.csv:1: END_Y: followed by more fields: the line holds 8, 7 expected; the point name \"T 1\" "
       "seems "
       "to hold a blank, which separates fields here: write the file as CSV (fields separated by commas) "
       "with "
       "the name in double quotes (...,\"T 1\",...), or leave the blank out\n"},
      {"a name with a blank, USER given", "T 1 -66636.019 -37586.362 E -66645.173 -37534.481\n", "u",
       InputEncoding::kUtf8,
       "legs.csv:1: USER: USER is given on the command line, so a line holds 6 fields (START_NAME START_X "
       "START_Y END_NAME END_X END_Y); this one holds 7; the point name \"T 1\" seems to hold a blank, which "
       "separates fields here: write the file as CSV (fields separated by commas) with the name in double "
       "quotes (...,\"T 1\",...), or leave the blank out\n"},
      {"decimal commas", "a,S,-66636,019,-37586,362,E,-66645,173,-37534,481\n", std::nullopt,
       InputEncoding::kUtf8,
       "legs.csv:1: END_Y: followed by more fields: the line holds 11, 7 expected; the numbers seem to have "
       "a "
       "comma as their decimal mark (-66636,019), which separates fields here: write a point (-66636.019)\n"},
      {"semicolons", "a;S;-66636,019;-37586,362;E;-66645,173;-37534,481\n", std::nullopt,
       InputEncoding::kUtf8,
       "legs.csv:1: END_X: missing: the line holds 5 fields, 7 expected; the fields seem to be "
       "separated by semicolons: separate them by commas (CSV) or blanks, with a point as the decimal "
       "mark\n"},
      {"a control character", "a S\x1b[31m 1 2 E 3 4\n", std::nullopt, InputEncoding::kUtf8,
       "legs.csv:1: START_NAME: \"S\\x1B[31m\" contains a tab, \"=\" or a control character\n"},
      {"a long name", "a " + std::string(200, 'x') + "= 1 2 E 3 4\n", std::nullopt, InputEncoding::kUtf8,
       "legs.csv:1: START_NAME: \"" + std::string(80, 'x') +
           "\"... (201 bytes) contains a tab, \"=\" or a control character\n"},
      {"a long coordinate", "a S 1 2 E 3 " + std::string(100, '9') + "z\n", std::nullopt,
       InputEncoding::kUtf8,
       "legs.csv:1: END_Y: \"" + std::string(80, '9') + "\"... (101 bytes) is not a number\n"},
      {"a byte-order mark mid-file",
       "a S 1 2 E 3 4\n\xEF\xBB\xBF"
       "a S 1 2 E 3 4\n",
       std::nullopt, InputEncoding::kUtf8,
       "legs.csv:2: USER: \"\\uFEFFa\" holds a byte-order mark (U+FEFF) inside the text, as where two files "
       "were joined: remove it\n"},
      {"a lone lead byte", "a S" + cp932_lead + " 1 2 E 3 4\n", std::nullopt, InputEncoding::kCp932,
       "legs.csv:1: START_NAME: \"S\xf4\x8f\xb6\x82\" holds the byte 0x82, which is no character of code "
       "page "
       "932 (the first byte of a two-byte character without its second byte)\n"},
      {"lone CR line ends", "a S 1 2 E 3 4\ra S 1 2 E 3 4\r", std::nullopt, InputEncoding::kUtf8,
       "legs.csv:1: the line holds a carriage return (CR) that no line feed follows: the file's lines seem "
       "to "
       "end with CR alone; save it with LF or CR LF line ends\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Joined(Read(c.text, c.user, c.encoding).errors()), c.error) << c.what;
  }
}

// After 20 messages of one kind, one line counts the rest; the code page 932 hint is given once.
TEST(ReadSurveyInput, MessagesOfOneKindAreCountedAfterTwenty) {
  std::string text;
  for (int k = 0; k < 25; ++k) text += "a S 1 x E 3 4\n";
  for (int k = 0; k < 3; ++k) text += "a S\xff 1 2 E 3 4\n";
  const std::vector<std::string> errors = Read(text).errors();
  // 20 number messages, 3 UTF-8 messages, then one count line: 24 in all, with the count placed
  // after the other kind's messages.
  ASSERT_EQ(errors.size(), 24u);
  // errors() holds each message without a trailing newline, so these compare against bare texts.
  EXPECT_EQ(errors[19], "legs.csv:20: START_Y: \"x\" is not a number");
  EXPECT_EQ(
      errors[20],
      "legs.csv:26: START_NAME: is not UTF-8 text; for a file in code page 932 (as spreadsheets in Japan "
      "write CSV) give --input-encoding cp932");
  EXPECT_EQ(errors[21], "legs.csv:27: START_NAME: is not UTF-8 text");
  // 25 bad lines minus the 20 shown leave 5 counted.
  EXPECT_EQ(errors[23], "legs.csv: 5 more lines with a coordinate that is no number (not shown)");
}

}  // namespace

namespace {

// Latitude and longitude fields: a header is still told from a first line of angles, and each
// bad angle is named by its own column.
TEST(ReadSurveyInput, GeographicPointsAreConvertedAndNamedByTheirColumns) {
  // Zone 9 here matches the zone given to GeographicToPlane below for the expected values.
  const basMain::PointForm form{true, 9};
  const std::string text =
      "user from start_lat start_lon to end_lat end_lon\n"
      "a S 35°40'48\" 139.76 E 354100 1394600\n"
      "a S 35.68 139.76 E 35.69 139d60m\n";
  const SurveyInput input = ReadSurveyInput({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                            "geo.txt", InputEncoding::kUtf8, std::nullopt, form);
  EXPECT_EQ(Joined(input.errors()), "geo.txt:3: END_LON: longitude \"139d60m\" minutes must be below 60\n");
  ASSERT_EQ(input.lines().size(), 1u);
  const basMain::LineInput line = input.Line(input.lines()[0]);
  const survey::PlaneCoordinates start = survey::GeographicToPlane(35.68, 139.76, 9);
  const survey::PlaneCoordinates end = survey::GeographicToPlane(35.0 + 41.0 / 60.0, 139.0 + 46.0 / 60.0, 9);
  // Exact equality: the reader must yield the very same doubles as GeographicToPlane, with X as
  // the northing and Y as the easting.
  EXPECT_EQ(line.start_northing_m, start.X);
  EXPECT_EQ(line.start_easting_m, start.Y);
  EXPECT_EQ(line.end_northing_m, end.X);
  EXPECT_EQ(line.end_easting_m, end.Y);
}

}  // namespace
