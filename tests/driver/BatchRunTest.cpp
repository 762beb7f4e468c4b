// Whole surveys through the built program, run in a scratch copy of the program folder: any
// zone against PROJ, batches from files and standard input, appends, failed lines, the
// reports, and the plain run's bytes against those of the program before the options.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/ScratchDir.h"

namespace {

using test::support::ShellQuoted;

using test::support::CheckLayer;
using test::support::ReadBytes;
using test::support::ReadShapeVertices;
using test::support::ReadTableRows;

// PROJ and the series agree to far better than this inside a zone.
constexpr double kProjToleranceDeg = 1e-9;

const std::vector<std::string> kExample = {"a",     "4B241",      "-66636.019", "-37586.362",
                                           "4B242", "-66645.173", "-37534.481"};

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Trimmed(const std::string& field) {
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

// The text of every value that follows "key": in a JSON text, in order.
std::vector<std::string> JsonValues(const std::string& json, const std::string& key) {
  std::vector<std::string> values;
  const std::string needle = "\"" + key + "\":";
  for (std::size_t at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1)) {
    const std::size_t start = at + needle.size();
    values.push_back(json.substr(start, json.find_first_of(",}", start) - start));
  }
  return values;
}

// Every number that follows "key": in a JSON text, in order (start before end).
std::vector<double> JsonNumbers(const std::string& json, const std::string& key) {
  std::vector<double> numbers;
  const std::string needle = "\"" + key + "\":";
  for (std::size_t at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1)) {
    numbers.push_back(std::strtod(json.c_str() + at + needle.size(), nullptr));
  }
  return numbers;
}

