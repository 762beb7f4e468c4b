#pragma once
// A point handed to the shape-file engine: X is the horizontal coordinate (plane easting,
// or longitude), Y the vertical one (plane northing, or latitude).

#include <cmath>

struct MapPoint {
  double X = 0.0;
  double Y = 0.0;

  // Straight-line distance to other, in the units of the coordinates.
  double Distance(const MapPoint& other) const { return std::hypot(other.X - X, other.Y - Y); }
};
