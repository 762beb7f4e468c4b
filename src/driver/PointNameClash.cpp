#include "driver/PointNameClash.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace basMain {
namespace {

// A point of the run: line k's start is 2k, its end 2k + 1, so the order of the numbers is
// the order the points were given in.
struct GivenPoint {
  std::string_view name;
  double northing_m = 0.0;
  double easting_m = 0.0;
};

GivenPoint PointOf(const LineInput& line, std::uint64_t point) {
  if (point % 2 == 0) return {line.start_name, line.start_northing_m, line.start_easting_m};
  return {line.end_name, line.end_northing_m, line.end_easting_m};
}

}  // namespace

std::vector<PointClash> FindPointClashes(std::size_t count,
                                         const std::function<LineInput(std::size_t)>& line_at,
                                         double tolerance_m) {
  const auto point_at = [&](std::uint64_t point) { return PointOf(line_at(point / 2), point); };
  std::vector<std::uint64_t> points(2 * count);
  for (std::uint64_t p = 0; p < points.size(); ++p) points[p] = p;
  // Names together, each name's points in the order given.
  std::sort(points.begin(), points.end(), [&](std::uint64_t a, std::uint64_t b) {
    const std::string_view name_a = point_at(a).name;
    const std::string_view name_b = point_at(b).name;
    return name_a != name_b ? name_a < name_b : a < b;
  });
  std::vector<PointClash> clashes;
  std::size_t group = 0;  // the first point of the name at hand
  GivenPoint first;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const GivenPoint point = point_at(points[i]);
    if (point.name.empty()) continue;
    if (i == 0 || point.name != first.name) {
      group = i;
      first = point;
      continue;
    }
    const double distance_m =
        std::hypot(point.northing_m - first.northing_m, point.easting_m - first.easting_m);
    if (distance_m > tolerance_m) {
      clashes.push_back({point.name, static_cast<std::size_t>(points[group] / 2),
                         static_cast<std::size_t>(points[i] / 2), points[i] % 2 == 1, distance_m});
    }
  }
  std::sort(clashes.begin(), clashes.end(), [](const PointClash& a, const PointClash& b) {
    return a.line != b.line ? a.line < b.line : (!a.at_end && b.at_end);
  });
  return clashes;
}

}  // namespace basMain
