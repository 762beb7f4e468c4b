#pragma once
// How the run's points are written and how one point's two fields are read: plane X Y
// (metres), or with --geographic JGD2011 latitude then longitude (survey/AngleText.h),
// converted to plane X Y in the run's zone so that everything after treats it as plane input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/SurveyLine.h"
#include "platform/Status.h"

namespace basMain {

struct PointForm {
  bool geographic = false;           // latitude, longitude instead of plane X, Y
  std::int32_t zone = kDefaultZone;  // the zone geographic points are converted in
};

// What is wrong with one of a point's two fields.
struct PointProblem {
  bool second_field = false;  // the Y (longitude) field, else the X (latitude) field
  platform::Status reason;    // in plain words, without the field's name
};

// Reads a point's fields into plane northing and easting, metres.  A geographic point must
// lie in the area where JGD2011 is defined.
std::optional<PointProblem> ReadPoint(const PointForm& form, std::string_view first, std::string_view second,
                                      double& northing_m, double& easting_m);

// True when text could be a point's first (or second) field: a header has none.
bool IsCoordinateField(const PointForm& form, std::string_view text, bool second_field);

// The column names of the four coordinate fields, START_X START_Y END_X END_Y, or with
// geographic points START_LAT START_LON END_LAT END_LON; index 0..3.
std::string_view CoordinateColumn(const PointForm& form, std::size_t index);

}  // namespace basMain
