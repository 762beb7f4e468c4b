#include "driver/SurveyLine.h"

#include "common/MapPoint.h"
#include "common/NumberText.h"
#include "survey/LineQuantities.h"
#include "survey/PlaneToGeographic.h"
#include "survey/SurveyError.h"

namespace basMain {
namespace {

// The plane rectangular coordinate system zone every run works in.
constexpr int kZone = 7;

void NoteFailure(std::string& failed, std::string_view what) {
  if (!failed.empty()) failed.append(", ");
  failed.append(what);
}

// Runs one computation: a failure leaves value as it was (0) and is noted.
template <typename Computation>
void Compute(std::string_view what, double& value, std::string& failed, Computation computation) {
  try {
    value = computation();
  } catch (const survey::SurveyError&) {
    NoteFailure(failed, what);
  }
}

// Rounds through the fixed-pattern text, as the stored numbers are.
double Rounded(double value, const char* pattern) {
  return numtext::ReadNumber(numtext::FormatPattern(value, pattern));
}

}  // namespace

SurveyLine ComputeSurveyLine(const CommandLine& command, const std::string& user) {
  const SurveyPointArgument& start = command.start;
  const SurveyPointArgument& end = command.end;
  SurveyLine line;

  Compute("start direction angle", line.start_angle_deg, line.failed, [&] {
    return survey::GetDirectionAngle(start.northing_m, start.easting_m, end.northing_m, end.easting_m);
  });
  Compute("end direction angle", line.end_angle_deg, line.failed, [&] {
    return survey::GetDirectionAngle(end.northing_m, end.easting_m, start.northing_m, start.easting_m);
  });
  Compute("start scale factor", line.start_scale, line.failed,
          [&] { return Rounded(survey::GetSyukusyakuKeisu(start.easting_m, kZone), "0.000000"); });
  Compute("end scale factor", line.end_scale, line.failed,
          [&] { return Rounded(survey::GetSyukusyakuKeisu(end.easting_m, kZone), "0.000000"); });
  Compute("reduced distance", line.reduced_distance_m, line.failed, [&] {
    return Rounded(survey::CalcKyumen(start.northing_m, start.easting_m, end.northing_m, end.easting_m,
                                      line.start_scale, line.end_scale),
                   "0.000");
  });
  const std::string line_id = start.name + "_" + end.name;
  const MapPoint start_plane{start.easting_m, start.northing_m};
  const MapPoint end_plane{end.easting_m, end.northing_m};
  line.side_length_m = Rounded(start_plane.Distance(end_plane), "0.000");

  // Both conversions write into the same results, which a failure leaves as they were.
  double lat_deg = 0.0;
  double lon_deg = 0.0;
  double convergence_deg = 0.0;
  if (!survey::SD0_TKXY2BL(start.northing_m, start.easting_m, lat_deg, lon_deg, convergence_deg, kZone)) {
    NoteFailure(line.failed, "conversion of the start point");
  }
  line.geographic.Add(MapPoint{lon_deg, lat_deg});
  if (!survey::SD0_TKXY2BL(end.northing_m, end.easting_m, lat_deg, lon_deg, convergence_deg, kZone)) {
    NoteFailure(line.failed, "conversion of the end point");
  }
  line.geographic.Add(MapPoint{lon_deg, lat_deg});

  // The line id leads under a key with two "=", which no field takes: it names the row in
  // the string without reaching the table.
  std::string& attributes = line.attributes;
  attributes = "MOUZU=ID=" + line_id + "\t";
  attributes += "S_KIJYUN=" + start.name + "\t";
  attributes += "S_HEIKIN=" + numtext::FormatGeneral(line.start_angle_deg) + "\t";
  attributes += "E_KIJYUN=" + end.name + "\t";
  attributes += "E_HEIKIN=" + numtext::FormatGeneral(line.end_angle_deg) + "\t";
  attributes += "HENCYO=" + numtext::FormatGeneral(line.side_length_m) + "\t";
  attributes += "KYUMEN=" + numtext::FormatGeneral(line.reduced_distance_m) + "\t";
  attributes += "USER=" + user;
  return line;
}

}  // namespace basMain
