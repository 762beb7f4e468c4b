/*
 * Checks the driver's report output for one computed survey line. FormatDms turns decimal degrees
 * into degree-minute-second text, AppendJsonLine writes one JSON object per line, and
 * AppendTextReport writes the readable report. The JSON test hands its output to a python3 script
 * and reads the printed values back, so the doubles must survive the round trip bit for bit; that
 * test is skipped where python3 is absent. Example builds the one zone VII line, 4B241 to 4B242,
 * from which every expected angle, scale factor and distance comes.
 */
#include <gtest/gtest.h>

#include "driver/LineReport.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

// The start name is a parameter so a test can vary it; the 7 after the input is the zone that
// every expected number below assumes.
basMain::SurveyLine Example(std::string_view start_name = "4B241") {
  return basMain::ComputeSurveyLine(
      basMain::LineInput{"a", start_name, -66636.019, -37586.362, "4B242", -66645.173, -37534.481}, 7);
}

// Each case sits on a rounding edge. 59.99999999° is 59°59'59.99996", which at 3 decimals rounds
// to 60.000" and must carry into minutes and degrees. -0.0000133° is 0.04788" and stays
// -0°00'00.048". -0.0000001° rounds to 0.000" and loses its sign.
TEST(FormatDms, RoundsAndCarries) {
  const struct {
    double degrees;
    int decimals;
    std::string text;
  } cases[] = {
      {100.006405013431, 3, "100°00'23.058\""},
      {280.006404527838, 3, "280°00'23.056\""},
      {35.5, 5, "35°30'00.00000\""},
      {59.99999999, 3, "60°00'00.000\""},  // 59°59'59.99996" carries
      {-0.0000133, 3, "-0°00'00.048\""},
      {-0.0000001, 3, "0°00'00.000\""},
  };
  for (const auto& c : cases) EXPECT_EQ(basMain::FormatDms(c.degrees, c.decimals), c.text) << c.degrees;
}

TEST(LineReport, JsonLinesReadBackByPython) {
  if (!test::support::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  std::string out;
  const basMain::SurveyLine stored = Example();
  basMain::AppendJsonLine(stored, {"a", "/p/a/kobrant.shp", 3, true, ""}, out);
  const basMain::SurveyLine failed =
      basMain::ComputeSurveyLine(basMain::LineInput{"a", "T \"1\"\\", 5e6, 0, "E\t", 0, 0}, 9);
  basMain::AppendJsonLine(failed, {"a", "/p/a/kobrant.shp", std::nullopt, false, failed.failures.front()},
                          out);
  test::support::ScratchDir scratch;
  const std::string path = scratch / "lines.json";
  test::support::WriteBytes(path, std::vector<std::uint8_t>(out.begin(), out.end()));
  // Python prints each value with repr, the shortest text that reads back the same double.
  const std::string script =
      "import json,sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "  o = json.loads(line)\n"
      "  print(list(o.keys()))\n"
      "  print(list(o['start'].keys()))\n"
      "  s = o['start']\n"
      "  print(o['id'], o['stored'], o['zone'], repr(s['name']), repr(o['end']['name']), s['latitude'], "
      "s['longitude'], s['scale_factor'], s['direction_angle'], o['end']['direction_angle'], "
      "o['side_length'], "
      "o['reduced_distance'], o.get('error', '')[:20])\n"
      "  print('true north', s['true_north_angle'], o['end']['true_north_angle'])\n";
  const std::string script_path = scratch / "read.py";
  test::support::WriteBytes(script_path, std::vector<std::uint8_t>(script.begin(), script.end()));
  std::string printed;
  ASSERT_EQ(test::support::RunCommand("/usr/bin/python3 " + script_path + " " + path, &printed), 0) << out;
  // The lat/lon Python read are the very doubles computed.
  double lat = 0, lon = 0;
  // The reader prints the quoted end name just before latitude, so the 8 characters of "'4B242' "
  // are skipped; the first match is the stored line's, which is printed first.
  std::sscanf(printed.substr(printed.find("'4B242' ") + 8).c_str(), "%lf %lf", &lat, &lon);
  EXPECT_EQ(lat, stored.start.latitude_deg);
  EXPECT_EQ(lon, stored.start.longitude_deg);
  const std::string keys =
      "['user', 'layer', 'zone', 'id', 'stored', 'error', 'start', 'end', 'side_length', "
      "'reduced_distance']\n";
  const std::string point_keys =
      "['name', 'x', 'y', 'latitude', 'longitude', 'true_north_angle', 'scale_factor', 'direction_angle']\n";
  EXPECT_NE(printed.find("3 True 7 '4B241' '4B242' 35.398654"), std::string::npos) << printed;
  // The space before the newline is the stored line's empty error field.
  EXPECT_NE(printed.find(" 0.999917 100.0064050134 280.0064045278 52.682 52.687 \n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find(keys), std::string::npos) << printed;
  EXPECT_NE(printed.find(point_keys), std::string::npos) << printed;
  // Both points lie west of zone VII's central meridian: true north is clockwise of grid north.
  double start_angle = 0, end_angle = 0;
  ASSERT_EQ(std::sscanf(printed.substr(printed.find("true north ")).c_str(), "true north %lf %lf",
                        &start_angle, &end_angle),
            2)
      << printed;
  EXPECT_EQ(start_angle, stored.start.true_north_angle_deg);
  EXPECT_NEAR(start_angle, 0.23969564, 0.5e-8);
  EXPECT_NEAR(end_angle, 0.23936407, 0.5e-8);
  // On the central meridian (Y 0) the angle is 0, never -0.
  EXPECT_NE(printed.find("true north 0 0\n"), std::string::npos) << printed;
  // A point refused for lying outside JGD2011's area still shows where it fell.
  EXPECT_NE(printed.find("None False 9 'T \"1\"\\\\' 'E\\t' 80.9036"), std::string::npos) << printed;
  // Python keeps 20 characters of the error: the 16 of "the start point " and the first 4 of the
  // quoted name.
  EXPECT_NE(printed.find("the start point \"T \""), std::string::npos) << printed;
}

TEST(LineReport, TextReportOfTheExample) {
  std::string out;
  basMain::AppendTextReport(Example(), {"a", "/p/a/kobrant.shp", 1, true, ""}, out);
  for (const char* part :
       {"line 4B241 -> 4B242 (user a, zone 7)", "plane X -66636.019 m, Y -37586.362 m",
        "latitude  35.3986548", "35°23'55.", "longitude 136.7528766", "136°45'", "true north angle 0.2396956",
        "(0°14'22.904\")", "scale factor 0.999917", "direction angle 100.0064050134 (100°00'23.058\")",
        "direction angle 280.0064045278 (280°00'23.056\")", "side length 52.682 m",
        "reduced distance 52.687 m", "stored in /p/a/kobrant.shp as ID 1"}) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  }
}

}  // namespace
