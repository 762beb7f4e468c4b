#pragma once
// The survey quantities of one line and the attribute string that carries them into the
// layer's table.

#include <string>

#include "common/PointCollection.h"
#include "driver/CommandLine.h"

namespace basMain {

struct SurveyLine {
  double start_angle_deg = 0.0;  // direction angle at the start point, towards the end point
  double end_angle_deg = 0.0;    // direction angle at the end point, towards the start point
  double start_scale = 0.0;      // point scale factors, rounded to six decimals
  double end_scale = 0.0;
  double reduced_distance_m = 0.0;  // rounded to three decimals
  double side_length_m = 0.0;       // plane length, rounded to three decimals
  // Longitude as X, latitude as Y (degrees, GRS-80); start point first.
  PointCollection geographic;
  // The computations that failed, comma-separated; empty when all succeeded.  A line with
  // a failed computation must not be stored.
  std::string failed;
  // "MOUZU=ID=start_end", then the field items, tab-separated.
  std::string attributes;
};

// Computes everything in the run's order.  The conversions show their own messages; both
// run even when an earlier computation failed.
SurveyLine ComputeSurveyLine(const CommandLine& command, const std::string& user);

}  // namespace basMain
