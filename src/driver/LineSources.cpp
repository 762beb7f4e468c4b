#include "driver/LineSources.h"

#include "common/MessageText.h"
#include "driver/CommandLine.h"
#include "driver/Options.h"
#include "driver/ShownText.h"
#include "platform/Translation.h"

namespace basMain {
namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;

platform::Status Failure(std::string words) { return platform::Status::Failure(std::move(words)); }

constexpr std::string_view kStandardInput = "-";

std::optional<PointsEncoding> ReadPointsEncoding(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "utf-8" || lower == "utf8") return PointsEncoding::kUtf8;
  if (lower == "cp932" || lower == "shift_jis" || lower == "sjis") return PointsEncoding::kCp932;
  return std::nullopt;
}

}  // namespace

SourceOption FindSourceOption(std::string_view name) {
  if (name == "--points" || name == "--points-encoding" || name == "--route" || name == "--route-file") {
    return SourceOption::kTakesValue;
  }
  if (name == "--blocks") return SourceOption::kFlag;
  return SourceOption::kNone;
}

platform::Status ApplySourceOption(std::string_view name, const std::optional<std::string>& value,
                                   LineSources& sources) {
  if (name == "--blocks") {
    sources.blocks = true;
    return {};
  }
  if (!value) return {};  // told already that the value is missing
  if (name == "--points-encoding") {
    const std::optional<PointsEncoding> encoding = ReadPointsEncoding(*value);
    if (!encoding)
      return Failure(Format(Tr("points encoding must be utf-8 or cp932: {1}"), {ShownText(*value, '\'')}));
    sources.points_encoding = *encoding;
    return {};
  }
  if (value->empty()) {
    const char* pattern = name == "--route" ? N_("{1} needs point names: --route T1,T2,T3")
                                            : N_("{1} needs a file name (or - for standard input)");
    return Failure(Format(Tr(pattern), {name}));
  }
  if (name == "--points") {
    sources.points.push_back(*value);
  } else if (name == "--route") {
    sources.routes.push_back(*value);
  } else if (sources.route_file) {
    return Failure(Tr("--route-file is given twice: put every route in one file"));
  } else {
    sources.route_file = *value;
  }
  return {};
}

bool NamesThePoints(const LineSources& sources, bool with_input, std::size_t positional_count) {
  constexpr std::size_t kLineWithCoordinates = 7;
  return (!sources.points.empty() || sources.AnyLegs()) && !with_input &&
         positional_count != kLineWithCoordinates;
}

platform::Status ReadNamedPositionals(std::span<const std::string> positional, LineSources& sources,
                                      std::optional<std::string>& user) {
  constexpr std::size_t kUserOnly = 1;
  constexpr std::size_t kUserAndNames = 3;  // USER START END
  if (positional.size() != kUserOnly && positional.size() != kUserAndNames) {
    return Failure(Format(
        Tr("with --points give USER START END (names or numbers of known points), USER alone with "
           "--route, --route-file or --blocks, or the seven fields of a line with coordinates; got {1} "
           "arguments"),
        {std::to_string(positional.size())}));
  }
  if (const platform::Status problem = UserProblem(positional[0]); !problem.ok())
    return problem.Reworded(Format(Tr("USER: {1}"), {problem.Message()}));
  user = positional[0];
  if (positional.size() == kUserOnly) {
    if (!sources.AnyLegs()) {
      return Failure(Tr("USER alone records nothing: give START END, --route, --route-file or --blocks"));
    }
    return {};
  }
  sources.named_line.emplace(positional[1], positional[2]);
  return {};
}

std::vector<std::string> SourceProblems(const Options& options) {
  std::vector<std::string> problems;
  const LineSources& sources = options.sources;
  if (sources.points.empty()) {
    if (sources.AnyLegs()) problems.emplace_back(Tr("--route, --route-file and --blocks need --points FILE"));
  } else if (sources.AnyLegs() && !options.user && (options.input || options.line.user.empty())) {
    problems.emplace_back(
        Tr("--route, --route-file and --blocks record the lines of USER: give USER after the options"));
  }
  // Standard input can be read once only.
  std::size_t standard_inputs = options.input == kStandardInput ? 1U : 0U;
  for (const std::string& file : sources.points) standard_inputs += file == kStandardInput ? 1U : 0U;
  standard_inputs += sources.route_file == kStandardInput ? 1U : 0U;
  if (standard_inputs > 1) {
    problems.emplace_back(
        Tr("standard input (-) can be read once: give it to one of --input, --points and --route-file"));
  }
  return problems;
}

}  // namespace basMain
