// The pictures surveyline-dump draws, looked at from outside as a person would: well-formed
// XML (Python's parser), vertices, labels, scale bar and north arrow where the coordinates
// put them (PROJ's convergence through pyproj), and ink where the features are once
// rsvg-convert and chromium have rendered them (python3-pil) — svg_check.py does the looking.
// The example, a closed traverse, a parcel layer and the real-world corpus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shape/ShapeFixtures.h"
#include "support/DbfBytes.h"
#include "support/Files.h"
#include "support/ScratchDir.h"
#include "support/SharedFolder.h"

namespace {

using test::support::RunCommand;
using test::support::ScratchDir;

// The dump tool's path is built from SL_BIN_DIR, the same way as surveyline's.
const std::string kDump = SL_BIN_DIR "/../tools/surveyline-dump";
const std::string kCheck = SL_SOURCE_DIR "/tests/picture/svg_check.py";
constexpr const char* kPython = "/usr/bin/python3";
// svg_check.py's status when a renderer or module is missing (it checks the rest).
constexpr int kSomethingMissing = 77;

// Wraps s in single quotes, so the shell run by RunCommand takes a path as one word.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs the checker; fails the test with what it printed, or skips naming what is missing.
void Check(const std::string& arguments, const std::string& what) {
  std::string out;
  // 2>&1 folds the checker's stderr into out, so a failure or skip message shows what it printed.
  const int status = RunCommand(std::string(kPython) + " " + Quote(kCheck) + " " + arguments + " 2>&1", &out);
  // Status 77 skips the test rather than failing it, naming what is missing.
  if (status == kSomethingMissing) GTEST_SKIP() << what << ": " << out;
  EXPECT_EQ(status, 0) << what << ":\n" << out;
}

bool HavePython() {
  if (test::support::Exists(kPython)) return true;
  return false;
}

// A station's name and its x and y, in the order that surveyline's input lines take them.
struct Station {
  const char* name;
  double x, y;
};

// Writes the expectation of a survey layer whose lines join the stations in order.
void WriteExpectation(const std::string& path, const std::vector<Station>& stations, bool closed, int zone,
                      const std::vector<std::string>& labels) {
  std::string json = "{\"points\": [";
  for (std::size_t i = 0; i < stations.size(); ++i) {
    // Each point is written as [name, y, x], with y ahead of x; std::to_string gives six decimals,
    // so 1080.5 becomes 1080.500000.
    json += (i > 0 ? ", [\"" : "[\"") + std::string(stations[i].name) + "\", " +
            std::to_string(stations[i].y) + ", " + std::to_string(stations[i].x) + "]";
  }
  json += "], \"segments\": [";
  // A closed traverse has one leg per station, the last one going back to the first; an open line
  // has one leg fewer. For example, five closed stations give five legs and the two-station
  // example gives one.
  const std::size_t legs = closed ? stations.size() : stations.size() - 1;
  for (std::size_t i = 0; i < legs; ++i) {
    const Station& a = stations[i];
    // The modulo sends the last closed leg back to station 0; for five stations, i = 4 pairs T5
    // with T1.
    const Station& b = stations[(i + 1) % stations.size()];
    // Each segment is written as [a.y, a.x, b.y, b.x], in the same y-first order as the points.
    json += (i > 0 ? ", [" : "[") + std::to_string(a.y) + ", " + std::to_string(a.x) + ", " +
            std::to_string(b.y) + ", " + std::to_string(b.x) + "]";
  }
  json += "], \"zone\": " + std::to_string(zone) + ", \"labels\": [";
  for (std::size_t i = 0; i < labels.size(); ++i) json += (i > 0 ? ", \"" : "\"") + labels[i] + "\"";
  json += "]}";
  test::support::WriteBytes(path, std::vector<std::uint8_t>(json.begin(), json.end()));
}

// Records the stations' legs as user `user` in zone, draws the layer; the picture's path.
std::string RecordAndDraw(const ScratchDir& scratch, const std::string& user,
                          const std::vector<Station>& stations, bool closed, int zone) {
  std::string legs;
  // The leg count is worked out the same way as in WriteExpectation, so the recorded layer and its
  // expectation describe the same segments.
  const std::size_t n = closed ? stations.size() : stations.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const Station& a = stations[i];
    const Station& b = stations[(i + 1) % stations.size()];
    legs += std::string(a.name) + " " + std::to_string(a.x) + " " + std::to_string(a.y) + " " + b.name + " " +
            std::to_string(b.x) + " " + std::to_string(b.y) + "\n";
  }
  test::support::WriteBytes(scratch / (user + ".txt"), std::vector<std::uint8_t>(legs.begin(), legs.end()));
  EXPECT_EQ(test::support::RunProgram(SL_BIN_DIR "/surveyline",
                                      {"--data-dir", scratch / "data", "--zone", std::to_string(zone),
                                       "--input", scratch / (user + ".txt"), user}),
            0);
  const std::string svg = scratch / (user + ".svg");
  // The stored layer for a user lives at data/<user>/kobrant under the data folder, and that is
  // what gets drawn.
  EXPECT_EQ(test::support::RunProgram(kDump, {"--svg", svg, scratch / ("data/" + user + "/kobrant")}), 0);
  return svg;
}

