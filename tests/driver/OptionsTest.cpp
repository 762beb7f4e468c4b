/*
 * Checks ParseOptions on command lines it must accept or refuse, holding each result's options,
 * errors and warnings against tables of expected values and exact messages. Args turns a test's
 * line into arguments, and Joined folds a list of messages into one string so that an empty list
 * compares equal to "". Other tests hold the help and version texts against the option names and
 * the header names. They also compare them with files read from SL_SOURCE_DIR (the QGIS plugin's
 * metadata and code, and the manual pages), which must quote the same version and default zone.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "driver/InputHeader.h"
#include "driver/Options.h"
#include "support/Files.h"
#include "survey/AreaOfUse.h"
#include "survey/GeographicToPlane.h"

namespace {

using basMain::InputEncoding;
using basMain::ParseOptions;
using basMain::ReportFormat;

// Each message ends with a newline, so an empty list gives "" and a failed expectation prints each
// message on its own line.
std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  return all;
}

// Splits a test's command line at blanks; "_" stands for a blank inside one argument.
std::vector<std::string> Args(std::string_view text) {
  // Splitting with operator>> skips every run of whitespace, so no empty argument can be made
  // here; tests that need one pass a vector directly.
  std::vector<std::string> args;
  std::istringstream words{std::string(text)};
  std::string word;
  while (words >> word) {
    // For example "a_b.txt" becomes the one argument "a b.txt", and "T_101" becomes the name "T
    // 101" that the refusal test needs.
    for (char& c : word) c = c == '_' ? ' ' : c;
    args.push_back(word);
  }
  return args;
}

TEST(ParseOptions, AcceptedCommandLines) {
  // One accepted command line per row, with what ParseOptions must yield; 7 is expected wherever
  // --zone is absent.
  const struct {
    std::string args;
    std::int32_t zone;
    std::string input;  // "" for none
    InputEncoding encoding;
    bool append;
    ReportFormat report;
    std::string user;        // the line's user, or the --input user
    std::string start_name;  // of the line (without --input)
    // Compared with line.end.easting_m, which takes the seventh operand END_Y: in "a S 1 2 E 3
    // -4.5" it is -4.5, and with --input it is not looked at.
    double end_easting_m;
    std::string data_dir;
  } cases[] = {
      {"a S 1 2 E 3 4", 7, "", InputEncoding::kUtf8, false, ReportFormat::kNone, "a", "S", 4, ""},
      {"--zone 9 a S 1 2 E 3 4", 9, "", InputEncoding::kUtf8, false, ReportFormat::kNone, "a", "S", 4, ""},
      {"--zone=19 --append --print a S 1 2 E 3 -4.5", 19, "", InputEncoding::kUtf8, true,
       ReportFormat::kPrint, "a", "S", -4.5, ""},
      {"--json -- a -S 1 2 -E 3 4", 7, "", InputEncoding::kUtf8, false, ReportFormat::kJson, "a", "-S", 4,
       ""},
      {"--input legs.csv", 7, "legs.csv", InputEncoding::kUtf8, false, ReportFormat::kNone, "", "", 0, ""},
      {"--input=- --input-encoding cp932 山田", 7, "-", InputEncoding::kCp932, false, ReportFormat::kNone,
       "山田", "", 0, ""},
      {"--input-encoding=UTF-8 --input a_b.txt -- u", 7, "a b.txt", InputEncoding::kUtf8, false,
       ReportFormat::kNone, "u", "", 0, ""},
      {"--data-dir /srv/x_y --zone 01 a S 1 2 E 3 4", 1, "", InputEncoding::kUtf8, false, ReportFormat::kNone,
       "a", "S", 4, "/srv/x y"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> args = Args(c.args);
    const basMain::ParsedOptions parsed = ParseOptions(args);
    // ASSERT ends the whole test at the first refused line, since the options of a refused line
    // are not worth checking; a warning only fails this one expectation.
    ASSERT_EQ(Joined(parsed.errors), "") << c.args;
    EXPECT_EQ(Joined(parsed.warnings), "") << c.args;
    const basMain::Options& o = parsed.options;
    EXPECT_EQ(o.zone, c.zone) << c.args;
    EXPECT_EQ(o.input.value_or(""), c.input) << c.args;
    EXPECT_EQ(o.input_encoding, c.encoding) << c.args;
    EXPECT_EQ(o.append, c.append) << c.args;
    EXPECT_EQ(o.report, c.report) << c.args;
    // value_or maps an absent option to "", the row's spelling of none; "/srv/x_y" is expected
    // back as "/srv/x y", and "--zone 01" gives zone 1.
    EXPECT_EQ(o.data_dir.value_or(""), c.data_dir) << c.args;
    // With --input the points come from the file, so only the user after it is checked; otherwise
    // the line given inline is checked.
    if (o.input) {
      EXPECT_EQ(o.user.value_or(""), c.user) << c.args;
    } else {
      EXPECT_EQ(o.line.user, c.user) << c.args;
      EXPECT_EQ(o.line.start.name, c.start_name) << c.args;
      EXPECT_EQ(o.line.end.easting_m, c.end_easting_m) << c.args;
    }
  }
}

TEST(ParseOptions, RefusedCommandLinesSayWhyInPlainWords) {
  // The rows show how a token is read by its place: "-a" before the operands is an unknown option,
  // but after "--" it is the USER and is refused by the user rule. Six arguments are counted as
  // too few rather than failing on a coordinate.
  const struct {
    std::string args;
    std::string error;  // the first error, exactly
  } cases[] = {
      {"--zone 0 a S 1 2 E 3 4", "zone must be 1 to 19: '0'"},
      {"--zone=20 a S 1 2 E 3 4", "zone must be 1 to 19: '20'"},
      {"--zone IX a S 1 2 E 3 4", "zone must be 1 to 19: 'IX'"},
      {"--zone -7 a S 1 2 E 3 4", "zone must be 1 to 19: '-7'"},
      {"--zone= a S 1 2 E 3 4", "zone must be 1 to 19: ''"},
      {"--print --json a S 1 2 E 3 4", "--print and --json cannot be used together: choose one"},
      {"-a S 1 2 E 3 4", "unknown option '-a' (a user name may not start with \"-\"; see surveyline --help)"},
      {"-- -a S 1 2 E 3 4", "USER: \"-a\" starts with \"-\"; a user name may not"},
      {"-- .a S 1 2 E 3 4", "USER: \".a\" starts with \".\"; a user name may not"},
      {"a T_101 1 2 E 3 4",
       "START_NAME 'T 101' holds a blank: give each name and number as one argument without blanks (names "
       "with "
       "blanks can be given in an --input file)"},
      {"--input f a S 1 2 E 3 4",
       "--input reads the points from the file: give at most USER after it, not point names or coordinates"},
      {"--input f NewData", "USER: \"NewData\" cannot be a work folder name"},
      {"--input-encoding latin1 --input f", "input encoding must be utf-8 or cp932: 'latin1'"},
      {"--input", "--input needs a value"},
      {"--append=yes a S 1 2 E 3 4", "--append takes no value: '--append=yes'"},
      {"-q -v a S 1 2 E 3 4", "--quiet and --verbose cannot be used together: choose one"},
      {"--quiet=yes a S 1 2 E 3 4", "--quiet takes no value: '--quiet=yes'"},
      {"--progress=text a S 1 2 E 3 4", "--progress takes no value but json: '--progress=text'"},
      {"--no-progress=json a S 1 2 E 3 4", "--no-progress takes no value: '--no-progress=json'"},
      {"a S 1 x E 3 4", "START_Y: \"x\" is not a number"},
      {"a S 1 2 E",
       "7 arguments expected (USER first), 5 given: USER START_NAME START_X START_Y END_NAME END_X END_Y"},
      {"",
       "7 arguments expected (USER first), 0 given: USER START_NAME START_X START_Y END_NAME END_X END_Y"},
      // USER forgotten: counted, not blamed on a coordinate read one place early.
      {"多角点1 -66636.019 -37586.362 多角点2 -66645.173 -37534.481",
       "7 arguments expected (USER first), 6 given: USER START_NAME START_X START_Y END_NAME END_X END_Y"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> args = Args(c.args);
    const basMain::ParsedOptions parsed = ParseOptions(args);
    // ASSERT, not EXPECT, so that front() is never called on an empty list; only the first message
    // is held to its exact text.
    ASSERT_FALSE(parsed.errors.empty()) << c.args;
    EXPECT_EQ(parsed.errors.front(), c.error) << c.args;
  }
}

TEST(ParseOptions, WholeCommandLineInOneArgumentIsSplitAtSingleBlanks) {
  // One argument holding the whole line is split at each single blank into nine tokens: seven
  // operands, then "x y", which draws a warning and is not refused.
  const std::vector<std::string> joined = {
      "--zone 9 a 4B241 -66636.019 -37586.362 4B242 -66645.173 -37534.481 x y"};
  const basMain::ParsedOptions parsed = ParseOptions(joined);
  ASSERT_EQ(Joined(parsed.errors), "");
  EXPECT_EQ(parsed.options.zone, 9);
  EXPECT_EQ(parsed.options.line.end.name, "4B242");
  EXPECT_EQ(Joined(parsed.warnings), "arguments after the seventh are ignored: 'x y'\n");
  // Two blanks make an empty token that shifts the rest, as a plain run always did.
  const std::vector<std::string> doubled = {"a  S 1 2 E 3 4"};
  // Split at single blanks, "a  S 1 2 E 3 4" gives "a", "", "S", and so on: the empty token
  // becomes START_NAME, so "S" is read as START_X.
  EXPECT_EQ(Joined(ParseOptions(doubled).errors), "START_X: \"S\" is not a number\n");
}

// After the last operand (the seventh, or USER with --input) a token "-X..." or "--X..."
// is an option, applied or refused, never a word ignored with a warning; in one argument as
// in many.  Point names starting with "-" between the operands stay names.
TEST(ParseOptions, OptionsAfterTheLastOperandAreOptions) {
  // Arguments come as a vector, so a row can hold many arguments or a whole line in one. In the
  // "x" row, a plain word right after the seventh operand leaves the rest ignored with one
  // warning, "--append" included, while "-S" and "--E" among the operands stay point names.
  const struct {
    std::vector<std::string> args;
    bool append;
    std::int32_t zone;
    ReportFormat report;
    std::string start_name;
    std::string error;    // the first, or ""
    std::string warning;  // the first, or ""
  } cases[] = {
      {{"a", "S", "1", "2", "E", "3", "4", "--append"}, true, 7, ReportFormat::kNone, "S", "", ""},
      {{"a", "S", "1", "2", "E", "3", "4", "--zone", "9"}, false, 9, ReportFormat::kNone, "S", "", ""},
      {{"a S 1 2 E 3 4 --zone=9 --json"}, false, 9, ReportFormat::kJson, "S", "", ""},
      {{"a", "-S", "1", "2", "--E", "3", "4", "--print"}, false, 7, ReportFormat::kPrint, "-S", "", ""},
      {{"a", "S", "1", "2", "E", "3", "4", "--apend"},
       false,
       7,
       ReportFormat::kNone,
       "S",
       "unknown option '--apend' (see surveyline --help)",
       ""},
      {{"a S 1 2 E 3 4 -x"},
       false,
       7,
       ReportFormat::kNone,
       "S",
       "unknown option '-x' (see surveyline --help)",
       ""},
      {{"a", "S", "1", "2", "E", "3", "4", "x", "-5", "--9", "--", "--append"},
       false,
       7,
       ReportFormat::kNone,
       "S",
       "",
       "arguments after the seventh are ignored: 'x -5 --9 -- --append'"},
      {{"--input", "f", "a", "--append"}, true, 7, ReportFormat::kNone, "", "", ""},
      {{"--input", "f", "a", "b"},
       false,
       7,
       ReportFormat::kNone,
       "",
       "--input reads the points from the file: give at most USER after it, not point names or coordinates",
       ""},
  };
  for (const auto& c : cases) {
    const basMain::ParsedOptions parsed = ParseOptions(c.args);
    // Labels a row by its first and last argument, enough to tell the rows apart in a failure
    // message.
    const std::string what = c.args.front() + " ... " + c.args.back();
    EXPECT_EQ(parsed.errors.empty() ? "" : parsed.errors.front(), c.error) << what;
    EXPECT_EQ(parsed.warnings.empty() ? "" : parsed.warnings.front(), c.warning) << what;
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.options.append, c.append) << what;
    EXPECT_EQ(parsed.options.zone, c.zone) << what;
    EXPECT_EQ(parsed.options.report, c.report) << what;
    // With --input there is no inline line, so its start name is not compared.
    if (!parsed.options.input) {
      EXPECT_EQ(parsed.options.line.start.name, c.start_name) << what;
    }
  }
}

TEST(ParseOptions, HelpAndVersionNeedNoLine) {
  // "--zone 3 --help" shows that options before --help do not make the missing operands an error.
  for (const char* args : {"-h", "--help", "--zone 3 --help", "--version"}) {
    const basMain::ParsedOptions parsed = ParseOptions(Args(args));
    EXPECT_EQ(Joined(parsed.errors), "") << args;
    EXPECT_TRUE(parsed.options.help || parsed.options.version) << args;
  }
  const std::string_view version = basMain::VersionText();
  // rfind from position 0 matches only at the start, so this asserts the text begins with
  // "surveyline ", the form the version test later cuts at its first blank.
  ASSERT_EQ(version.rfind("surveyline ", 0), 0u);
  EXPECT_NE(version.find('.'), std::string_view::npos) << version;
}

// How much the run says: the last of --progress, --progress=json and --no-progress counts,
// before or after the operands; "--progress json" leaves "json" an operand.
TEST(ParseOptions, QuietVerboseAndProgress) {
  using basMain::ProgressMode;
  // Each row lists a command line and the quiet, verbose and progress state expected; "--input f a
  // -v" shows -v taken as an option after the USER operand.
  const struct {
    std::string args;
    bool quiet;
    bool verbose;
    ProgressMode progress;
  } cases[] = {
      {"a S 1 2 E 3 4", false, false, ProgressMode::kAuto},
      {"-q a S 1 2 E 3 4", true, false, ProgressMode::kAuto},
      {"--quiet --progress a S 1 2 E 3 4", true, false, ProgressMode::kOn},
      {"-v --input f", false, true, ProgressMode::kAuto},
      {"--verbose --progress=json --input f", false, true, ProgressMode::kJson},
      {"--progress=json --no-progress --input f", false, false, ProgressMode::kOff},
      {"--no-progress --input f --progress", false, false, ProgressMode::kOn},
      {"--input f a -v", false, true, ProgressMode::kAuto},
  };
  for (const auto& c : cases) {
    const basMain::ParsedOptions parsed = ParseOptions(Args(c.args));
    ASSERT_EQ(Joined(parsed.errors), "") << c.args;
    EXPECT_EQ(parsed.options.quiet, c.quiet) << c.args;
    EXPECT_EQ(parsed.options.verbose, c.verbose) << c.args;
    EXPECT_EQ(parsed.options.progress, c.progress) << c.args;
  }
  // Given with a blank, "json" is not the value of --progress but the one operand after --input f,
  // so it becomes the user.
  const basMain::ParsedOptions operand = ParseOptions(Args("--progress --input f json"));
  EXPECT_EQ(Joined(operand.errors), "");
  EXPECT_EQ(operand.options.user, "json");
}

TEST(HelpText, ShowsEveryOptionWithAnExampleAndThatAPlainRunReplaces) {
  const std::string help = basMain::HelpText();
  // "--input " and "--progress " carry a trailing blank so they are not matched inside
  // "--input-encoding" or "--progress=json".
  for (const char* option :
       {"--zone", "--input ", "--input-encoding", "--append", "--print", "--json", "--data-dir", "--quiet",
        "--verbose", "--progress ", "--progress=json", "--no-progress", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
    // The example must come after the option's first mention: the search starts there and looks
    // for three blanks followed by surveyline.
    EXPECT_NE(help.find("   surveyline", help.find(option)), std::string::npos) << option;
  }
  EXPECT_NE(help.find("A plain run REPLACES the layer"), std::string::npos);
  // Every name a header may use is listed, as the header rule knows them.
  std::set<std::string> help_words;
  std::istringstream words(help);
  // The help is split into whitespace-separated words, so a header name must appear as a whole
  // word; a name found only inside a longer word does not count.
  for (std::string word; words >> word;) help_words.insert(word);
  std::istringstream names{std::string(basMain::kHeaderNamesText)};
  for (std::string name; names >> name;) EXPECT_TRUE(help_words.contains(name)) << name;
}

// The QGIS plugin ships on its own, with the program's version written in its metadata by
// hand: a new version of the program must show here until the plugin says the same, in its
// version and as the first word of its changelog.
TEST(VersionText, IsTheQgisPluginsVersionAndNewestChangelogEntry) {
  const std::string_view version_text = basMain::VersionText();
  // The version is whatever follows the first blank of VersionText.
  const std::string version(version_text.substr(version_text.find(' ') + 1));
  const std::vector<std::uint8_t> bytes =
      test::support::ReadBytes(std::string(SL_SOURCE_DIR) + "/qgis/surveyline_processing/metadata.txt");
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string plugin_version;
  std::string changelog;
  // If a key appears on several lines, the last line read wins; the value is all the text after
  // the first '='.
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("version=")) plugin_version = line.substr(line.find('=') + 1);
    if (line.starts_with("changelog=")) changelog = line.substr(line.find('=') + 1);
  }
  EXPECT_EQ(plugin_version, version);
  // The changelog's newest entry must open with the version and a colon.
  EXPECT_TRUE(changelog.starts_with(version + ":")) << changelog;
}

// The help text takes the default zone from the constant; the manual pages and the QGIS
// plugin are written by hand, so a change of the constant must show here as a stale copy.
TEST(HelpText, AndTheManualPagesAndPluginNameTheDefaultZone) {
  const std::string number = std::to_string(basMain::kDefaultZone);
  // The help must say "else N, zone R)", where N is the number and R is its numeral from
  // ZoneNumeral, both taken from kDefaultZone.
  const std::string numeral = survey::ZoneNumeral(basMain::kDefaultZone);
  EXPECT_NE(basMain::HelpText().find("else " + number + ", zone " + numeral + ")"), std::string::npos);
  // Each page lists phrases that quote the default zone. The English page gives both the numeral
  // alone and the number with its numeral; the Japanese page says the same in its own words.
  const struct {
    const char* page;
    std::vector<std::string> phrases;
  } pages[] = {
      {"man/surveyline.1", {"else zone " + numeral + ").", "else " + number + ", zone " + numeral + "."}},
      {"man/ja/surveyline.1",
       {"それもなければ第" + numeral + "系）", "なければ " + number + "（第" + numeral + "系）"}},
      // The QGIS plugin offers the program's default first.
      {"qgis/surveyline_processing/record_lines.py", {"\nZONE_DEFAULT = " + number + "\n"}},
  };
  for (const auto& page : pages) {
    const std::vector<std::uint8_t> bytes =
        test::support::ReadBytes(std::string(SL_SOURCE_DIR) + "/" + page.page);
    const std::string text(bytes.begin(), bytes.end());
    // Each phrase is searched for anywhere in the file's bytes, taken as text without decoding.
    for (const std::string& phrase : page.phrases)
      EXPECT_NE(text.find(phrase), std::string::npos) << page.page << " lacks " << phrase;
  }
}

}  // namespace

namespace {

// SURVEYLINE_ZONE is the zone unless --zone is given (then it is not read at all), and
// geographic points are converted in the zone so chosen.
TEST(ParseOptions, ZoneVariableAndGeographicPoints) {
  // A row gives the command line, the SURVEYLINE_ZONE value passed as ParseOptions' second
  // argument, and the zone expected. An empty value acts as an absent one and gives 7, while " 9"
  // with its leading blank is refused.
  const struct {
    const char* args;
    std::optional<std::string_view> variable;
    std::int32_t zone;
    std::string error;  // the first error, exactly; "" for none
  } cases[] = {
      {"a S 1 2 E 3 4", "12", 12, ""},
      {"a S 1 2 E 3 4", "", 7, ""},
      {"a S 1 2 E 3 4", std::nullopt, 7, ""},
      {"--zone 3 a S 1 2 E 3 4", "12", 3, ""},
      {"--zone 3 a S 1 2 E 3 4", "bad", 3, ""},
      {"a S 1 2 E 3 4", "0", 7,
       "SURVEYLINE_ZONE must be 1 to 19: '0' (it sets the zone when --zone is not given)"},
      {"a S 1 2 E 3 4", " 9", 7,
       "SURVEYLINE_ZONE must be 1 to 19: ' 9' (it sets the zone when --zone is not given)"},
      {"--geographic a S 35.5 139.5 E 35.6 139.6", "9", 9, ""},
      {"--geographic a S 35.5 139.5 E 35.6 139.6", std::nullopt, 7, ""},
      {"--geographic a S 35.5 x E 35.6 139.6", std::nullopt, 7,
       "START_LON: longitude \"x\" is not an angle: it must start with a number"},
      {"--geographic a S 35.5 139.5 E 95 139.6", std::nullopt, 7,
       "END_LAT: latitude \"95\" is beyond 90 degrees"},
      {"--geographic a S 35.5 139.5 E", std::nullopt, 7,
       "7 arguments expected (USER first), 5 given: USER START_NAME START_X START_Y END_NAME END_X END_Y"},
      {"--geographic=yes a S 35.5 139.5 E 35.6 139.6", std::nullopt, 7,
       "--geographic takes no value: '--geographic=yes'"},
  };
  for (const auto& c : cases) {
    // With --zone given, even "bad" for the variable is no error, since the variable is not read.
    const basMain::ParsedOptions parsed = ParseOptions(Args(c.args), c.variable);
    EXPECT_EQ(parsed.errors.empty() ? "" : parsed.errors.front(), c.error) << c.args;
    if (!c.error.empty()) continue;
    const basMain::Options& o = parsed.options;
    EXPECT_EQ(o.zone, c.zone) << c.args;
    // Only --geographic lines are checked further; their operands are latitude then longitude, for
    // example START 35.5 139.5.
    if (!o.geographic) continue;
    // The expected plane coordinates come from the same GeographicToPlane call in the parsed zone,
    // so exact equality holds; X is the northing and Y the easting.
    const survey::PlaneCoordinates start = survey::GeographicToPlane(35.5, 139.5, c.zone);
    EXPECT_EQ(o.line.start.northing_m, start.X) << c.args;
    EXPECT_EQ(o.line.start.easting_m, start.Y) << c.args;
    EXPECT_EQ(o.line.end.easting_m, survey::GeographicToPlane(35.6, 139.6, c.zone).Y) << c.args;
  }
}

}  // namespace
