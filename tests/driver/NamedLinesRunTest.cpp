// Lines that name known points (--points with names, --input names-only lines, --route,
// --route-file, --blocks) through the built program: each run's layer is byte for byte the
// layer of the same lines given with coordinates (but the table's date), and every bad
// points file, route or name ends the run naming the place before anything is touched.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::support::ReadBytes;

// dBASE header bytes 1..3: the date of the last update.
constexpr std::size_t kDateFirstByte = 1;
// Layer zeroes these bytes so that two runs made at different times still compare equal.
constexpr std::size_t kDateBytes = 3;

// Points of the jobs below, zone VII near the bundled example.
const std::map<std::string, std::pair<std::string, std::string>> kPlaces = {
    {"T1", {"-66636.019", "-37586.362"}}, {"T2", {"-66645.173", "-37534.481"}},
    {"T3", {"-66690.412", "-37541.22"}},  {"T4", {"-66684.905", "-37598.774"}},
    {"K1", {"-66650.1", "-37570.2"}},     {"K2", {"-66652.3", "-37550.4"}},
    {"K3", {"-66670.8", "-37552.9"}},     {"K4", {"-66668.5", "-37572.6"}},
    {"5", {"-66660", "-37560"}},
};

// The job uses CR LF line ends. Point 3 has blanks around its number and name, and point 5 has no
// name. Block 1 closes by repeating K1, and block 2 has only two vertices; each of these feeds a
// case below.
const std::string kJob =
    "G00,01,job,\r\nZ00,coordinates,\r\nA00,\r\n"
    "A01,1,T1,-66636.019,-37586.362,12.3,\r\nA01,2,T2,-66645.173,-37534.481,,\r\n"
    "A01, 3 , T3 ,-66690.412,-37541.220,,\r\nA01,4,T4,-66684.905,-37598.774,,\r\n"
    "A01,5,,-66660.000,-37560.000,,\r\n"
    "A01,11,K1,-66650.1,-37570.2,,\r\nA01,12,K2,-66652.3,-37550.4,,\r\nA01,13,K3,-66670.8,-37552.9,,\r\n"
    "A01,14,K4,-66668.5,-37572.6,,\r\nA99,\r\n"
    "D00,1,lot 1,1,\r\nB01,11,K1,\r\nB01,12,K2,\r\nB01,13,K3,\r\nB01,14,K4,\r\nB01,11,K1,\r\nD99,\r\n"
    "D00,2,fence,\r\nB01,2,T2,\r\nB01,1,T1,\r\nD99,\r\n";

