#include "driver/LineReport.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/MessageText.h"
#include "driver/LineFields.h"
#include "platform/Translation.h"

namespace basMain {
namespace {

// Decimals of a second in the DMS of latitude and longitude (0.00001" is about 0.3 mm).
constexpr int kLatLonSecondDecimals = 5;
// Decimals of a second in the DMS of direction angles.
constexpr int kAngleSecondDecimals = 3;

void AppendNumber(double value, std::string& out) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendJsonString(std::string_view text, std::string& out) {
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void AppendJsonPoint(const LinePoint& point, double scale, double angle_deg, const LayerField& angle_field,
                     std::string& out) {
  out += "{\"name\":";
  AppendJsonString(point.name, out);
  out += ",\"x\":";
  AppendNumber(point.northing_m, out);
  out += ",\"y\":";
  AppendNumber(point.easting_m, out);
  const bool converted = point.converted;
  out += ",\"latitude\":";
  AppendNumber(converted ? point.latitude_deg : NAN, out);
  out += ",\"longitude\":";
  AppendNumber(converted ? point.longitude_deg : NAN, out);
  out += ",\"true_north_angle\":";
  AppendNumber(converted ? point.true_north_angle_deg : NAN, out);
  out += ",\"scale_factor\":";
  AppendNumber(scale, out);
  out += ",\"direction_angle\":";
  AppendNumber(StoredFieldNumber(angle_deg, angle_field), out);
  out += "}";
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The report's patterns in the language of the messages, looked up once: a batch prints
// them for every line, and a catalogue lookup costs more than formatting the line.
struct TextReportPatterns {
  const char* line = platform::Tr("line {1} -> {2} (user {3}, zone {4})");
  const char* start = platform::Tr("start {1}");
  const char* end = platform::Tr("end   {1}");
  const char* plane = platform::Tr("plane X {1} m, Y {2} m");
  const char* latitude = platform::Tr("latitude  {1} ({2})");
  const char* longitude = platform::Tr("longitude {1} ({2})");
  const char* true_north = platform::Tr("true north angle {1} ({2})");
  const char* not_converted = platform::Tr("latitude and longitude not computed");
  const char* scale = platform::Tr("scale factor {1}");
  const char* angle = platform::Tr("direction angle {1} ({2})");
  const char* side_length = platform::Tr("side length {1} m");
  const char* reduced = platform::Tr("reduced distance {1} m");
  const char* stored_as = platform::Tr("stored in {1} as ID {2}");
  const char* stored = platform::Tr("stored in {1}");
  const char* not_stored = platform::Tr("not stored in {1}: {2}");
};

const TextReportPatterns& Patterns() {
  static const TextReportPatterns patterns;
  return patterns;
}

// indent, then pattern filled with values, then a line feed.
void AppendLine(std::string_view indent, const char* pattern, std::initializer_list<std::string_view> values,
                std::string& out) {
  out.append(indent).append(msgtext::Format(pattern, values)).push_back('\n');
}

void AppendTextPoint(const char* which, const LinePoint& point, double scale, double angle_deg,
                     const LayerField& angle_field, std::string& out) {
  const TextReportPatterns& p = Patterns();
  AppendLine("  ", which, {point.name}, out);
  AppendLine("    ", p.plane, {Fixed(point.northing_m, 3), Fixed(point.easting_m, 3)}, out);
  if (point.converted) {
    AppendLine("    ", p.latitude,
               {Fixed(point.latitude_deg, 10), FormatDms(point.latitude_deg, kLatLonSecondDecimals)}, out);
    AppendLine("    ", p.longitude,
               {Fixed(point.longitude_deg, 10), FormatDms(point.longitude_deg, kLatLonSecondDecimals)}, out);
    AppendLine(
        "    ", p.true_north,
        {Fixed(point.true_north_angle_deg, 10), FormatDms(point.true_north_angle_deg, kAngleSecondDecimals)},
        out);
  } else {
    AppendLine("    ", p.not_converted, {}, out);
  }
  const double angle = StoredFieldNumber(angle_deg, angle_field);
  AppendLine("    ", p.scale, {Fixed(scale, 6)}, out);
  AppendLine("    ", p.angle, {Fixed(angle, 10), FormatDms(angle, kAngleSecondDecimals)}, out);
}

}  // namespace

std::string FormatDms(double degrees, int second_decimals) {
  if (!std::isfinite(degrees)) return "-";
  const bool negative = degrees < 0;
  // Whole units of the last decimal of a second, so that rounding carries exactly.
  const double unit = std::pow(10.0, second_decimals);
  const double total = std::round(std::fabs(degrees) * 3600.0 * unit);
  const double per_minute = 60.0 * unit;
  const double per_degree = 3600.0 * unit;
  const double whole_degrees = std::floor(total / per_degree);
  const double rest = total - whole_degrees * per_degree;
  const double minutes = std::floor(rest / per_minute);
  const double seconds = (rest - minutes * per_minute) / unit;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%.0f°%02.0f'%0*.*f\"", negative && total > 0 ? "-" : "",
                whole_degrees, minutes, second_decimals > 0 ? second_decimals + 3 : 2, second_decimals,
                seconds);
  return buffer;
}

void AppendJsonLine(const SurveyLine& line, const LineOutcome& outcome, std::string& out) {
  out += "{\"user\":";
  AppendJsonString(outcome.user, out);
  out += ",\"layer\":";
  AppendJsonString(outcome.layer_path, out);
  out += ",\"zone\":" + std::to_string(line.zone);
  out += ",\"id\":";
  out += outcome.stored && outcome.id ? std::to_string(*outcome.id) : "null";
  out += ",\"stored\":";
  out += outcome.stored ? "true" : "false";
  if (!outcome.stored) {
    out += ",\"error\":";
    AppendJsonString(outcome.error, out);
  }
  out += ",\"start\":";
  AppendJsonPoint(line.start, line.start_scale, line.start_angle_deg, kStartAngleField, out);
  out += ",\"end\":";
  AppendJsonPoint(line.end, line.end_scale, line.end_angle_deg, kEndAngleField, out);
  out += ",\"side_length\":";
  AppendNumber(StoredFieldNumber(line.side_length_m, kSideLengthField), out);
  out += ",\"reduced_distance\":";
  AppendNumber(StoredFieldNumber(line.reduced_distance_m, kReducedDistanceField), out);
  out += "}\n";
}

void AppendTextReport(const SurveyLine& line, const LineOutcome& outcome, std::string& out) {
  const TextReportPatterns& p = Patterns();
  AppendLine("", p.line, {line.start.name, line.end.name, outcome.user, std::to_string(line.zone)}, out);
  AppendTextPoint(p.start, line.start, line.start_scale, line.start_angle_deg, kStartAngleField, out);
  AppendTextPoint(p.end, line.end, line.end_scale, line.end_angle_deg, kEndAngleField, out);
  AppendLine("  ", p.side_length, {Fixed(StoredFieldNumber(line.side_length_m, kSideLengthField), 3)}, out);
  AppendLine("  ", p.reduced, {Fixed(StoredFieldNumber(line.reduced_distance_m, kReducedDistanceField), 3)},
             out);
  if (outcome.stored && outcome.id) {
    AppendLine("  ", p.stored_as, {outcome.layer_path, std::to_string(*outcome.id)}, out);
  } else if (outcome.stored) {
    AppendLine("  ", p.stored, {outcome.layer_path}, out);
  } else {
    AppendLine("  ", p.not_stored, {outcome.layer_path, outcome.error}, out);
  }
}

}  // namespace basMain
