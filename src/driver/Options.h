#pragma once
// The run's options and positional arguments:
//   surveyline [OPTION]... USER START_NAME START_X START_Y END_NAME END_X END_Y
//   surveyline [OPTION]... --input FILE [USER]
// parsed into what the driver does, with every problem in plain words.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/LineSources.h"
#include "driver/RunProgress.h"
#include "driver/SurveyLine.h"

namespace basMain {

enum class InputEncoding { kUtf8, kCp932 };
enum class ReportFormat { kNone, kPrint, kJson };

struct Options {
  std::int32_t zone = kDefaultZone;                     // --zone, else SURVEYLINE_ZONE, 1..19
  bool geographic = false;                              // --geographic: points are latitude, longitude
  std::optional<std::string> input;                     // --input FILE as given; "-" is standard input
  InputEncoding input_encoding = InputEncoding::kUtf8;  // --input-encoding
  bool append = false;                                  // --append: add to the layer, no template refresh
  ReportFormat report = ReportFormat::kNone;            // --print or --json
  bool help = false;                                    // -h, --help
  bool version = false;                                 // --version
  std::optional<std::string> data_dir;                  // --data-dir DIR, carried as given
  std::optional<std::string> svg_dir;                   // --svg DIR: a map picture per user stored
  bool quiet = false;                                   // -q, --quiet: no warnings
  bool verbose = false;                                 // -v, --verbose: a line for each step
  ProgressMode progress = ProgressMode::kAuto;          // --progress[=json], --no-progress
  // Without --input: the one line of the command line (valid only when there are no errors
  // and neither help nor version was asked for).
  CommandLine line;
  // With --input, or with a line that names its points: the user given on the command
  // line, if any (already checked).
  std::optional<std::string> user;
  LineSources sources;  // --points, --route, --route-file, --blocks and named lines
};

struct ParsedOptions {
  Options options;
  // Each a bad command line (exit 2); the driver prints each as "surveyline: " + text, then
  // the usage.
  std::vector<std::string> errors;
  // The run goes on; the driver prints each as "surveyline: warning: " + text.
  std::vector<std::string> warnings;
};

// args are the program's arguments after its name.  A single argument holding a blank is
// the whole command line in one, split at single blanks (SplitTokens) as a plain run has
// always been; otherwise every argument is one token, and a blank inside a positional one
// is refused.  Options come before the user name (a token starting with "-" there is an
// option); "--" ends them.  zone_variable is SURVEYLINE_ZONE's value (unset or empty: none),
// the zone when --zone is not given.
ParsedOptions ParseOptions(std::span<const std::string> args,
                           std::optional<std::string_view> zone_variable = std::nullopt);

// The environment variable that sets the default zone.
inline constexpr const char* kZoneVariable = "SURVEYLINE_ZONE";

// "surveyline X.Y.Z", the version set once in CMake.
std::string_view VersionText();

// The usage lines printed after a bad command line, and the full text of --help (every
// option with an example; says that a plain run replaces the layer).
// Both in the language of the messages.
std::string UsageText();
std::string HelpText();

}  // namespace basMain