// The first two numbers of each line of cs2cs's answer.
std::vector<std::pair<double, double>> Pairs(const std::string& text) {
  std::vector<std::pair<double, double>> pairs;
  std::istringstream lines(text);
  double a = 0, b = 0, h = 0;
  while (lines >> a >> b >> h) pairs.emplace_back(a, b);
  return pairs;
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

class Survey : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::support::CopyProgramTo(dir_.path()));
    // The program names its layers by the executable's real path.
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
    program_folder_ = real;
  }

  const std::string& P() const { return program_folder_; }
  std::string Layer(const std::string& user) const { return P() + "/" + user + "/kobrant"; }
  // Input files and outputs live apart from the program folder, whose listing tests compare.
  std::string In(const std::string& name) const { return io_ / name; }
  void Write(const std::string& name, const std::string& text) const {
    test::support::WriteBytes(In(name), std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  // Runs the program from the input folder (so FILE is named as given) with stdin_name as
  // its standard input.
  RunResult Run(const std::vector<std::string>& args, const std::string& stdin_name = "/dev/null") const {
    std::string command = "cd " + ShellQuoted(io_.path()) + " && " + ShellQuoted(P() + "/surveyline");
    for (const std::string& arg : args) command += " " + ShellQuoted(arg);
    command += " < " + ShellQuoted(stdin_name) + " 2> " + ShellQuoted(In("stderr.txt"));
    RunResult result;
    result.status = test::support::RunCommand(command, &result.out);
    result.err = Text(ReadBytes(In("stderr.txt")));
    return result;
  }

  // Names and contents of everything in the program folder (or one of its folders), for
  // "nothing was touched".
  std::string Snapshot(const std::string& folder = ".") const {
    std::string listing;
    test::support::RunCommand(
        "cd '" + P() + "' && find " + folder + " | sort && find " + folder + " -type f | sort | xargs md5sum",
        &listing);
    return listing;
  }

  std::vector<std::string> Column(const std::string& user, const std::string& field) const {
    std::vector<std::string> values;
    for (const auto& row : ReadTableRows(Layer(user) + ".dbf")) values.push_back(Trimmed(row.at(field)));
    return values;
  }

  test::support::ScratchDir dir_;
  test::support::ScratchDir io_;
  std::string program_folder_;
};

using Strings = std::vector<std::string>;

TEST_F(Survey, ZoneIXExampleAgreesWithProjThroughTheProgram) {
  if (!test::support::HaveTool("cs2cs")) GTEST_SKIP() << "cs2cs (PROJ) is not installed";
  const RunResult run =
      Run({"--json", "--zone", "9", "a", "T1", "-35925.123", "-6245.456", "T2", "-36016.981", "-5871.355"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string proj_text;
  ASSERT_EQ(
      test::support::RunCommand(
          "printf '%s\\n' '-35925.123 -6245.456' '-36016.981 -5871.355' | cs2cs -f %.12f EPSG:6677 EPSG:6668",
          &proj_text),
      0);
  const auto proj = Pairs(proj_text);
  const std::vector<double> latitudes = JsonNumbers(run.out, "latitude");
  const std::vector<double> longitudes = JsonNumbers(run.out, "longitude");
  ASSERT_EQ(proj.size(), 2u) << proj_text;
  ASSERT_EQ(latitudes.size(), 2u) << run.out;
  ASSERT_EQ(longitudes.size(), 2u) << run.out;
  EXPECT_EQ(JsonNumbers(run.out, "zone"), std::vector<double>{9});
  const auto stored = ReadShapeVertices(Layer("a") + ".shp");
  ASSERT_EQ(stored.size(), 1u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(latitudes[i], proj[i].first, kProjToleranceDeg) << i;
    EXPECT_NEAR(longitudes[i], proj[i].second, kProjToleranceDeg) << i;
    // The report shows what was stored, to the last bit.
    EXPECT_EQ(stored[0][i], std::make_pair(longitudes[i], latitudes[i])) << i;
  }
}

// A point inside each zone's area of use (the middle of the EPSG box, taken to the plane by
// cs2cs and rounded to millimetres), through the program against PROJ's inverse.
TEST_F(Survey, PointOfEveryZoneAgreesWithProjThroughTheProgram) {
  if (!test::support::HaveTool("cs2cs")) GTEST_SKIP() << "cs2cs (PROJ) is not installed";
  struct Case {
    int zone;
    const char* northing;
    const char* easting;
  };
  const Case cases[] = {
      {1, "-238365.457", "-17694.129"}, {2, "-101456.071", "-8967.662"},  {3, "-105392.050", "-1520.391"},
      {4, "63218.569", "-11140.611"},   {5, "-119812.466", "-3045.593"},  {6, "-125911.421", "-6857.153"},
      {7, "5001.316", "-12314.138"},    {8, "62139.893", "10293.994"},    {9, "-261228.661", "-7266.048"},
      {10, "-38301.814", "-1573.247"},  {11, "-179947.343", "12352.167"}, {12, "-17220.441", "0.000"},
      {13, "-96095.130", "-813.541"},   {14, "26054.283", "-23478.347"},  {15, "51513.015", "1495.655"},
      {16, "-170567.957", "17234.054"}, {17, "-88039.435", "25193.018"},  {18, "47048.325", "9391.767"},
      {19, "-189960.094", "-2030.326"},
  };
  // Every program run and every cs2cs at once: the runs are for different users.
  std::string script;
  for (const Case& c : cases) {
    const std::string z = std::to_string(c.zone);
    script += "(printf '%s %s\\n' " + std::string(c.northing) + " " + c.easting +
              " | cs2cs -f %.12f EPSG:" + std::to_string(6668 + c.zone) + " EPSG:6668 > proj" + z +
              ".txt) & ";
    script += ShellQuoted(P() + "/surveyline") + " --json --zone=" + z + " z" + z + " A " + c.northing + " " +
              c.easting + " B " + c.northing + " " + c.easting + " > json" + z + ".txt 2> err" + z +
              ".txt & ";
  }
  ASSERT_EQ(test::support::RunCommand("cd " + ShellQuoted(io_.path()) + " || exit 1; " + script + "wait"), 0);
  for (const Case& c : cases) {
    const std::string z = std::to_string(c.zone);
    const auto proj = Pairs(Text(ReadBytes(In("proj" + z + ".txt"))));
    const std::string json = Text(ReadBytes(In("json" + z + ".txt")));
    // The coincident points are warned about; nothing else (the point is inside the zone).
    EXPECT_EQ(Text(ReadBytes(In("err" + z + ".txt"))).find("outside"), std::string::npos) << z;
    ASSERT_EQ(proj.size(), 1u) << z;
    const std::vector<double> latitudes = JsonNumbers(json, "latitude");
    const std::vector<double> longitudes = JsonNumbers(json, "longitude");
    ASSERT_EQ(latitudes.size(), 2u) << z << json;
    ASSERT_EQ(longitudes.size(), 2u) << z << json;
    EXPECT_NEAR(latitudes[0], proj[0].first, kProjToleranceDeg) << "zone " << z;
    EXPECT_NEAR(longitudes[0], proj[0].second, kProjToleranceDeg) << "zone " << z;
    const auto stored = ReadShapeVertices(Layer("z" + z) + ".shp");
    ASSERT_EQ(stored.size(), 1u) << z;
    EXPECT_EQ(stored[0][0], std::make_pair(longitudes[0], latitudes[0])) << z;
  }
}

// A traverse of 50 legs in one run against 50 single runs of the same legs.
TEST_F(Survey, BatchOfFiftyEqualsSingleRunsAndReadsBackInGdal) {
  constexpr int kLegs = 50;
  std::vector<Strings> legs;
  const auto point = [](int k) {
    char northing[32], easting[32];
    std::snprintf(northing, sizeof northing, "%.3f", -66636.019 + 13.117 * k - (k % 3) * 7.25);
    std::snprintf(easting, sizeof easting, "%.3f", -37586.362 + 41.093 * k - (k % 7) * 5.5);
    return Strings{"T" + std::to_string(k), northing, easting};
  };
  std::string input;
  std::string singles;
  for (int k = 0; k < kLegs; ++k) {
    const Strings from = point(k), to = point(k + 1);
    const Strings leg = {from[0], from[1], from[2], to[0], to[1], to[2]};
    legs.push_back(leg);
    input += "t";
    std::string single = ShellQuoted(P() + "/surveyline") + " s" + std::to_string(k);
    for (const std::string& token : leg) {
      input += " " + token;
      single += " " + token;
    }
    input += "\n";
    singles += single + " & ";
  }
  Write("traverse.txt", input);
  const RunResult batch = Run({"--input", "traverse.txt"});
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.out, "");
  ASSERT_EQ(test::support::RunCommand(singles + "wait"), 0);

  const test::support::LayerState state = CheckLayer(Layer("t"));
  ASSERT_TRUE(state.consistent) << state.problem;
  ASSERT_EQ(state.records, kLegs);
  const auto rows = ReadTableRows(Layer("t") + ".dbf");
  const auto shapes = ReadShapeVertices(Layer("t") + ".shp");
  for (std::size_t k = 0; k < kLegs; ++k) {
    const std::string single = Layer("s" + std::to_string(k));
    const auto single_rows = ReadTableRows(single + ".dbf");
    ASSERT_EQ(single_rows.size(), 1u) << k;
    EXPECT_EQ(Trimmed(rows[k].at("ID")), std::to_string(k + 1));
    for (const char* field : {"S_KIJYUN", "S_HEIKIN", "E_KIJYUN", "E_HEIKIN", "HENCYO", "KYUMEN"}) {
      EXPECT_EQ(rows[k].at(field), single_rows[0].at(field)) << "leg " << k << " " << field;
    }
    EXPECT_EQ(shapes[k], ReadShapeVertices(single + ".shp")[0]) << k;
  }

  // GDAL reads the batch's layer: every feature, IDs 1..50, names in input order.
  if (!test::support::HaveTool("ogrinfo")) GTEST_SKIP() << "ogrinfo (GDAL) is not installed";
  std::string gdal;
  ASSERT_EQ(
      test::support::RunCommand("ogrinfo -ro -al -q " + ShellQuoted(Layer("t") + ".shp") + " 2>&1", &gdal),
      0);
  EXPECT_EQ(gdal.find("ERROR"), std::string::npos) << gdal;
  std::istringstream lines(gdal);
  std::string line;
  Strings ids, names;
  while (std::getline(lines, line)) {
    const std::size_t equals = line.find(" = ");
    if (equals == std::string::npos) continue;
    if (line.starts_with("  ID (")) ids.push_back(line.substr(equals + 3));
    if (line.starts_with("  S_KIJYUN (")) names.push_back(line.substr(equals + 3));
  }
  Strings expected_ids, expected_names;
  for (std::size_t k = 0; k < kLegs; ++k) {
    expected_ids.push_back(std::to_string(k + 1));
    expected_names.push_back(legs[k][0]);
  }
  EXPECT_EQ(ids, expected_ids) << gdal;
  EXPECT_EQ(names, expected_names);
}

// Two users interleaved, as a crew's notebook and a spreadsheet give them: blank-separated
// UTF-8 with a byte-order mark, CR LF, a comment and a header; CSV in code page 932 with a
// Japanese header and quoted names holding a comma and a blank.  Each from a file and from
// standard input.
TEST_F(Survey, TextAndCp932CsvFromFileAndStandardInput) {
  // "基準1" in code page 932 (what the table must hold) and in UTF-8.
  const std::string kijyun_cp932 =
      "\x8a\xee\x8f\x80"
      "1";
  const std::string kijyun_utf8 =
      "\xe5\x9f\xba\xe6\xba\x96"
      "1";
  Write("crews.txt",
        "\xef\xbb\xbf# two crews\r\n"
        "USER START_NAME START_X START_Y END_NAME END_X END_Y\r\n"
        "a  " +
            kijyun_utf8 +
            "\t-66636.019  -37586.362 T1 -66645.173 -37534.481\r\n"
            "\r\n"
            "b B1 -66000 -37000 B2 -66010 -37020\r\n"
            "a T1 -66645.173 -37534.481 T2 -66650.2 -37480.1\r\n"
            "b B2 -66010 -37020 B3 -66020 -37040\r\n"
            "a T2 -66650.2 -37480.1 T3 -66660 -37400\r\n");
  // 利用者,始点,X,Y,終点,X,Y in code page 932.
  Write("crews.csv",
        "\x97\x98\x97\x70\x8e\xd2,\x8e\x6e\x93\x5f,X,Y,\x8f\x49\x93\x5f,X,Y\r\n"
        "a," +
            kijyun_cp932 +
            ",-66636.019,-37586.362,T1,-66645.173,-37534.481\r\n"
            "b,\"B,1\",-66000,-37000,\"B 2\",-66010,-37020\r\n"
            "a,T1,-66645.173,-37534.481,T2,-66650.2,-37480.1\r\n"
            "b,\"B 2\",-66010,-37020,B3,-66020,-37040\r\n"
            "a,T2,-66650.2,-37480.1,T3,-66660,-37400\r\n");
  struct Case {
    const char* file;
    Strings encoding;
    Strings b_starts;
    Strings b_ends;
  };
  const Case cases[] = {
      {"crews.txt", {}, {"B1", "B2"}, {"B2", "B3"}},
      {"crews.csv", {"--input-encoding", "cp932"}, {"B,1", "B 2"}, {"B 2", "B3"}},
  };
  for (const Case& c : cases) {
    for (const bool from_stdin : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (from_stdin ? " from standard input" : " from the file"));
      Strings args = c.encoding;
      args.insert(args.end(), {"--input", from_stdin ? "-" : c.file});
      const RunResult run = Run(args, from_stdin ? c.file : "/dev/null");
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      for (const char* user : {"a", "b"}) {
        const test::support::LayerState state = CheckLayer(Layer(user));
        EXPECT_TRUE(state.consistent) << user << ": " << state.problem;
      }
      EXPECT_EQ(Column("a", "ID"), (Strings{"1", "2", "3"}));
      EXPECT_EQ(Column("a", "S_KIJYUN"), (Strings{kijyun_cp932, "T1", "T2"}));
      EXPECT_EQ(Column("a", "USER"), (Strings{"a", "a", "a"}));
      EXPECT_EQ(Column("b", "ID"), (Strings{"1", "2"}));
      EXPECT_EQ(Column("b", "S_KIJYUN"), c.b_starts);
      EXPECT_EQ(Column("b", "E_KIJYUN"), c.b_ends);
      EXPECT_EQ(Column("b", "HENCYO"), (Strings{"22.361", "22.361"}));
    }
  }
  // Read as UTF-8 (the default), the code page 932 file is refused with the reason.
  const std::string before = Snapshot();
  const RunResult run = Run({"--input", "crews.csv"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
            "surveyline: crews.csv:1: USER: is not UTF-8 text; for a file in code page 932 (as "
            "spreadsheets in Japan write CSV) give --input-encoding cp932");
  EXPECT_EQ(Snapshot(), before);
}

// Every bad line is named, the run stops with status 2, and the program folder is as it was.
TEST_F(Survey, BadLinesAreAllNamedAndTouchNothing) {
  ASSERT_EQ(Run(kExample).status, 0);
  const std::string before = Snapshot();
  Write("bad.csv",
        "user,start,sx,sy,end,ex,ey\n"
        "a,P1,-66636.019,-37586.362,P2,-66645.173,-37534.481\n"
        "b,Q2,3,4,Q3,5,x\n"
        ",P,1,2,Q,3,4\n"
        "c,\"T 1\",1,2\n"
        "-d,P,1,2,Q,3,4\n"
        ".e,P,1,2,Q,3,4\n"
        "f,\"open,1,2,Q,3,4\n"
        "g,P,1,,Q,3,4\n"
        "h,P,nan,2,Q,3,4\n");
  struct Case {
    Strings args;
    std::string stdin_name;
    std::string label;
  };
  const Case cases[] = {{{"--input", "bad.csv"}, "/dev/null", "bad.csv"}, {{"--input", "-"}, "bad.csv", "-"}};
  for (const Case& c : cases) {
    const RunResult run = Run(c.args, c.stdin_name);
    EXPECT_EQ(run.status, 2);
    const std::string& f = c.label;
    EXPECT_EQ(run.err, "surveyline: " + f +
                           ":3: END_Y: \"x\" is not a number\n"
                           "surveyline: " +
                           f +
                           ":4: USER: the user name is empty\n"
                           "surveyline: " +
                           f +
                           ":5: END_NAME: missing: the line holds 4 fields, 7 expected\n"
                           "surveyline: " +
                           f +
                           ":6: USER: \"-d\" starts with \"-\"; a user name may not\n"
                           "surveyline: " +
                           f +
                           ":7: USER: \".e\" starts with \".\"; a user name may not\n"
                           "surveyline: " +
                           f +
                           ":8: START_NAME: a quoted field is not closed on its line\n"
                           "surveyline: " +
                           f +
                           ":9: START_Y: \"\" is not a number\n"
                           "surveyline: " +
                           f + ":10: START_X: \"nan\" is not a number\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(Survey, UserNamesStartingWithDashOrDotAreRefused) {
  const std::string before = Snapshot();
  Write("six.txt", "P 1 2 Q 3 4\n");
  const Strings line = {"P", "1", "2", "Q", "3", "4"};
  const auto with_user = [&](Strings head, const std::string& user) {
    head.push_back(user);
    head.insert(head.end(), line.begin(), line.end());
    return head;
  };
  const std::vector<Strings> cases = {
      with_user({"--"}, "-x"),
      with_user({}, "-x"),
      with_user({}, ".x"),
      with_user({}, ".locks"),
      with_user({"--append"}, "..x"),
      {"--input", "six.txt", ".x"},
      {"--input", "six.txt", "--", "-x"},
  };
  for (const Strings& args : cases) {
    const RunResult run = Run(args);
    EXPECT_EQ(run.status, 2) << args[args.size() > 7 ? args.size() - 7 : args.size() - 1];
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Snapshot(), before);
}

// A line that cannot be computed (a point 5,000 km north) stores nothing of its user; the
// other users' lines are stored.
TEST_F(Survey, FailedLineStoresNothingOfItsUserOnly) {
  ASSERT_EQ(Run(kExample).status, 0);
  const std::string user_a_before = Snapshot("a");
  Write("crews.txt",
        "a P1 -66636.019 -37586.362 P2 -66645.173 -37534.481\n"
        "b Q1 -66636.019 -37586.362 Q2 -66645.173 -37534.481\n"
        "a P2 -66645.173 -37534.481 P3 5000000 -37480.1\n"
        "d D1 5000000 0 D2 -66645.173 -37534.481\n"
        "c R1 -66636.019 -37586.362 R2 -66645.173 -37534.481\n"
        "b Q2 -66645.173 -37534.481 Q3 -66650.2 -37480.1\n");
  const RunResult run = Run({"--json", "--input", "crews.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("crews.txt:3: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\"P3\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("crews.txt:4: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\"D1\""), std::string::npos) << run.err;
  // User a's layer as it was, user d got no folder; b and c stored.
  EXPECT_EQ(Snapshot("a"), user_a_before);
  EXPECT_FALSE(test::support::Exists(P() + "/d"));
  EXPECT_EQ(Column("b", "S_KIJYUN"), (Strings{"Q1", "Q2"}));
  EXPECT_EQ(Column("c", "S_KIJYUN"), Strings{"R1"});
  // The report says, line by line, what was stored.
  // Users in the order first seen: a, b, d, c.
  EXPECT_EQ(JsonValues(run.out, "id"), (Strings{"null", "null", "1", "2", "null", "1"})) << run.out;
  EXPECT_NE(run.out.find("\"user\":\"a\",\"layer\":\"" + Layer("a") +
                         ".shp\",\"zone\":7,\"id\":null,\"stored\":false,"
                         "\"error\":"),
            std::string::npos)
      << run.out;
}

TEST_F(Survey, AppendGoesOnFromTheLastRowAcrossRuns) {
  ASSERT_EQ(Run(kExample).status, 0);
  ASSERT_EQ(
      Run({"--append", "a", "4B242", "-66645.173", "-37534.481", "4B243", "-66650.2", "-37480.1"}).status, 0);
  Write("more.txt", "4B243 -66650.2 -37480.1 4B244 -66660 -37400\n4B244 -66660 -37400 4B245 -66670 -37300\n");
  const RunResult run = Run({"--append", "--json", "--input", "more.txt", "a"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(JsonNumbers(run.out, "id"), (std::vector<double>{3, 4}));
  EXPECT_EQ(Column("a", "ID"), (Strings{"1", "2", "3", "4"}));
  EXPECT_EQ(Column("a", "S_KIJYUN"), (Strings{"4B241", "4B242", "4B243", "4B244"}));
  const test::support::LayerState state = CheckLayer(Layer("a"));
  EXPECT_TRUE(state.consistent) << state.problem;
  // A user without a layer starts from the template.
  ASSERT_EQ(Run({"--append", "n", "P", "-66636.019", "-37586.362", "Q", "-66645.173", "-37534.481"}).status,
            0);
  EXPECT_EQ(Column("n", "ID"), Strings{"1"});
  // A plain run replaces the layer again.
  ASSERT_EQ(Run(kExample).status, 0);
  EXPECT_EQ(Column("a", "ID"), Strings{"1"});
}

// A layer whose files disagree is refused and left exactly as it is.
TEST_F(Survey, AppendRefusesALayerWhoseFilesDisagree) {
  ASSERT_EQ(Run(kExample).status, 0);
  const std::vector<std::uint8_t> one_row = ReadBytes(Layer("a") + ".dbf");
  ASSERT_EQ(
      Run({"--append", "a", "4B242", "-66645.173", "-37534.481", "4B243", "-66650.2", "-37480.1"}).status, 0);
  const std::vector<std::uint8_t> two_rows = ReadBytes(Layer("a") + ".dbf");
  const std::vector<std::uint8_t> shx = ReadBytes(Layer("a") + ".shx");
  std::vector<std::uint8_t> polygon_shx = shx;
  polygon_shx[32] = 5;  // the index says polygons, the main file polylines
  struct Case {
    const char* what;
    const char* ext;
    std::vector<std::uint8_t> bytes;
    const char* named;
  };
  const Case cases[] = {
      {"a table with one row for two records", ".dbf", one_row, ".dbf"},
      {"an index of another shape type", ".shx", polygon_shx, ".shx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::support::WriteBytes(Layer("a") + ".dbf", two_rows);
    test::support::WriteBytes(Layer("a") + ".shx", shx);
    test::support::WriteBytes(Layer("a") + c.ext, c.bytes);
    const std::string before = Snapshot();
    const RunResult run =
        Run({"--append", "--json", "a", "X", "-66650.2", "-37480.1", "Y", "-66660", "-37400"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string("kobrant") + c.named), std::string::npos) << run.err;
    EXPECT_EQ(JsonValues(run.out, "id"), Strings{"null"}) << run.out;
    EXPECT_NE(run.out.find(Layer("a") + c.named + ": "), std::string::npos)
        << run.out;  // the reason names the file
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(Survey, JsonLinesReadByPython) {
  if (!test::support::Exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  // A name with a quote and a backslash, a stored user and one whose line failed.
  Write("lines.csv",
        "a,\"T\"\"1\\x\",-66636.019,-37586.362,T2,-66645.173,-37534.481\n"
        "b,Q1,-66636.019,-37586.362,Q2,5000000,-37534.481\n"
        "a,T2,-66645.173,-37534.481,T3,-66650.2,-37480.1\n");
  const RunResult run = Run({"--json", "--input", "lines.csv"});
  EXPECT_EQ(run.status, 1);
  Write("out.jsonl", run.out);
  Write("check.py", R"(import json, sys
def number(v): return isinstance(v, (int, float)) and not isinstance(v, bool)
POINT = {'name': str, 'x': number, 'y': number, 'latitude': number, 'longitude': number, 'true_north_angle': number,
         'scale_factor': number, 'direction_angle': number}
for text in open('out.jsonl', encoding='utf-8').read().splitlines():
    o = json.loads(text)
    keys = {'user', 'layer', 'zone', 'id', 'stored', 'start', 'end', 'side_length', 'reduced_distance'}
    if not o['stored']: keys.add('error')
    assert set(o) == keys, sorted(set(o) ^ keys)
    assert isinstance(o['user'], str) and isinstance(o['layer'], str) and isinstance(o['stored'], bool)
    assert isinstance(o['zone'], int) and not isinstance(o['zone'], bool)
    assert (o['id'] is None) == (not o['stored']) and (o['id'] is None or isinstance(o['id'], int))
    assert number(o['side_length']) and number(o['reduced_distance'])
    for end in ('start', 'end'):
        assert set(o[end]) == set(POINT), sorted(o[end])
        for key, kind in POINT.items():
            assert (isinstance(o[end][key], kind) if kind is str else kind(o[end][key])), (end, key)
    print(o['user'], o['layer'], o['zone'], o['id'], o['stored'], o['start']['name'], o['end']['name'],
          o['side_length'] if o['stored'] else o['error'][:51])
)");
  std::string out;
  EXPECT_EQ(
      test::support::RunCommand("cd " + ShellQuoted(io_.path()) + " && /usr/bin/python3 check.py 2>&1", &out),
      0)
      << out;
  const std::string a = Layer("a") + ".shp", b = Layer("b") + ".shp";
  EXPECT_EQ(out, "a " + a +
                     " 7 1 True T\"1\\x T2 52.682\n"
                     "a " +
                     a +
                     " 7 2 True T2 T3 54.613\n"
                     "b " +
                     b + " 7 None False Q1 Q2 not stored: a line of this user failed: lines.csv:2\n");
}

TEST_F(Survey, PrintShowsTheExampleReadably) {
  Strings args = {"--print"};
  args.insert(args.end(), kExample.begin(), kExample.end());
  const RunResult run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string& expected :
       Strings{"4B241", "4B242", "-66636.019", "-37586.362", "35.3986548609", "35°23'55.15750\"",
               "136°45'10.35599\"", "0.999917", "100.0064050134", "100°00'23.058\"", "280°00'23.056\"",
               "52.682", "52.687", Layer("a") + ".shp"}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  }
}

// Along an axis a line has its true direction: due east 90, due west 270; due north and
// due south keep the small correction, unfolded.
TEST_F(Survey, AxisParallelLinesHaveTheirTrueDirection) {
  Write("axes.txt",
        "e E1 -66636 -37586 E2 -66636 -37500\n"
        "e W1 -66636 -37586 W2 -66636 -37600\n"
        "e N1 -66636 -37586 N2 -66600 -37586\n"
        "e S1 -66636 -37586 S2 -66700 -37586\n");
  ASSERT_EQ(Run({"--input", "axes.txt"}).status, 0);
  const Strings start = Column("e", "S_HEIKIN"), end = Column("e", "E_HEIKIN");
  ASSERT_EQ(start.size(), 4u);
  EXPECT_EQ(start[0], "90.0000000000");
  EXPECT_EQ(end[0], "270.0000000000");
  EXPECT_EQ(start[1], "270.0000000000");
  EXPECT_EQ(end[1], "90.0000000000");
  EXPECT_NEAR(std::stod(start[2]), 0.0, 1e-5);
  EXPECT_NEAR(std::stod(end[2]), 180.0, 1e-5);
  EXPECT_NEAR(std::stod(start[3]), 180.0, 1e-5);
  EXPECT_NEAR(std::stod(end[3]), 0.0, 1e-5);
  EXPECT_LT(std::stod(start[2]), 0.0);  // west of grid north here: a hair below 0, not 359.99...
}

// The plain run writes what it wrote before the options existed.  The golden files are the
// example's layer as written by the program built from commit 336631f.
TEST_F(Survey, PlainRunBytesAreThoseOfThePreviousProgramButTheDate) {
  const RunResult run = Run(kExample);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::string golden = SL_SOURCE_DIR "/tests/driver/golden/example";
  EXPECT_EQ(ReadBytes(Layer("a") + ".shp"), ReadBytes(golden + ".shp"));
  EXPECT_EQ(ReadBytes(Layer("a") + ".shx"), ReadBytes(golden + ".shx"));
  std::vector<std::uint8_t> dbf = ReadBytes(Layer("a") + ".dbf");
  const std::vector<std::uint8_t> expected = ReadBytes(golden + ".dbf");
  ASSERT_EQ(dbf.size(), expected.size());
  std::copy(expected.begin() + 1, expected.begin() + 4, dbf.begin() + 1);  // YY MM DD of the last update
  EXPECT_EQ(dbf, expected);
}

}  // namespace

// A batch large enough to be computed on several threads tells its lines in input order
// and stores every line once, numbered in order; a failing line anywhere in it keeps the
// whole batch of its user out.
TEST_F(Survey, LargeBatchTellsInOrderAndStoresEachLineOnce) {
  constexpr int kLines = 30000;
  const std::set<int> coincident = {2, 14999, 15001, 29999};  // physical lines, from 1
  std::string text;
  for (int n = 1; n <= kLines; ++n) {
    const double x = -66636.019 + 0.01 * n;
    const double y = -37586.362 + 0.02 * n;
    const double end_x = coincident.count(n) != 0 ? x : x + 3.5;
    text += "a T" + std::to_string(n) + " " + std::to_string(x) + " " + std::to_string(y) + " U" +
            std::to_string(n) + " " + std::to_string(end_x) + " " +
            std::to_string(coincident.count(n) ? y : y + 7.25) + "\n";
  }
  Write("big.txt", text);
  const RunResult run = Run({"--input", "big.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<int> told;
  for (std::size_t at = run.err.find("big.txt:"); at != std::string::npos;
       at = run.err.find("big.txt:", at + 1)) {
    told.push_back(std::stoi(run.err.substr(at + 8)));
  }
  EXPECT_EQ(told, std::vector<int>(coincident.begin(), coincident.end())) << run.err;
  const Strings ids = Column("a", "ID");
  const Strings names = Column("a", "S_KIJYUN");
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(kLines));
  for (int n = 1; n <= kLines; n += 997) {
    EXPECT_EQ(ids[static_cast<std::size_t>(n - 1)], std::to_string(n));
    EXPECT_EQ(names[static_cast<std::size_t>(n - 1)], "T" + std::to_string(n));
  }
  EXPECT_EQ(names.back(), "T" + std::to_string(kLines));

  // The same batch with one line outside the area, far into the last thread's share.
  const std::string before = Snapshot("a");
  const std::string bad_line = "a BAD1 5000000 0 BAD2 -66645.173 -37534.481\n";
  const std::size_t last_line = text.rfind('\n', text.size() - 2) + 1;
  Write("bad.txt", text.substr(0, last_line) + bad_line);
  const RunResult failed = Run({"--input", "bad.txt"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("\"BAD1\""), std::string::npos) << failed.err;
  EXPECT_EQ(Snapshot("a"), before);
}

// The conversion's own message is shown once for its line, also when the line is computed
// again for the report.
TEST_F(Survey, ConversionMessageIsShownOncePerLine) {
  const RunResult run = Run({"--json", "a", "P", "1000000000", "0", "Q", "-66645.173", "-37534.481"});
  EXPECT_EQ(run.status, 1);
  const std::string message = "異性緯度を求めるのに収束しません。";
  const std::size_t first = run.err.find(message);
  ASSERT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(message, first + 1), std::string::npos) << run.err;
  EXPECT_EQ(JsonValues(run.out, "stored"), Strings{"false"}) << run.out;
}
