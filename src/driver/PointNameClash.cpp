#include "driver/PointNameClash.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>

namespace basMain {
namespace {

// A point of the run: line k's start is 2k, its end 2k + 1, so the order of the numbers is
// the order the points were given in, and the order clashes are told in.
struct GivenPoint {
  std::string_view name;
  double northing_m = 0.0;
  double easting_m = 0.0;
};

GivenPoint PointOf(const LineInput& line, std::uint64_t point) {
  if (point % 2 == 0) return {line.start_name, line.start_northing_m, line.start_easting_m};
  return {line.end_name, line.end_northing_m, line.end_easting_m};
}

constexpr int kPointBits = 32;
constexpr std::uint64_t kPointMask = (std::uint64_t{1} << kPointBits) - 1;

// The name's hash in the high half of a key, the point in the low half: one sort of plain
// numbers brings each name's points together in the order given (8 bytes a point).
std::uint64_t NameKey(std::string_view name, std::uint64_t point) {
  const std::uint64_t hash = std::hash<std::string_view>{}(name);
  return ((hash ^ (hash >> kPointBits)) << kPointBits) | point;
}

}  // namespace

PointClashes FindPointClashes(std::size_t count, const std::function<LineInput(std::size_t)>& line_at,
                              std::size_t keep, double tolerance_m) {
  PointClashes found;
  // Inputs are read through 32-bit offsets, so no run gives this many points.
  if (count > (kPointMask >> 1)) return found;
  const auto point_at = [&](std::uint64_t point) { return PointOf(line_at(point / 2), point); };
  std::vector<std::uint64_t> keys(2 * count);
  for (std::uint64_t k = 0; k < count; ++k) {  // a line read once for both its points
    const LineInput line = line_at(k);
    keys[2 * k] = NameKey(line.start_name, 2 * k);
    keys[2 * k + 1] = NameKey(line.end_name, 2 * k + 1);
  }
  std::sort(keys.begin(), keys.end());

  // The clashes kept: the first ones given, as a heap whose top is the latest kept.
  const auto later = [](const PointClash& a, const PointClash& b) {
    return a.line != b.line ? a.line < b.line : (!a.at_end && b.at_end);
  };
  const auto take = [&](std::uint64_t first_point, const GivenPoint& first, std::uint64_t point,
                        const GivenPoint& given) {
    const double distance_m =
        std::hypot(given.northing_m - first.northing_m, given.easting_m - first.easting_m);
    if (!(distance_m > tolerance_m)) return;
    ++found.count;
    const PointClash clash{given.name, static_cast<std::size_t>(first_point / 2),
                           static_cast<std::size_t>(point / 2), point % 2 == 1, distance_m};
    if (found.first.size() < keep) {
      found.first.push_back(clash);
      std::push_heap(found.first.begin(), found.first.end(), later);
    } else if (keep > 0 && later(clash, found.first.front())) {
      std::pop_heap(found.first.begin(), found.first.end(), later);
      found.first.back() = clash;
      std::push_heap(found.first.begin(), found.first.end(), later);
    }
  };

  // Each point of a run read once (the reads are what costs: they land all over the input).
  std::vector<std::pair<std::uint64_t, GivenPoint>> members;
  for (std::size_t begin = 0; begin < keys.size();) {
    std::size_t end = begin + 1;
    while (end < keys.size() && (keys[end] >> kPointBits) == (keys[begin] >> kPointBits)) ++end;
    if (end - begin == 1) {  // a name given once
      begin = end;
      continue;
    }
    members.clear();
    bool one_name = true;
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint64_t point = keys[i] & kPointMask;
      members.emplace_back(point, point_at(point));
      one_name = one_name && members.back().second.name == members.front().second.name;
    }
    begin = end;
    // Names that share a hash: sorted apart by name, each in the order given.
    if (!one_name) {
      std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return a.second.name != b.second.name ? a.second.name < b.second.name : a.first < b.first;
      });
    }
    std::size_t group = 0;
    for (std::size_t i = 1; i < members.size(); ++i) {
      const auto& [point, given] = members[i];
      // Names of one run already found equal are not compared again.
      if (!one_name && given.name != members[group].second.name) {
        group = i;
      } else if (!given.name.empty()) {  // nameless points are no point of a name
        take(members[group].first, members[group].second, point, given);
      }
    }
  }
  std::sort_heap(found.first.begin(), found.first.end(), later);
  return found;
}

}  // namespace basMain
