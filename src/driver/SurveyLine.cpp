#include "driver/SurveyLine.h"

#include <cmath>

#include "common/MapPoint.h"
#include "common/MessageText.h"
#include "common/NumberText.h"
#include "driver/LineFields.h"
#include "driver/ShownText.h"
#include "platform/Cp932.h"
#include "platform/Translation.h"
#include "survey/AreaOfUse.h"
#include "survey/LineQuantities.h"
#include "survey/PlaneToGeographic.h"

namespace basMain {
namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;

void NoteFailure(std::string& failed, std::string_view what) {
  if (!failed.empty()) failed.append(", ");
  failed.append(what);
}

// Names in messages are shown escaped and cut (ShownText.h).
std::string Quoted(std::string_view text) { return ShownText(text); }

std::string Number(double value) { return numtext::FormatGeneral(value); }

const char* FaultWords(survey::ArithmeticFault fault) {
  switch (fault) {
    case survey::ArithmeticFault::kOverflow:
      return Tr("a result is beyond the range of numbers");
    case survey::ArithmeticFault::kDivisionByZero:
      return Tr("a division by zero");
    case survey::ArithmeticFault::kInvalidCall:
      return Tr("a result is undefined");
  }
  return Tr("a result is undefined");
}

// Runs one computation: a failure leaves value as it was (0) and is noted.  what: a noun
// marked with N_.
template <typename Computation>
void Compute(const char* what, double& value, SurveyLine& line, Computation computation) {
  try {
    value = computation();
  } catch (const survey::SurveyError& error) {
    NoteFailure(line.failed, what);
    line.failures.push_back(
        Format(Tr("the {1} cannot be computed: {2}"), {Tr(what), FaultWords(error.fault())}));
  }
}

// Rounds to decimals places as the stored numbers are: what their fixed-decimal text reads as.
double Rounded(double value, int decimals) { return numtext::RoundFixed(value, decimals); }

// "the start point 4B241 (X -66636.019, Y -37586.362)"
std::string Describe(std::string_view which, const LinePoint& point) {
  const char* pattern =
      which == "start" ? N_("the start point {1} (X {2}, Y {3})") : N_("the end point {1} (X {2}, Y {3})");
  return Format(Tr(pattern), {Quoted(point.name), Number(point.northing_m), Number(point.easting_m)});
}

std::string LatLonText(const LinePoint& point) {
  return Format(Tr("latitude {1}, longitude {2}"), {Number(point.latitude_deg), Number(point.longitude_deg)});
}

// Converts one end; the results of a failed conversion are left as they were.
void Convert(std::string_view which, LinePoint& point, std::int32_t zone, double& lat_deg, double& lon_deg,
             SurveyLine& line) {
  const survey::PointConversion conversion =
      survey::ConvertPlaneToGeographic(point.northing_m, point.easting_m, zone);
  point.passes = conversion.point.passes;
  point.fault = conversion.fault;
  if (!conversion.fault) {
    lat_deg = conversion.point.Lat;
    lon_deg = conversion.point.Lon;
    // On the central meridian the series gives -0, which a report would show as "-0".
    point.true_north_angle_deg = conversion.point.Conv + 0.0;
    point.converted = true;
  }
  point.latitude_deg = lat_deg;
  point.longitude_deg = lon_deg;
  // Named only when a check fails: a good line builds no text here.
  const auto what = [which] { return "conversion of the " + std::string(which) + " point"; };
  if (!point.converted) {
    NoteFailure(line.failed, what());
    line.failures.push_back(Format(Tr("{1} cannot be converted to latitude and longitude: {2}"),
                                   {Describe(which, point), FaultWords(*point.fault)}));
    return;
  }
  // A result far outside Japan comes from coordinates of another zone or a mistyped digit:
  // storing it would be a wrong line, not a suspect one.
  if (!survey::IsValidLatLon(lat_deg, lon_deg)) {
    NoteFailure(line.failed, what());
    line.failures.push_back(Format(Tr("{1} converts to {2}, which is no valid latitude and longitude"),
                                   {Describe(which, point), LatLonText(point)}));
    return;
  }
  if (!survey::Jgd2011AreaOfUse().Contains(lat_deg, lon_deg)) {
    NoteFailure(line.failed, what());
    line.failures.push_back(Format(Tr("{1} converts to {2}, outside the area where JGD2011 is defined"),
                                   {Describe(which, point), LatLonText(point)}));
    return;
  }
  const survey::GeographicBox* zone_area = survey::ZoneAreaOfUse(zone);
  if (zone_area != nullptr && !zone_area->Contains(lat_deg, lon_deg)) {
    line.warnings.push_back(Format(Tr("{1} converts to {2}, outside the area of zone {3} ({4}, EPSG:{5})"),
                                   {Describe(which, point), LatLonText(point), std::to_string(zone),
                                    survey::ZoneNumeral(zone), std::to_string(survey::ZoneEpsgCode(zone))}));
  }
}

// Warns when name does not fit its text field: the table keeps what fits, cut before a
// double-byte character that would cross the width.
void CheckTextWidth(const char* what, std::string_view name, const LayerField& field, SurveyLine& line) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(name.data());
  const bool ascii = platform::AsciiPrefixLength(data, name.size()) == name.size();
  if (ascii ? name.size() <= field.width_bytes : platform::EncodeCp932(name).size() <= field.width_bytes)
    return;
  std::string fitted;
  platform::EncodeCp932Fitted(name, field.width_bytes, fitted);
  std::string stored =
      platform::DecodeCp932({reinterpret_cast<const std::uint8_t*>(fitted.data()), fitted.size()});
  while (!stored.empty() && stored.back() == ' ') stored.pop_back();
  line.warnings.push_back(
      Format(Tr("{1} {2} is longer than the {3} field ({4} bytes): stored as {5}"),
             {Tr(what), Quoted(name), field.name, std::to_string(field.width_bytes), Quoted(stored)}));
}

