#pragma once
// The options that give a run's lines by point name: the known points (--points), lines of
// the command line that name their points, traverses (--route, --route-file) and the sides
// of SIMA parcels (--blocks); read here so that Options stays one table of options.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Status.h"

namespace basMain {

struct Options;

// A points file's encoding: by its kind unless --points-encoding says (SIMA files come in
// code page 932 from the instruments, point lists as spreadsheets export UTF-8).
enum class PointsEncoding { kByKind, kUtf8, kCp932 };

struct LineSources {
  std::vector<std::string> points;  // --points FILE, repeatable; "-" is standard input
  PointsEncoding points_encoding = PointsEncoding::kByKind;
  std::vector<std::string> routes;  // --route NAME,NAME,... in the order given
  std::optional<std::string> route_file;
  bool blocks = false;  // --blocks
  // Without --input: the command line's line as USER START END, naming known points.
  std::optional<std::pair<std::string, std::string>> named_line;

  bool AnyLegs() const { return !routes.empty() || route_file.has_value() || blocks; }
};

enum class SourceOption { kNone, kTakesValue, kFlag };
// Whether name ("--points") is one of these options, and whether it takes a value.
SourceOption FindSourceOption(std::string_view name);
// Applies the option (value as given when it takes one); returns what is wrong, or success.
[[nodiscard]] platform::Status ApplySourceOption(std::string_view name,
                                                 const std::optional<std::string>& value,
                                                 LineSources& sources);

// True when the command line's positionals are read by ReadNamedPositionals: --points is
// given (or a route or --blocks), there is no --input, and they are not the seven fields of a line with
// coordinates.
bool NamesThePoints(const LineSources& sources, bool with_input, std::size_t positional_count);
// USER START END, or USER alone for --route, --route-file or --blocks; fills sources and user,
// or returns what is wrong.
[[nodiscard]] platform::Status ReadNamedPositionals(std::span<const std::string> positional,
                                                    LineSources& sources, std::optional<std::string>& user);
// What the options of a whole command line say wrong together (--route without --points,
// standard input named twice, ...).
std::vector<std::string> SourceProblems(const Options& options);

}  // namespace basMain