TEST(SvgPeerTest, TheExampleAndAClosedTraverseAreWhereTheirCoordinatesPutThem) {
  if (!HavePython()) GTEST_SKIP() << "/usr/bin/python3 is missing";
  ScratchDir scratch;
  const std::vector<Station> example = {{"4B241", -66636.019, -37586.362}, {"4B242", -66645.173, -37534.481}};
  const std::string example_svg = RecordAndDraw(scratch, "a", example, false, 7);
  // The expected label is the leg's horizontal length to three decimals: dx 9.154 and dy 51.881
  // give sqrt(2775.4), about 52.682.
  WriteExpectation(scratch / "a.json", example, false, 7, {"52.682"});
  Check("--render " + Quote(scratch.path()) + " --expect " + Quote(scratch / "a.json") + " " +
            Quote(example_svg),
        "the example");

  const std::vector<Station> traverse = {{"T1", 1000.000, 2000.000},
                                         {"T2", 1080.500, 2065.300},
                                         {"T3", 1150.200, 2010.700},
                                         {"T4", 1120.900, 1930.400},
                                         {"T5", 1040.300, 1915.800}};
  const std::string traverse_svg = RecordAndDraw(scratch, "b", traverse, true, 9);
  // One label per leg, in leg order; T1 to T2 is dx 80.5 and dy 65.3, so sqrt(6480.25 + 4264.09)
  // gives 103.655.
  WriteExpectation(scratch / "b.json", traverse, true, 9,
                   {"103.655", "88.540", "85.479", "81.912", "93.347"});
  Check("--render " + Quote(scratch.path()) + " --expect " + Quote(scratch / "b.json") + " " +
            Quote(traverse_svg),
        "the traverse");
}

