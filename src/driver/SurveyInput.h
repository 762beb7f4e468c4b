#pragma once
// Reads the survey lines of an --input file: one line per input line, fields USER
// START_NAME START_X START_Y END_NAME END_X END_Y (or the last six when USER comes from the
// command line).  CSV with RFC 4180 quotes when the first data line holds a comma, else
// fields separated by runs of blanks or tabs.  Blank lines and lines starting with "#" are
// skipped, as is a header (a first data line none of whose coordinates is a number); CR LF
// and a UTF-8 byte-order mark are accepted.  Every bad line is reported; nothing is
// touched on disk here.
//
// One pass over the text; a line costs no heap allocation unless it is bad: names are kept
// as offsets into the decoded text, which the result owns.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Options.h"
#include "driver/SurveyLine.h"

namespace basMain {

// Part of SurveyInput's text.
struct TextSpan {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct InputLine {
  std::uint32_t line_number = 0;  // physical line, from 1
  TextSpan user;
  TextSpan start_name;
  TextSpan end_name;
  double start_northing_m = 0.0;
  double start_easting_m = 0.0;
  double end_northing_m = 0.0;
  double end_easting_m = 0.0;
};

class SurveyInput {
 public:
  // The good lines in input order (all of them when errors is empty).
  const std::vector<InputLine>& lines() const { return lines_; }
  // One per bad line, "FILE:LINE: FIELD: what is wrong" (the driver puts "surveyline: "
  // before each); also "FILE: ..." for a file that holds no line at all.
  const std::vector<std::string>& errors() const { return errors_; }

  std::string_view Text(TextSpan span) const {
    return std::string_view(text_).substr(span.offset, span.length);
  }
  // The line as ComputeSurveyLine takes it; the views live as long as this object.
  LineInput Line(const InputLine& line) const {
    return {Text(line.user),     Text(line.start_name), line.start_northing_m, line.start_easting_m,
            Text(line.end_name), line.end_northing_m,   line.end_easting_m};
  }
  // "FILE:LINE", as messages about a line name it.
  std::string Where(const InputLine& line) const { return label_ + ":" + std::to_string(line.line_number); }

 private:
  friend SurveyInput ReadSurveyInput(std::span<const std::uint8_t>, std::string_view, InputEncoding,
                                     std::optional<std::string_view>);
  std::string label_;
  std::string text_;  // UTF-8: the command-line user, then the decoded input
  std::vector<InputLine> lines_;
  std::vector<std::string> errors_;
};

// bytes: the whole file (or standard input) as read; label: FILE as given, "-" for standard
// input; user: USER from the command line, if given (then every line has six fields).
SurveyInput ReadSurveyInput(std::span<const std::uint8_t> bytes, std::string_view label,
                            InputEncoding encoding, std::optional<std::string_view> user);

}  // namespace basMain
