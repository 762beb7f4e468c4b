#pragma once
// The run's command line: seven blank-separated tokens (user, start name, start X, start Y,
// end name, end X, end Y), checked before anything on disk is touched.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/PointReading.h"
#include "platform/Status.h"

namespace basMain {

// A survey point as given: plane X is the northing and plane Y the easting, in metres.
struct SurveyPointArgument {
  std::string name;
  double northing_m = 0.0;
  double easting_m = 0.0;
};

struct CommandLine {
  std::string user;
  SurveyPointArgument start;
  SurveyPointArgument end;
};

// Splits at every single blank: no quoting, and two blanks in a row give an empty token.
std::vector<std::string> SplitTokens(std::string_view argument_text);

// The checks below run for every line of a large input: success is a Status that allocates
// nothing, and the words are built only for a failure.

// What is wrong with a point name (to be stored in a text field of the table), or success.
// A tab would start another attribute item and "=" would make its item ignored, so neither
// may appear; nor may bytes that are no UTF-8 text, a byte-order mark or a byte a code page
// 932 input could not decode.  Whether the table's code page can store the name is checked
// where the table is known (UserLayer.h).
[[nodiscard]] platform::Status NameProblem(std::string_view name);
// What is wrong with a user name, which also becomes a work folder beside the program (and
// may not start with "-" or "."), or success.
[[nodiscard]] platform::Status UserProblem(std::string_view user);
// Reads a coordinate (a whole decimal number, see numtext::IsDecimalNumber, within the double
// range) into value, or says in plain words what is wrong with text.
[[nodiscard]] platform::Status CoordinateProblem(std::string_view text, double& value);

// Fills out from the first seven tokens (later ones are ignored).  On a bad command line
// returns the failure (out untouched), its words starting with the column name ("START_X: ..."), or saying
// how many arguments were expected and given.  Geographic points (form) are converted to plane X and Y here.
[[nodiscard]] platform::Status ParseCommandLine(const std::vector<std::string>& tokens, CommandLine& out,
                                                const PointForm& form = {});

}  // namespace basMain