// Each test gets a fresh scratch folder io_, which holds the input files and is the program's
// working folder; the tests place their data folders inside it.
class NamedLines : public ::testing::Test {
 protected:
  // Writes the text as raw bytes, so a string that is already encoded reaches the file unchanged.
  void Write(const std::string& name, const std::string& text) const {
    test::support::WriteBytes(io_ / name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // Runs the program in the input folder with the data folder data, its standard input
  // the file stdin_name (else empty); returns its status.
  int Run(const std::string& data, const std::vector<std::string>& args, std::string* err = nullptr,
          const std::optional<std::string>& stdin_name = std::nullopt) const {
    // --data-dir goes before the test's own arguments, so each run's layer lands in the folder the
    // test then reads.
    std::vector<std::string> all = {"--data-dir", data};
    all.insert(all.end(), args.begin(), args.end());
    test::support::ProgramSetting setting;
    setting.folder = io_.path();
    // Standard input is set either way: a named file for runs that pass '-', otherwise empty text.
    if (stdin_name) {
      setting.input_file = stdin_name;
    } else {
      setting.input_text = "";
    }
    std::string text;
    // Runs the built surveyline from SL_BIN_DIR. The text captured through the first output
    // pointer is what callers get back as err.
    const int status =
        test::support::RunProgram(std::string(SL_BIN_DIR) + "/surveyline", all, &text, nullptr, setting);
    if (err) *err = text;
    return status;
  }
  // The layer's three files of user "a", the table's date masked.
  std::vector<std::vector<std::uint8_t>> Layer(const std::string& data) const {
    std::vector<std::vector<std::uint8_t>> files;
    // The three files come from data/a/kobrant, the layer of user a.
    for (const char* ext : {".shp", ".shx", ".dbf"}) files.push_back(ReadBytes(data + "/a/kobrant" + ext));
    // The guard skips masking when the table ends at or before the date's last byte, so a short
    // table is compared as it was read.
    if (files[2].size() > kDateFirstByte + kDateBytes) {
      std::fill_n(files[2].begin() + kDateFirstByte, kDateBytes, std::uint8_t{0});
    }
    return files;
  }

  test::support::ScratchDir io_;
};

// The seven-field lines of user a between the named points, "START-END" each.
std::string SevenFieldLines(const std::vector<std::string>& legs) {
  // Each leg is split at its first '-', so "K1-T1" becomes
  // a,K1,-66650.1,-37570.2,T1,-66636.019,-37586.362. kPlaces.at throws on a name it lacks, and
  // names must not contain '-'.
  std::string text;
  for (const std::string& leg : legs) {
    const std::string start = leg.substr(0, leg.find('-'));
    const std::string end = leg.substr(leg.find('-') + 1);
    const auto& s = kPlaces.at(start);
    const auto& e = kPlaces.at(end);
    text += "a," + start + "," + s.first + "," + s.second + "," + end + "," + e.first + "," + e.second + "\n";
  }
  return text;
}

// Every case runs twice, once by names and once from the matching seven-field lines, each in its
// own folder; the two layers must match byte for byte.
TEST_F(NamedLines, LayerIsThatOfTheSameLinesGivenWithCoordinates) {
  Write("job.sim", kJob);
  // The inputs cover a CSV points list with a header and a quoted name, a blank-separated list, a
  // names file with a comment and point numbers, a file with a header that mixes a names-only line
  // with a coordinate line, and routes with blanks, an empty line and a comment.
  Write("pts.csv", "NAME,X,Y\nT1,-66636.019,-37586.362\n\"T2\",-66645.173,-37534.481\n");
  Write("pts.txt", "T3 -66690.412 -37541.220\n");
  Write("names.csv", "T1,T2\n# a comment\n2,3\n");
  Write("mixed.csv", "USER,START_NAME,END_NAME\na,T4,5\na,K1,-66650.1,-37570.2,T1,-66636.019,-37586.362\n");
  Write("routes.txt", "T1, T2 ,T3\n\n# the other way\nT3 T2\n");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> legs;
  } cases[] = {
      {"the command line by name and by number", {"--points", "job.sim", "a", "T1", "3"}, {"T1-T3"}},
      {"a point without a name is stored by its number", {"--points", "job.sim", "a", "5", "T4"}, {"5-T4"}},
      {"--input names-only lines, USER given",
       {"--points", "job.sim", "--input", "names.csv", "a"},
       {"T1-T2", "T2-T3"}},
      {"--input with USER in the lines, after a header, beside a line with coordinates",
       {"--points", "job.sim", "--input", "mixed.csv"},
       {"T4-5", "K1-T1"}},
      {"a closed traverse",
       {"--points", "job.sim", "--route", "T1,T2,3,T4,T1", "a"},
       {"T1-T2", "T2-T3", "T3-T4", "T4-T1"}},
      {"routes in the order given, then the route file",
       {"--points", "job.sim", "--route", "T4,T1", "--route-file", "routes.txt", "--route", "K1,K2", "a"},
       {"T4-T1", "K1-K2", "T1-T2", "T2-T3", "T3-T2"}},
      {"parcel sides: a repeated closing vertex adds no side; a two-vertex block one side",
       {"--points", "job.sim", "--blocks", "a"},
       {"K1-K2", "K2-K3", "K3-K4", "K4-K1", "T2-T1"}},
      {"point lists, CSV and blank-separated",
       {"--points", "pts.csv", "--points", "pts.txt", "a", "T1", "T3"},
       {"T1-T3"}},
      {"one order: command line, input, routes, route file, blocks",
       {"--points", "job.sim", "--blocks", "--route-file", "routes.txt", "--route", "T4,T1", "--input",
        "names.csv", "a"},
       {"T1-T2", "T2-T3", "T4-T1", "T1-T2", "T2-T3", "T3-T2", "K1-K2", "K2-K3", "K3-K4", "K4-K1", "T2-T1"}},
      {"the command line first",
       {"--points", "job.sim", "--route", "T2,T3", "a", "T4", "T1"},
       {"T4-T1", "T2-T3"}},
  };
  // n names each case's pair of folders. It advances only on its second use, so named and given
  // share a number.
  int n = 0;
  for (const auto& c : cases) {
    const std::string named = io_ / ("named" + std::to_string(n));
    const std::string given = io_ / ("given" + std::to_string(n++));
    std::string err;
    // A run by names must succeed and leave the error text empty.
    ASSERT_EQ(Run(named, c.args, &err), 0) << c.what << "\n" << err;
    EXPECT_EQ(err, "") << c.what;
    // seven.csv is rewritten for every case before the run with coordinates.
    Write("seven.csv", SevenFieldLines(c.legs));
    ASSERT_EQ(Run(given, {"--input", "seven.csv"}, &err), 0) << c.what << "\n" << err;
    EXPECT_EQ(Layer(named), Layer(given)) << c.what;
  }
}

// The bundled example job (code page 932, CR LF): its traverse and its parcel.
TEST_F(NamedLines, ExampleJobGivesItsTraverseAndParcel) {
  // Copied beside the run: the source folder's path is a POSIX one, which the Windows program
  // would take from the root of its current folder's drive.
  const std::string job = io_ / "example.sim";
  // The job is read and written as bytes, so its code page and line ends reach the program
  // unchanged.
  test::support::WriteBytes(job, test::support::ReadBytes(std::string(SL_SOURCE_DIR) + "/examples/job.sim"));
  std::string err;
  ASSERT_EQ(Run(io_ / "named", {"--points", job, "--route", "T1,T2,T3,T4,T1", "--blocks", "a"}, &err), 0)
      << err;
  EXPECT_EQ(err, "");
  // The four boundary names share one three-byte UTF-8 lead and differ in the last digit. Each
  // literal is split because a hex escape would otherwise take the following digit into itself.
  const std::string k1 = "\xE5\xA2\x83"
                         "1",
                    k2 = "\xE5\xA2\x83"
                         "2",
                    k3 = "\xE5\xA2\x83"
                         "3",
                    k4 = "\xE5\xA2\x83"
                         "4";  // 境1 .. 境4
  // The expected lines are the route's four sides and then the parcel block's four, with
  // coordinates written to three decimals.
  const std::vector<std::vector<std::string>> lines = {
      {"T1", "-66636.019", "-37586.362", "T2", "-66645.173", "-37534.481"},
      {"T2", "-66645.173", "-37534.481", "T3", "-66690.412", "-37541.220"},
      {"T3", "-66690.412", "-37541.220", "T4", "-66684.905", "-37598.774"},
      {"T4", "-66684.905", "-37598.774", "T1", "-66636.019", "-37586.362"},
      {k1, "-66650.100", "-37570.200", k2, "-66652.300", "-37550.400"},
      {k2, "-66652.300", "-37550.400", k3, "-66670.800", "-37552.900"},
      {k3, "-66670.800", "-37552.900", k4, "-66668.500", "-37572.600"},
      {k4, "-66668.500", "-37572.600", k1, "-66650.100", "-37570.200"},
  };
  std::string seven;
  for (const auto& line : lines) {
    seven += "a";
    for (const std::string& field : line) seven += "," + field;
    seven += "\n";
  }
  Write("seven.csv", seven);
  // The layer made from these coordinate lines must equal the one made by name.
  ASSERT_EQ(Run(io_ / "given", {"--input", "seven.csv"}, &err), 0) << err;
  EXPECT_EQ(Layer(io_ / "named"), Layer(io_ / "given"));
}

// The job has LF line ends and no A00/A99. X01 appears twice but is warned about once, at its
// first line. Block 1 has a single vertex, and block 2 gives the name P1 for number 1. All three
// are only warnings, so the run exits 0.
TEST_F(NamedLines, WarningsLeaveTheRunGoingOn) {
  Write("job.sim",
        "A01,1,T1,-66636.019,-37586.362,\nA01,2,T2,-66645.173,-37534.481,\nX01,a,\nX01,b,\n"
        "D00,1,one,\nB01,1,T1,\nD99,\nD00,2,renamed,\nB01,1,P1,\nB01,2,T2,\nD99,\n");
  std::string err;
  ASSERT_EQ(Run(io_ / "d", {"--points", "job.sim", "--blocks", "a"}, &err), 0) << err;
  EXPECT_EQ(
      err,
      "surveyline: warning: job.sim:3: X01: records of this type are skipped (the first is on this line)\n"
      "surveyline: warning: job.sim:5: D00: block \"1\" has one vertex; a side needs two, so it is "
      "skipped\n"
      "surveyline: warning: job.sim:9: B01 name: \"P1\" is not the name of point \"1\" (\"T1\" at "
      "job.sim:1)\n");
}

// Each bad input must end the run with status 2, print the exact message naming the file and line
// or the option, and leave no data folder.
TEST_F(NamedLines, BadInputNamesItsPlaceAndTouchesNothing) {
  Write("job.sim", kJob);
  // other.sim's T1, number 1 at 0,0, clashes with job.sim's T1, and its T9 is unknown to job.sim.
  Write("other.sim", "A00,\nA01,1,T1,0,0,\nA01,9,T9,-66636.019,-37586.362,\nA99,\n");
  // open.sim lacks D99, twice.sim gives number 1 twice with different coordinates, and
  // vertex.sim's block uses a number 7 that it never defines.
  Write("open.sim", "A01,1,T1,0,0,\nD00,1,a,\nB01,1,T1,\n");
  Write("twice.sim", "A01,1,T1,0,0,\nA01,1,T1,0,1,\n");
  Write("vertex.sim", "A01,1,T1,0,0,\nD00,1,a,\nB01,1,T1,\nB01,7,T7,\nD99,\n");
  // names.csv, short.csv, routes.txt and quoted.txt each go wrong on their second line.
  Write("names.csv", "T1,T2\nT2,T9\n");
  Write("short.csv", "T1,T2\nT1\n");
  Write("routes.txt", "T1,T2\nT3\n");
  Write("quoted.txt", "T1,\"T2\"\nT1,\"T2\"x,T3\n");
  // Enough names to be found on two cores, the unknown ones late in each half.
  std::string many, long_route = "T1";
  // Of the 5000 lines, the unknown names sit at 2000 and 4500, late in each half; both must be
  // reported, in file order.
  for (int line = 1; line <= 5000; ++line) {
    many += line == 2000 ? "T2,T9\n" : line == 4500 ? "T8,T1\n" : "T1,T2\n";
  }
  // The route starts with T1 as point 1, so k counts points: point 8000 is T9, matching "POINT
  // 8000" below. The other points alternate between T2 and T1.
  for (int k = 2; k <= 9000; ++k) long_route += k == 8000 ? ",T9" : k % 2 == 0 ? ",T2" : ",T1";
  Write("many.csv", many);
  Write("long.txt", long_route + "\n");
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {"an unknown name in --input",
       {"--points", "job.sim", "--input", "names.csv", "a"},
       "surveyline: names.csv:2: END_NAME: no point \"T9\" in job.sim\n"},
      {"unknown names among many in --input",
       {"--points", "job.sim", "--input", "many.csv", "a"},
       "surveyline: many.csv:2000: END_NAME: no point \"T9\" in job.sim\n"
       "surveyline: many.csv:4500: START_NAME: no point \"T8\" in job.sim\n"},
      {"an unknown name in a long route",
       {"--points", "job.sim", "--route-file", "long.txt", "a"},
       "surveyline: long.txt:1: POINT 8000: no point \"T9\" in job.sim\n"},
      {"an unknown name on the command line",
       {"--points", "job.sim", "--points", "other.sim", "a", "T1", "T8"},
       "surveyline: START_NAME: \"T1\" means two points: job.sim:4 (X -66636.019, Y -37586.362) and "
       "other.sim:2 (X 0, Y 0)\n"
       "surveyline: END_NAME: no point \"T8\" in job.sim or other.sim\n"},
      {"a number of two places, used",
       {"--points", "job.sim", "--points", "other.sim", "--route", "T2,1", "a"},
       "surveyline: --route 1: POINT 2: \"1\" means two points: job.sim:4 (X -66636.019, Y -37586.362) and "
       "other.sim:2 (X 0, Y 0)\n"},
      {"a route of one point",
       {"--points", "job.sim", "--route-file", "routes.txt", "a"},
       "surveyline: routes.txt:2: a route needs two points or more; it names 1\n"},
      {"an empty name in a route",
       {"--points", "job.sim", "--route", "T1,,T2", "a"},
       "surveyline: --route 1: POINT 2: empty\n"},
      // Read as far as the open quote, the route would be stored one point short.
      {"a quote left open in a route",
       {"--points", "job.sim", "--route", "T1,T2,\"T3", "a"},
       "surveyline: --route 1: a quoted field is not closed on its line\n"},
      {"text after a closing quote in a route file",
       {"--points", "job.sim", "--route-file", "quoted.txt", "a"},
       "surveyline: quoted.txt:2: text after the closing quote of a field\n"},
      {"D00 without D99",
       {"--points", "open.sim", "a", "T1", "T1"},
       "surveyline: open.sim:2: D00: block \"1\" has no D99\n"},
      {"one number twice in a file",
       {"--points", "twice.sim", "a", "T1", "T1"},
       "surveyline: twice.sim:2: A01 number: point number \"1\" is also given at twice.sim:1 with other "
       "coordinates (X 0, Y 0); this line has (X 0, Y 1)\n"},
      {"a vertex of no point",
       {"--points", "vertex.sim", "--blocks", "a"},
       "surveyline: vertex.sim:4: B01 number: no point number \"7\" in vertex.sim\n"},
      {"--blocks without a block",
       {"--points", "other.sim", "--blocks", "a"},
       "surveyline: --blocks: no parcel block (D00 ... D99) in other.sim\n"},
      {"names only without --points",
       {"--input", "names.csv", "a"},
       "surveyline: names.csv:1: START_X: missing: a line of names only (START END) needs --points FILE\n"
       "surveyline: names.csv:2: START_X: missing: a line of names only (START END) needs --points FILE\n"},
      {"a points file that cannot be read",
       {"--points", "none.sim", "a", "T1", "T2"},
       "surveyline: cannot read the points file: none.sim: No such file or directory\n"},
      {"a line of one name",
       {"--points", "job.sim", "--input", "short.csv", "a"},
       "surveyline: short.csv:2: START_X: missing: the line holds 1 fields, 6 expected\n"},
  };
  // Reusing io_/d works only because no failing run may create it, which the last check confirms
  // after each case.
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(Run(io_ / "d", c.args, &err), 2) << c.what;
    EXPECT_EQ(err, c.err) << c.what;
    EXPECT_FALSE(test::support::Exists(io_ / "d")) << c.what;
  }
}

