#pragma once
// Points of one name that lie apart: within the lines of one run, a point name stands for
// one survey point, so the same name given with coordinates apart is most likely a typing
// slip in one of them.  Found to be told, not refused.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "driver/SurveyLine.h"

namespace basMain {

// Coordinates of one name farther apart than this are told about, metres: the millimetre
// the coordinates are surveyed to.
inline constexpr double kPointNameToleranceM = 0.001;

struct PointClash {
  std::string_view name;
  std::size_t first_line = 0;  // from 0: the line where the name was first given
  std::size_t line = 0;        // from 0: the line giving it apart from there (may be first_line)
  bool at_end = false;         // the end point of line (else its start point)
  double distance_m = 0.0;     // between the two, in the plane
};

struct PointClashes {
  std::vector<PointClash> first;  // the first of them in the order given (start before end)
  std::size_t count = 0;          // all of them
};

// Every point whose name was given earlier (or as the start of the same line) with
// coordinates more than tolerance_m apart, measured from the first point of that name; the
// first keep of them are kept.  Nameless points are no point of a name.  line_at(k) gives
// line k of count; its views must live as long as the result's names.  One pass in the order
// given; costs at most 32 bytes a distinct name (a flat table of 8-byte slots, at most half
// of them taken), and a repeated name reads the line of its first point again.
PointClashes FindPointClashes(std::size_t count, const std::function<LineInput(std::size_t)>& line_at,
                              std::size_t keep, double tolerance_m = kPointNameToleranceM);

}  // namespace basMain
