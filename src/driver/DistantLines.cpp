#include "driver/DistantLines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace basMain {
namespace {

// The mean radius R1 of the GRS-80 ellipsoid, metres (Moritz, Geodetic Reference System 1980).
constexpr double kMeanEarthRadiusM = 6'371'008.7714;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

}  // namespace

double DistanceOutsideM(const MapPoint& point, const GeographicBox& box) {
  const double nearest_longitude = std::clamp(point.X, box.min_longitude_deg, box.max_longitude_deg);
  const double nearest_latitude = std::clamp(point.Y, box.min_latitude_deg, box.max_latitude_deg);
  const double mean_latitude_rad = (point.Y + nearest_latitude) / 2.0 * kRadiansPerDegree;
  const double north_rad = (point.Y - nearest_latitude) * kRadiansPerDegree;
  const double east_rad = (point.X - nearest_longitude) * kRadiansPerDegree * std::cos(mean_latitude_rad);
  return kMeanEarthRadiusM * std::hypot(north_rad, east_rad);
}

std::vector<DistantLine> LinesFarOutside(const shape::LineFeed& feed, const GeographicBox& box,
                                         double threshold_m) {
  std::vector<DistantLine> far;
  // A box turned inside out (no feature has set it) has no outside to measure from.
  if (!(box.min_longitude_deg <= box.max_longitude_deg && box.min_latitude_deg <= box.max_latitude_deg)) {
    return far;
  }
  for (std::size_t k = 0; k < feed.LineCount(); ++k) {
    double farthest = 0.0;
    for (const MapPoint& point : feed.LinePoints(k))
      farthest = std::max(farthest, DistanceOutsideM(point, box));
    if (farthest > threshold_m) far.push_back({k, farthest});
  }
  return far;
}

}  // namespace basMain
