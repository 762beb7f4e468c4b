#pragma once
// Lines appended far outside the layer they join.  A survey recorded in the wrong plane
// rectangular zone (a forgotten --zone) lands hundreds of kilometres from the rest of its
// layer; such a line is stored all the same, and the run suggests checking the zone.

#include <cstddef>
#include <vector>

#include "common/MapPoint.h"
#include "shape/LineFeed.h"

namespace basMain {

// Farther than this outside the layer's bounding box a line is told about, metres.  Wide
// enough for any traverse that extends a survey, far below the 100 km and more between the
// origins of neighbouring zones.
inline constexpr double kDistantLineThresholdM = 50'000.0;

// A box of geographic coordinates, degrees: longitude as X, latitude as Y.
struct GeographicBox {
  double min_longitude_deg = 0.0;
  double min_latitude_deg = 0.0;
  double max_longitude_deg = 0.0;
  double max_latitude_deg = 0.0;
};

struct DistantLine {
  std::size_t line = 0;     // from 0, in the feed's order
  double distance_m = 0.0;  // of its point farthest outside the box
};

// How far point lies outside box, metres (0 inside): along the sphere of the Earth's mean
// radius, which errs by well under 1 % at these distances.
double DistanceOutsideM(const MapPoint& point, const GeographicBox& box);

// The lines of feed with a point more than threshold_m outside box, in the feed's order.
std::vector<DistantLine> LinesFarOutside(const shape::LineFeed& feed, const GeographicBox& box,
                                         double threshold_m = kDistantLineThresholdM);

}  // namespace basMain