// Fails the line when a number's text would not fit its numeric field (the table would cut
// its leading digits).
void CheckNumberWidth(const char* what, double value, const LayerField& field, SurveyLine& line) {
  // Digits before the point that always fit: width less the point, the decimals and a sign.
  const int safe_digits = static_cast<int>(field.width_bytes) - field.decimals - 2;
  double safe_limit = 1.0;  // 10^safe_digits, exact for the widths a table has
  for (int i = 0; i < safe_digits; ++i) safe_limit *= 10.0;
  if (std::fabs(value) < safe_limit) return;
  // The field's text as the table writes it (FormatFixed of the value's 15-digit decimal).
  const std::string text = numtext::FormatFixed(value, field.decimals);
  if (text.size() <= field.width_bytes) return;
  line.failures.push_back(Format(Tr("the {1} {2} does not fit the {3} field ({4} characters)"),
                                 {Tr(what), Number(value), field.name, std::to_string(field.width_bytes)}));
}

}  // namespace

namespace {

// One end as given, with nothing computed; the name keeps its storage.
void ResetPoint(LinePoint& point, std::string_view name, double northing_m, double easting_m) {
  point.name.assign(name);
  point.northing_m = northing_m;
  point.easting_m = easting_m;
  point.latitude_deg = 0.0;
  point.longitude_deg = 0.0;
  point.true_north_angle_deg = 0.0;
  point.converted = false;
  point.passes = 0;
  point.fault.reset();
}

}  // namespace

SurveyLine ComputeSurveyLine(const LineInput& input, std::int32_t zone) {
  SurveyLine line;
  ComputeSurveyLine(input, zone, line);
  return line;
}

void ComputeSurveyLine(const LineInput& input, std::int32_t zone, SurveyLine& line) {
  line.zone = zone;
  ResetPoint(line.start, input.start_name, input.start_northing_m, input.start_easting_m);
  ResetPoint(line.end, input.end_name, input.end_northing_m, input.end_easting_m);
  line.start_angle_deg = 0.0;
  line.end_angle_deg = 0.0;
  line.start_scale = 0.0;
  line.end_scale = 0.0;
  line.reduced_distance_m = 0.0;
  line.side_length_m = 0.0;
  line.coincident_points = false;
  line.geographic.Clear();
  line.geographic.Reserve(2);
  line.failed.clear();
  line.failures.clear();
  line.warnings.clear();
  const LinePoint& start = line.start;
  const LinePoint& end = line.end;

  Compute(N_("start direction angle"), line.start_angle_deg, line, [&] {
    return survey::GetDirectionAngle(start.northing_m, start.easting_m, end.northing_m, end.easting_m);
  });
  Compute(N_("end direction angle"), line.end_angle_deg, line, [&] {
    return survey::GetDirectionAngle(end.northing_m, end.easting_m, start.northing_m, start.easting_m);
  });
  Compute(N_("start scale factor"), line.start_scale, line,
          [&] { return Rounded(survey::GetSyukusyakuKeisu(start.easting_m, zone), 6); });
  Compute(N_("end scale factor"), line.end_scale, line,
          [&] { return Rounded(survey::GetSyukusyakuKeisu(end.easting_m, zone), 6); });
  // Already rounded to three decimals, as stored.
  Compute(N_("reduced distance"), line.reduced_distance_m, line, [&] {
    return survey::CalcKyumen(start.northing_m, start.easting_m, end.northing_m, end.easting_m,
                              line.start_scale, line.end_scale);
  });
  const MapPoint start_plane{start.easting_m, start.northing_m};
  const MapPoint end_plane{end.easting_m, end.northing_m};
  line.side_length_m = Rounded(start_plane.Distance(end_plane), 3);
  if (start.northing_m == end.northing_m && start.easting_m == end.easting_m) {
    line.coincident_points = true;
    line.warnings.push_back(
        Format(Tr("the start point {1} and the end point {2} coincide (X {3}, Y {4}): the "
                  "line has no direction; both direction angles are stored as 0"),
               {Quoted(start.name), Quoted(end.name), Number(start.northing_m), Number(start.easting_m)}));
  }

  // Both conversions write into the same results, which a failure leaves as they were.
  double lat_deg = 0.0;
  double lon_deg = 0.0;
  Convert("start", line.start, zone, lat_deg, lon_deg, line);
  line.geographic.Add(MapPoint{lon_deg, lat_deg});
  Convert("end", line.end, zone, lat_deg, lon_deg, line);
  line.geographic.Add(MapPoint{lon_deg, lat_deg});

  CheckNumberWidth(N_("side length"), line.side_length_m, kSideLengthField, line);
  CheckNumberWidth(N_("reduced distance"), line.reduced_distance_m, kReducedDistanceField, line);
  CheckTextWidth(N_("start point name"), input.start_name, kStartNameField, line);
  CheckTextWidth(N_("end point name"), input.end_name, kEndNameField, line);
  CheckTextWidth(N_("user name"), input.user, kUserField, line);
}

}  // namespace basMain
