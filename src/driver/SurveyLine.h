#pragma once
// The survey quantities of one line in a plane rectangular zone, and what keeps the line
// from being stored (failures) or should be told the user (warnings).  Computes only: it
// shows and writes nothing.  LineRows.h turns a line into the row the layer stores.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/PointCollection.h"
#include "survey/SurveyError.h"

namespace basMain {

// The zone a run works in unless told otherwise (zone VII).
inline constexpr std::int32_t kDefaultZone = 7;

// One survey line as given: the user and two named points, plane X the northing and plane
// Y the easting, metres.  The views must outlive the call only.
struct LineInput {
  std::string_view user;
  std::string_view start_name;
  double start_northing_m = 0.0;
  double start_easting_m = 0.0;
  std::string_view end_name;
  double end_northing_m = 0.0;
  double end_easting_m = 0.0;
};

// One end of the line, as given and as converted.
struct LinePoint {
  std::string name;
  double northing_m = 0.0;
  double easting_m = 0.0;
  double latitude_deg = 0.0;  // GRS-80 (JGD2011); meaningful when converted
  double longitude_deg = 0.0;
  // The angle from grid north to true north, degrees clockwise (negative east of the central
  // meridian): the conversion's meridian convergence with reversed sign.  Meaningful when
  // converted.
  double true_north_angle_deg = 0.0;
  bool converted = false;  // the conversion gave a result (which may still be refused)
  int passes = 0;          // footpoint passes completed (survey::kMaxFootpointPasses: no convergence)
  std::optional<survey::ArithmeticFault> fault;  // why the conversion gave no result
};

struct SurveyLine {
  std::int32_t zone = kDefaultZone;
  LinePoint start;
  LinePoint end;
  double start_angle_deg = 0.0;  // direction angle at the start point, towards the end point
  double end_angle_deg = 0.0;    // direction angle at the end point, towards the start point
  double start_scale = 0.0;      // point scale factors, rounded to six decimals
  double end_scale = 0.0;
  double reduced_distance_m = 0.0;  // rounded to three decimals
  double side_length_m = 0.0;       // plane length, rounded to three decimals
  bool coincident_points = false;   // no direction: both angles are 0 (a warning says so)
  // Longitude as X, latitude as Y (degrees, GRS-80); start point first.  After a failed
  // conversion a point holds the last converted result (or 0), as the conversion leaves it.
  PointCollection geographic;
  // The computations that failed, comma-separated ("conversion of the start point"); empty
  // when all succeeded.
  std::string failed;
  // Why the line must not be stored, in plain words, each naming the point or the field;
  // empty when it may be stored.
  std::vector<std::string> failures;
  // What the user should be told although the line is stored (point outside the zone's
  // area, coincident points, a name cut to its field).
  std::vector<std::string> warnings;

  bool storable() const { return failures.empty(); }
};

// Computes everything for the line in the zone (1..19), in the run's order; every
// computation runs even when an earlier one failed.  Shows no message: a failed conversion
// is in failures (and in the point's fault), one that did not converge in the point's passes.
SurveyLine ComputeSurveyLine(const LineInput& input, std::int32_t zone);
// The same into line, whatever it held before, reusing its storage: a batch computes every
// line into one object without allocating for its texts.
void ComputeSurveyLine(const LineInput& input, std::int32_t zone, SurveyLine& line);

}  // namespace basMain
