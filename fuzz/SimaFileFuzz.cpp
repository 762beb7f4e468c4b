// Fuzz target: a SIMA file as the program reads one with --points: decoded from code page
// 932, its records read, its points made known and each found again by its number.
// Properties: every record, problem and vertex is on a line of the text, a block's vertices
// follow its D00 in order, the points handed over as read are the points read, AddAll
// refuses the points Add refuses, and a point's number finds a point of that number.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "PropertyFailed.h"
#include "driver/KnownPoints.h"
#include "platform/Cp932.h"
#include "platform/Status.h"
#include "survey/SimaFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = platform::DecodeCp932(std::span<const std::uint8_t>(data, size));
  const auto lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n') + 1);
  const survey::SimaRecords records = survey::ReadSimaRecords(text);
  const auto on_a_line = [&](std::uint32_t line) { return line >= 1 && line <= lines; };
  for (const auto* problems : {&records.errors, &records.warnings}) {
    for (const survey::SimaProblem& problem : *problems) {
      if (!on_a_line(problem.line)) test::fuzz::PropertyFailed("a problem names no line of the text");
    }
  }
  for (const survey::SimaBlock& block : records.blocks) {
    std::uint32_t last = block.line;
    for (const survey::SimaVertex& vertex : block.vertices) {
      if (vertex.line <= last || !on_a_line(vertex.line)) test::fuzz::PropertyFailed("a vertex out of order");
      last = vertex.line;
    }
  }
  // Handed over as they are read, the points are the same ones in the same order.
  std::size_t handed = 0;
  (void)survey::ReadSimaRecords(text, [&](const survey::SimaPoint& sima) {
    if (handed >= records.points.size() || records.points[handed].line != sima.line ||
        records.points[handed].number != sima.number || records.points[handed].name != sima.name) {
      test::fuzz::PropertyFailed("a point handed over is not the point read");
    }
    ++handed;
  });
  if (handed != records.points.size()) test::fuzz::PropertyFailed("points read but not handed over");
  basMain::KnownPoints points;
  points.AddFile("fuzz.sim");
  std::vector<basMain::KnownPoint> all;
  std::vector<std::size_t> refused;
  for (const survey::SimaPoint& sima : records.points) {
    if (!on_a_line(sima.line)) test::fuzz::PropertyFailed("a point names no line of the text");
    basMain::KnownPoint point;
    point.number = sima.number;
    point.name = sima.name;
    point.northing_m = sima.northing_m;
    point.easting_m = sima.easting_m;
    point.line = sima.line;
    if (!points.Add(point).ok()) refused.push_back(all.size());
    all.push_back(point);
  }
  // Made known a few at a time, the same points are refused.
  basMain::KnownPoints together;
  together.AddFile("fuzz.sim");
  std::vector<std::size_t> refused_together;
  together.AddAll(all, [&](std::size_t k, const platform::Status&) { refused_together.push_back(k); });
  if (refused_together != refused) test::fuzz::PropertyFailed("AddAll refuses other points than Add");
  for (const survey::SimaPoint& sima : records.points) {
    if (sima.number.empty()) continue;
    const std::optional<std::uint32_t> found = points.FindNumberInFile(sima.number, 0);
    if (!found || points[*found].number != sima.number) test::fuzz::PropertyFailed("a number finds no point");
  }
  return 0;
}
