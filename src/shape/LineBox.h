#pragma once
// The bounding box a one-part line or polygon record carries: from its first vertex on, each
// later one widening it.  One rule for a line added, edited or fed, and for a write's header.

#include <algorithm>
#include <span>

#include "common/MapPoint.h"

namespace shape {

struct LineBox {
  double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
};

// The box of points (at least one).  Inline: a batch takes it for millions of lines.
inline LineBox LineBoxOf(std::span<const MapPoint> points) {
  LineBox box{points[0].X, points[0].Y, points[0].X, points[0].Y};
  for (const MapPoint& p : points) {
    box.xmin = std::min(box.xmin, p.X), box.xmax = std::max(box.xmax, p.X);
    box.ymin = std::min(box.ymin, p.Y), box.ymax = std::max(box.ymax, p.Y);
  }
  return box;
}

}  // namespace shape
