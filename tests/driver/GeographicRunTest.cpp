// Latitude/longitude input through the built program: a --geographic run stores the very
// layer that the same lines give as plane coordinates (as --json prints them), the default
// zone comes from SURVEYLINE_ZONE, and bad angles are named by file, line and field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::support::ReadBytes;

// Status stays -1 until RunProgram sets it; out and err hold the captured standard output and
// standard error.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Each test gets two fresh scratch folders. SetUp copies the program into program_. The runs start
// in io_, where the inputs are written and the --data-dir folders are made.
class GeographicRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::support::CopyProgramTo(program_.path())); }

  std::string In(const std::string& name) const { return io_ / name; }
  void Write(const std::string& name, const std::string& text) const {
    test::support::WriteBytes(In(name), std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // Runs the program from the input folder with SURVEYLINE_ZONE unset, then the
  // environment assignment env ("NAME=VALUE", may be "") made, its standard input empty.
  RunResult Run(const std::string& env, const std::vector<std::string>& args) const {
    test::support::ProgramSetting setting;
    setting.folder = io_.path();
    setting.input_text = "";
    setting.unset = {"SURVEYLINE_ZONE"};
    // The assignment is split at its first '='. "SURVEYLINE_ZONE=" therefore sets the variable to
    // an empty value, which is not the same as leaving it unset.
    if (!env.empty()) setting.set = {{env.substr(0, env.find('=')), env.substr(env.find('=') + 1)}};
    RunResult result;
    result.status =
        test::support::RunProgram(program_ / "surveyline", args, &result.err, &result.out, setting);
    return result;
  }

  test::support::ScratchDir program_;
  test::support::ScratchDir io_;
};

// The text of every value that follows "key": in a JSON text, in order.
std::vector<std::string> JsonValues(const std::string& json, const std::string& key) {
  std::vector<std::string> values;
  const std::string needle = "\"" + key + "\":";
  // Each search resumes one past the last match, so every occurrence is found. A value runs up to
  // the next ',' or '}': for {"name":"T1","x":-1.5} and key x this gives -1.5. String values keep
  // their quotes.
  for (std::size_t at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1)) {
    const std::size_t start = at + needle.size();
    values.push_back(json.substr(start, json.find_first_of(",}", start) - start));
  }
  return values;
}

// The .shp and .shx must match byte for byte. The .dbf may differ only in its last-update date, so
// runs made on different days still compare equal.
void ExpectSameLayerButTheDate(const std::string& base, const std::string& expected_base) {
  EXPECT_EQ(ReadBytes(base + ".shp"), ReadBytes(expected_base + ".shp"));
  EXPECT_EQ(ReadBytes(base + ".shx"), ReadBytes(expected_base + ".shx"));
  std::vector<std::uint8_t> dbf = ReadBytes(base + ".dbf");
  const std::vector<std::uint8_t> expected = ReadBytes(expected_base + ".dbf");
  ASSERT_EQ(dbf.size(), expected.size());
  // The size check keeps the copy of bytes 1 to 3 inside both buffers.
  ASSERT_GT(dbf.size(), 4u);
  std::copy(expected.begin() + 1, expected.begin() + 4, dbf.begin() + 1);  // YY MM DD of the last update
  EXPECT_EQ(dbf, expected);
}

// Every accepted way of writing an angle, in zone IX (Tokyo) from SURVEYLINE_ZONE.
TEST_F(GeographicRun, LayerIsThatOfThePlaneCoordinatesItConvertsTo) {
  // Four lines chain T1 to T5, each writing its angles another way: decimal degrees, ASCII and
  // Unicode minute and second marks, kanji marks, d/m/s letters, colons, and packed DDDMMSS
  // digits.
  Write("geo.csv",
        "user,from,start_lat,start_lon,to,end_lat,end_lon\n"
        "a,T1,35.6812362,139.7671248,T2,35.68,139.77\n"
        "a,T2,35°40'48\",139°46'12\",T3,35°40′50.5″,139°46′30.25″\n"
        "a,T3,35度40分50.5秒,139度46分30.25秒,T4,35d41m00s,139d47m00.125s\n"
        "a,T4,35:41:00,139:47:00.125,T5,354130.5,1394800\n");
  // The zone comes only from SURVEYLINE_ZONE here; there is no --zone option.
  const RunResult geographic =
      Run("SURVEYLINE_ZONE=9", {"--geographic", "--json", "--data-dir", In("geo"), "--input", "geo.csv"});
  ASSERT_EQ(geographic.status, 0) << geographic.err;
  EXPECT_EQ(geographic.err, "");
  const std::vector<std::string> names = JsonValues(geographic.out, "name");
  const std::vector<std::string> x = JsonValues(geographic.out, "x");
  const std::vector<std::string> y = JsonValues(geographic.out, "y");
  // Four lines, each giving a start and an end point, give eight names and coordinates.
  ASSERT_EQ(names.size(), 8u) << geographic.out;
  ASSERT_EQ(x.size(), 8u);
  ASSERT_EQ(y.size(), 8u);
  for (const std::string& zone : JsonValues(geographic.out, "zone")) EXPECT_EQ(zone, "9");
  // Tokyo station lies west of zone IX's meridian (139°50'): true north is clockwise of grid north.
  EXPECT_GT(std::stod(JsonValues(geographic.out, "true_north_angle").front()), 0.0) << geographic.out;

  std::string plane;
  // Entries i and i+1 are the start and end of one line; each pair is rebuilt as a plain-text
  // input line for user a.
  for (std::size_t i = 0; i < names.size(); i += 2) {
    // Names come quoted from JSON; none here needs escaping.
    plane += "a " + names[i].substr(1, names[i].size() - 2) + " " + x[i] + " " + y[i] + " " +
             names[i + 1].substr(1, names[i + 1].size() - 2) + " " + x[i + 1] + " " + y[i + 1] + "\n";
  }
  Write("plane.txt", plane);
  // No variable is set, and --zone 9 names the same zone the first run took from the environment.
  const RunResult planar = Run("", {"--zone", "9", "--data-dir", In("plane"), "--input", "plane.txt"});
  ASSERT_EQ(planar.status, 0) << planar.err;
  ExpectSameLayerButTheDate(In("geo") + "/a/kobrant", In("plane") + "/a/kobrant");

  // The command line likewise.
  const RunResult one = Run("", {"--zone", "9", "--geographic", "--json", "--data-dir", In("geo1"), "a", "P1",
                                 "354104.5", "1394610.25", "P2", "35.6851", "139°46'30\""});
  ASSERT_EQ(one.status, 0) << one.err;
  const std::vector<std::string> x1 = JsonValues(one.out, "x");
  const std::vector<std::string> y1 = JsonValues(one.out, "y");
  ASSERT_EQ(x1.size(), 2u) << one.out;
  const RunResult one_plane =
      Run("", {"--zone", "9", "--data-dir", In("plane1"), "a", "P1", x1[0], y1[0], "P2", x1[1], y1[1]});
  ASSERT_EQ(one_plane.status, 0) << one_plane.err;
  ExpectSameLayerButTheDate(In("geo1") + "/a/kobrant", In("plane1") + "/a/kobrant");
}