TEST(SvgPeerTest, AParcelLayerLabelledByItsLotNumbers) {
  if (!HavePython()) GTEST_SKIP() << "/usr/bin/python3 is missing";
  ScratchDir scratch;
  using namespace test::shape;
  Bytes shp = Header(5, -1);
  std::vector<test::table::RowSpec> rows;
  std::vector<std::string> labels;
  int n = 0;
  // The loops build a grid of 3 rows by 4 columns of 25 by 18 rectangles, each a closed ring of
  // five points that starts and ends at its lower-left corner; n runs from 1 to 12.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      const double x0 = -20000.0 + col * 25.0, y0 = -45000.0 + row * 18.0;
      LineRecord(shp, ++n, 5, {0}, {{x0, y0}, {x0, y0 + 18}, {x0 + 25, y0 + 18}, {x0 + 25, y0}, {x0, y0}});
      // Lots 4, 8 and 12 get the kYamadaSjis bytes in front in the table, and the kYamadaUtf8 text
      // in front in the expected labels, so the picture must show the decoded label.
      const std::string lot = (n % 4 == 0 ? test::table::kYamadaSjis : "") + "512-" + std::to_string(n);
      labels.push_back((n % 4 == 0 ? test::table::kYamadaUtf8 : "") + "512-" + std::to_string(n));
      rows.push_back({' ', test::table::LeftAligned(lot, 16)});
    }
  }
  // The file length in the header is set only after all twelve records have been appended.
  SetFileLength(shp);
  const std::string base = scratch / "parcels";
  test::support::WriteBytes(base + ".shp", shp);
  test::support::WriteBytes(base + ".dbf",
                            test::table::Build({{{"CHIBAN", 'C', 16, 0}}, rows, std::nullopt, std::nullopt}));
  // No --zone is passed to the dump tool, so the zone 7 in the expectation has to come from this
  // .prj.
  const std::string prj = R"(PROJCS["JGD2011 / Japan Plane Rectangular CS VII",GEOGCS["JGD2011"]])";
  test::support::WriteBytes(base + ".prj", std::vector<std::uint8_t>(prj.begin(), prj.end()));
  // The field is asked for in lower case as chiban, while the table names it CHIBAN.
  ASSERT_EQ(test::support::RunProgram(kDump, {"--svg", base + ".svg", "--label", "chiban", base}), 0);
  std::string json = "{\"zone\": 7, \"labels\": [";
  for (std::size_t i = 0; i < labels.size(); ++i) json += (i > 0 ? ", \"" : "\"") + labels[i] + "\"";
  json += "]}";
  test::support::WriteBytes(scratch / "parcels.json", std::vector<std::uint8_t>(json.begin(), json.end()));
  Check("--render " + Quote(scratch.path()) + " --expect " + Quote(scratch / "parcels.json") + " " +
            Quote(base + ".svg"),
        "the parcels");
}

TEST(SvgPeerTest, EveryCorpusLayerTheEngineReadsDraws) {
  if (!HavePython()) GTEST_SKIP() << "/usr/bin/python3 is missing";
  const std::string corpus = test::support::CorpusFolder();
  if (corpus.empty()) {
    // When the corpus is required, its absence fails the test; otherwise the test is skipped.
    if (test::support::CorpusRequired()) FAIL() << test::support::kCorpusHint;
    GTEST_SKIP() << test::support::kCorpusHint;
  }
  ScratchDir scratch;
  std::string listing;
  ASSERT_EQ(RunCommand("ls " + Quote(corpus) + " | grep '\\.shp$'", &listing), 0);
  std::string pictures;
  std::size_t drawn = 0, refused = 0;
  // Splits the listing into lines; a last name with no newline after it ends at npos and still
  // gets drawn.
  for (std::size_t at = 0; at < listing.size();) {
    const std::size_t end = listing.find('\n', at);
    const std::string name = listing.substr(at, end - at);
    at = end == std::string::npos ? listing.size() : end + 1;
    // Drops the four characters of ".shp" to name the picture.
    const std::string svg = scratch / (name.substr(0, name.size() - 4) + ".svg");
    std::string err;
    // A layer the engine refuses is refused here too (exit 1), never drawn half.
    const int status = test::support::RunProgram(kDump, {"--svg", svg, corpus + "/" + name}, &err);
    // Any status other than drawn (0) or refused (1), such as a crash or a usage error, stops the
    // test.
    ASSERT_TRUE(status == 0 || status == 1) << name << ": " << err;
    if (status == 0) {
      pictures += " " + Quote(svg);
      ++drawn;
    } else {
      EXPECT_FALSE(test::support::Exists(svg)) << name;
      ++refused;
    }
  }
  RecordProperty("layers_drawn", static_cast<int>(drawn));
  RecordProperty("layers_refused", static_cast<int>(refused));
  // Requiring more drawn than refused also means at least one picture reaches the checker.
  EXPECT_GT(drawn, refused);
  // Well-formed with grid and features; rendered by rsvg-convert, ink at the vertices.
  Check(pictures, "the corpus");
}

}  // namespace