// Command-line mistakes also end with status 2. Only the first error line is compared exactly, and
// the usage text must appear somewhere in the output.
TEST_F(NamedLines, BadCommandLinesAreRefusedWithTheUsage) {
  Write("job.sim", kJob);
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* first_line;
  } cases[] = {
      {"--route without --points",
       {"--route", "T1,T2", "a"},
       "surveyline: --route, --route-file and --blocks need --points FILE\n"},
      {"standard input twice",
       {"--points", "-", "--input", "-", "a"},
       "surveyline: standard input (-) can be read once: give it to one of --input, --points and "
       "--route-file\n"},
      {"--input without USER and a route",
       {"--points", "job.sim", "--input", "x.csv", "--route", "T1,T2"},
       "surveyline: --route, --route-file and --blocks record the lines of USER: give USER after the "
       "options\n"},
      {"USER alone",
       {"--points", "job.sim", "a"},
       "surveyline: USER alone records nothing: give START END, --route, --route-file or --blocks\n"},
      {"two names",
       {"--points", "job.sim", "a", "T1"},
       "surveyline: with --points give USER START END (names or numbers of known points), USER alone with "
       "--route, --route-file or --blocks, or the seven fields of a line with coordinates; got 2 "
       "arguments\n"},
      {"a bad encoding",
       {"--points-encoding", "latin1", "--points", "job.sim", "a", "T1", "T2"},
       "surveyline: points encoding must be utf-8 or cp932: 'latin1'\n"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(Run(io_ / "d", c.args, &err), 2) << c.what;
    // The substring runs up to and including the first newline, so it holds just the first line.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.first_line) << c.what;
    EXPECT_NE(err.find("usage: surveyline"), std::string::npos) << c.what;
  }
}