TEST_F(GeographicRun, BadAnglesAreNamedByFileLineAndFieldAndTouchNothing) {
  Write("geo.txt",
        "a T1 35.68 139.76 T2 35.69 139.77\n"
        "a T1 353.98 139.76 T2 35.69 139.77\n"
        "a T1 35.68 139.76 T2 35.69 139°60'\n"
        "a T1 35.68 139.76 T2 10.5 139.77\n"
        "a T1 35°41' 139.76 T2 35.69 1394612.5x\n");
  const RunResult run =
      Run("SURVEYLINE_ZONE=9", {"--geographic", "--data-dir", In("data"), "--input", "geo.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(
      run.err,
      "surveyline: geo.txt:2: START_LAT: latitude \"353.98\" is beyond 90 degrees\n"
      "surveyline: geo.txt:3: END_LON: longitude \"139°60'\" minutes must be below 60\n"
      "surveyline: geo.txt:4: END_LAT: latitude 10.5, longitude 139.77 lies outside the area where JGD2011 "
      "is defined (17.09 to 46.05 N, 122.38 to 157.65 E)\n"
      "surveyline: geo.txt:5: END_LON: longitude \"1394612.5x\" is not an angle: after the degrees their "
      "mark is expected\n");
  // Because of the refusal, not even the data folder is created.
  EXPECT_FALSE(test::support::Exists(In("data")));
}

TEST_F(GeographicRun, ZoneVariableIsTheDefaultAndZoneOptionWins) {
  // The same line, from 0,0 to 10,10, is used in every case; only the zone source changes.
  const std::vector<std::string> line = {"--json", "--data-dir", In("d"), "a",  "P1",
                                         "0",      "0",          "P2",    "10", "10"};
  struct Case {
    const char* env;
    std::vector<std::string> zone_option;
    int status;
    const char* shows;  // in standard output (status 0) or standard error
  };
  // Unset or empty, the variable falls back to zone 7. A --zone option wins even over an invalid
  // variable. An invalid variable with no option is refused with exit status 2.
  const Case cases[] = {
      {"", {}, 0, "\"zone\":7"},
      {"SURVEYLINE_ZONE=12", {}, 0, "\"zone\":12"},
      {"SURVEYLINE_ZONE=", {}, 0, "\"zone\":7"},
      {"SURVEYLINE_ZONE=12", {"--zone", "3"}, 0, "\"zone\":3"},
      {"SURVEYLINE_ZONE=XII", {"--zone", "3"}, 0, "\"zone\":3"},
      {"SURVEYLINE_ZONE=20", {}, 2, "surveyline: SURVEYLINE_ZONE must be 1 to 19: '20'"},
      {"SURVEYLINE_ZONE=XII", {}, 2, "surveyline: SURVEYLINE_ZONE must be 1 to 19: 'XII'"},
  };
  for (const Case& c : cases) {
    // The zone option, when given, goes before the line's arguments.
    std::vector<std::string> args = c.zone_option;
    args.insert(args.end(), line.begin(), line.end());
    const RunResult run = Run(c.env, args);
    EXPECT_EQ(run.status, c.status) << c.env << run.err;
    // A success is checked on standard output and a refusal on standard error.
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.shows), std::string::npos)
        << c.env << run.out << run.err;
  }
}

}  // namespace
