#pragma once
// What --print and --json show for each survey line: a readable report, or one JSON object
// per line (JSON Lines).  Both append to a caller's buffer, so a batch builds its output
// without a string per value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/SurveyLine.h"

namespace basMain {

// What became of the line in the layer.
struct LineOutcome {
  std::string_view user;
  std::string_view layer_path;     // absolute path of the layer's .shp
  std::optional<std::int64_t> id;  // the automatic number stored; none when not stored
  bool stored = false;
  std::string_view error;  // why it was not stored (when not stored)
};

// One JSON object and a line feed: keys user, layer, zone, id, stored, error (only when not
// stored), start and end {name, x, y, latitude, longitude, true_north_angle (from grid north
// to true north, degrees clockwise), scale_factor, direction_angle},
// side_length, reduced_distance.  Latitude and longitude in the shortest text that reads
// back to the same double; angles and distances as the table stores them; a value that was
// not computed is null.
void AppendJsonLine(const SurveyLine& line, const LineOutcome& outcome, std::string& out);

// A few readable lines: names, plane X/Y, latitude and longitude in decimal degrees and in
// degrees-minutes-seconds, the true north angle, scale factors, direction angles (those
// angles decimal and in DMS to 0.001"), side length, reduced distance and the layer written
// (or why not).
void AppendTextReport(const SurveyLine& line, const LineOutcome& outcome, std::string& out);

// Degrees-minutes-seconds with second_decimals decimals of a second, e.g. 100°00'23.058";
// the rounding carries into minutes and degrees, the sign stands in front.
std::string FormatDms(double degrees, int second_decimals);

}  // namespace basMain
