/*
 * Reads one point's two fields either as plane coordinates or as latitude then longitude, and puts
 * the result into plane northing and easting in metres. A geographic point is parsed as two
 * angles, checked against the JGD2011 area of use, and converted in the form's zone. Each problem
 * records which of the two fields it belongs to, so a caller can add that field's column name from
 * CoordinateColumn. IsCoordinateField parses the same way but keeps no value, which is how a
 * header row is told from a point.
 */
#include "driver/PointReading.h"

#include <array>
#include <cstdio>
#include <variant>

#include "common/MessageText.h"
#include "driver/CommandLine.h"
#include "platform/Translation.h"
#include "survey/AngleText.h"
#include "survey/AreaOfUse.h"
#include "survey/GeographicToPlane.h"
#include "survey/SurveyError.h"

namespace basMain {
namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;

constexpr std::array<std::string_view, 4> kPlaneColumns = {"START_X", "START_Y", "END_X", "END_Y"};
constexpr std::array<std::string_view, 4> kGeographicColumns = {"START_LAT", "START_LON", "END_LAT",
                                                                "END_LON"};

// Up to ten significant digits with %g, which drops trailing zeros, so a degree value appears in a
// message about as it was given.
std::string Degrees(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

}  // namespace

std::optional<PointProblem> ReadPoint(const PointForm& form, std::string_view first, std::string_view second,
                                      double& northing_m, double& easting_m) {
  if (!form.geographic) {
    if (platform::Status problem = CoordinateProblem(first, northing_m); !problem.ok())
      return PointProblem{false, std::move(problem)};
    if (platform::Status problem = CoordinateProblem(second, easting_m); !problem.ok())
      return PointProblem{true, std::move(problem)};
    return std::nullopt;
  }
  // Each angle is parsed before the area check, so a field that cannot be read is reported ahead
  // of any position problem.
  const auto lat = survey::ParseAngle(first, survey::AngleKind::kLatitude);
  if (const auto* problem = std::get_if<std::string>(&lat))
    return PointProblem{false, platform::Status::Failure(*problem)};
  const auto lon = survey::ParseAngle(second, survey::AngleKind::kLongitude);
  if (const auto* problem = std::get_if<std::string>(&lon))
    return PointProblem{true, platform::Status::Failure(*problem)};
  const double lat_deg = std::get<double>(lat);
  const double lon_deg = std::get<double>(lon);
  // Plane coordinates of a point outside JGD2011 would be refused after the conversion anyway;
  // say so in the terms the point was given in.
  const survey::GeographicBox& area = survey::Jgd2011AreaOfUse();
  if (!area.Contains(lat_deg, lon_deg)) {
    // A latitude beyond the south or north edge blames the first field, even when the longitude is
    // out too. Only an in-range latitude puts the blame on the longitude field, for example a
    // point inside the latitudes but east of east_deg.
    const bool latitude_out = lat_deg < area.south_deg || lat_deg > area.north_deg;
    return PointProblem{
        !latitude_out,
        platform::Status::Failure(
            Format(Tr("latitude {1}, longitude {2} lies outside the area where JGD2011 is defined ({3} "
                      "to {4} N, {5} to {6} E)"),
                   {Degrees(lat_deg), Degrees(lon_deg), Degrees(area.south_deg), Degrees(area.north_deg),
                    Degrees(area.west_deg), Degrees(area.east_deg)}))};
  }
  const survey::PlaneConversion plane = survey::ConvertGeographicToPlane(lat_deg, lon_deg, form.zone);
  // A conversion fault belongs to neither field alone, so it is reported against the first field.
  if (plane.fault) {
    return PointProblem{
        false, platform::Status::Failure(Format(
                   Tr("latitude {1}, longitude {2} cannot be converted to plane coordinates: {3}"),
                   {Degrees(lat_deg), Degrees(lon_deg), survey::SurveyError::Describe(*plane.fault)}))};
  }
  // Plane X is the northing and Y the easting; they are written only when the whole point
  // succeeds.
  northing_m = plane.point.X;
  easting_m = plane.point.Y;
  return std::nullopt;
}

bool IsCoordinateField(const PointForm& form, std::string_view text, bool second_field) {
  if (!form.geographic) {
    // Only whether the text parses matters here, so the parsed value is thrown away.
    double ignored = 0.0;
    return CoordinateProblem(text, ignored).ok();
  }
  return std::holds_alternative<double>(
      survey::ParseAngle(text, second_field ? survey::AngleKind::kLongitude : survey::AngleKind::kLatitude));
}

std::string_view CoordinateColumn(const PointForm& form, std::size_t index) {
  // index must be 0..3, because std::array's operator[] does not check bounds.
  return (form.geographic ? kGeographicColumns : kPlaneColumns)[index];
}

}  // namespace basMain