// Standard input can carry the points file or the route file, and the points encoding can be
// chosen; each pair of runs must produce the same layer.
TEST_F(NamedLines, PointsFromStandardInputAndCodePages) {
  Write("job.sim", kJob);
  // A point list in code page 932 when told so; a SIMA file in UTF-8 when told so.
  const std::string list =
      "\xE5\xA2\x83"
      "1,-66650.1,-37570.2\nK2,-66652.3,-37550.4\n";  // 境1
  Write("list.csv", platform::EncodeCp932(list));
  Write("utf8.sim", "A01,1," + list.substr(0, list.find(',')) + ",-66650.1,-37570.2,\n");
  std::string err;
  // a1 reads job.sim from standard input and picks T1 and T2 by name; a2 picks the same two points
  // by number.
  ASSERT_EQ(Run(io_ / "a1", {"--points", "-", "a", "T1", "T2"}, &err, io_ / "job.sim"), 0) << err;
  ASSERT_EQ(Run(io_ / "a2", {"--points", "job.sim", "a", "1", "2"}, &err), 0) << err;
  EXPECT_EQ(Layer(io_ / "a1"), Layer(io_ / "a2"));
  Write("route.txt", "T1 T2\n");
  // a3 reads the route "T1 T2" from standard input, which gives the same single side as a1.
  ASSERT_EQ(Run(io_ / "a3", {"--points", "job.sim", "--route-file", "-", "a"}, &err, io_ / "route.txt"), 0)
      << err;
  EXPECT_EQ(Layer(io_ / "a1"), Layer(io_ / "a3"));
  // b1 reads the code page 932 list and takes its start name from the list's first field. b2 finds
  // that name in a UTF-8 SIMA file and finds K2 in job.sim.
  ASSERT_EQ(
      Run(io_ / "b1",
          {"--points-encoding", "cp932", "--points", "list.csv", "a", list.substr(0, list.find(',')), "K2"},
          &err),
      0)
      << err;
  ASSERT_EQ(Run(io_ / "b2",
                {"--points-encoding", "utf-8", "--points", "utf8.sim", "--points", "job.sim", "a",
                 list.substr(0, list.find(',')), "K2"},
                &err),
            0)
      << err;
  EXPECT_EQ(Layer(io_ / "b1"), Layer(io_ / "b2"));
}

}  // namespace
