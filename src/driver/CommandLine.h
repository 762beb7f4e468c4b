#pragma once
// The run's command line: seven blank-separated tokens (user, start name, start X, start Y,
// end name, end X, end Y), checked before anything on disk is touched.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// True for a whole decimal number: optional sign, digits with at most one ".", optional
// exponent (E or e, optional sign, digits).  NaN, infinity, "&H.." and the like are not.
bool IsDecimalNumber(std::string_view text);

// Fills out from the first seven tokens (later ones are ignored).  On a bad command line
// returns the reason, naming the token.
std::optional<std::string> ParseCommandLine(const std::vector<std::string>& tokens, CommandLine& out);

}  // namespace basMain
