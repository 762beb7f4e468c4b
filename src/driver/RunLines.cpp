#include "driver/RunLines.h"

#include <array>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "common/MessageText.h"
#include "driver/CommandLine.h"
#include "driver/PointList.h"
#include "driver/ShownText.h"
#include "driver/TextFields.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Status.h"
#include "platform/Translation.h"
#include "survey/SimaFile.h"

namespace basMain {
namespace {
using msgtext::Format;
using platform::N_;
using platform::Tr;
}  // namespace

LineInput RunLines::Leg(const NamedLeg& leg) const {
  const KnownPoint& start = points_[leg.start];
  const KnownPoint& end = points_[leg.end];
  return {legs_user_,  start.Shown(),  start.northing_m, start.easting_m,
          end.Shown(), end.northing_m, end.easting_m};
}

LineInput RunLines::Line(std::size_t i) const {
  if (command_line_ || command_leg_) {
    if (i == 0) return command_line_ ? *command_line_ : Leg(*command_leg_);
    --i;
  }
  if (input_) {
    if (i < input_->lines().size()) return input_->Line(input_->lines()[i]);
    i -= input_->lines().size();
  }
  return Leg(legs_[i]);
}

std::string RunLines::Where(std::size_t i) const {
  if (command_line_ || command_leg_) {
    if (i == 0) return std::string();
    --i;
  }
  if (input_) {
    if (i < input_->lines().size()) return input_->Where(input_->lines()[i]) + ": ";
    i -= input_->lines().size();
  }
  return places_[legs_[i].place] + ": ";
}

namespace {

constexpr std::string_view kStandardInput = "-";
constexpr std::string_view kSimaExtension = ".sim";

bool HasSimaName(std::string_view file) {
  if (file.size() < kSimaExtension.size()) return false;
  const std::string_view tail = file.substr(file.size() - kSimaExtension.size());
  for (std::size_t k = 0; k < tail.size(); ++k) {
    const char c = tail[k];
    if (static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kSimaExtension[k]) return false;
  }
  return true;
}

std::string AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The names of a route: comma-separated when the text holds a comma, else blank-separated;
// a quote left open is refused, not read as a shorter route.
platform::Status RouteNames(std::string_view text, std::vector<std::string>& names) {
  return SplitTextFields(text, text.find(',') != std::string_view::npos, names);
}

}  // namespace

class RunLinesBuilder {
 public:
  RunLinesBuilder(const Options& options, const std::function<void(const std::string&)>& notice)
      : options_(options), notice_(notice) {}

  GatheredLines Build() {
    RunLines& lines = out_.lines.emplace();
    const LineSources& sources = options_.sources;
    // The points files are read here, in order.  Making their points known is most of the
    // work a job of names adds; it runs on a second core while the input and the route file
    // are read, when reading those before the points are known changes nothing (ordinary
    // files: no wait, nothing taken from a stream that a failed run would have left).
    std::vector<PointsText> texts;
    texts.reserve(sources.points.size());
    for (const std::string& file : sources.points) texts.push_back(ReadPointsText(file));
    const bool read_early = !texts.empty() && (options_.input || sources.route_file) &&
                            (!options_.input || IsOrdinaryFile(*options_.input)) &&
                            (!sources.route_file || IsOrdinaryFile(*sources.route_file));
    PointsOutcome points_outcome;
    std::optional<EarlyInput> early_input;
    std::optional<EarlyRoutes> early_routes;
    if (read_early) {
      Alongside([&] { AddPoints(texts, points_outcome); },
                [&] {
                  if (options_.input) early_input = ReadInputText(*options_.input);
                  if (sources.route_file) early_routes = ReadRouteText(*sources.route_file);
                });
    } else {
      AddPoints(texts, points_outcome);
    }
    for (std::string& error : points_outcome.errors) Error(std::move(error));
    for (std::string& warning : points_outcome.warnings) out_.warnings.push_back(std::move(warning));
    if (!out_.errors.empty()) return Finish();

    lines.legs_user_ = options_.user ? *options_.user : options_.line.user;
    if (!options_.input) {
      if (sources.named_line) {
        const auto start = Find(sources.named_line->first, [] { return std::string("START_NAME"); });
        const auto end = Find(sources.named_line->second, [] { return std::string("END_NAME"); });
        if (start && end) lines.command_leg_ = NamedLeg{*start, *end, Place("")};
      } else if (!options_.user) {
        const CommandLine& command = options_.line;
        lines.command_line_ = LineInput{
            command.user,     command.start.name,     command.start.northing_m, command.start.easting_m,
            command.end.name, command.end.northing_m, command.end.easting_m};
      }
    } else {
      ReadInput(early_input ? std::move(*early_input) : ReadInputText(*options_.input));
    }
    for (std::size_t r = 0; r < sources.routes.size(); ++r) {
      AddRoute(sources.routes[r], "--route " + std::to_string(r + 1), "POINT ");
    }
    if (sources.route_file) {
      ReadRouteFile(early_routes ? std::move(*early_routes) : ReadRouteText(*sources.route_file));
    }
    if (sources.blocks) AddBlocks();
    return Finish();
  }

 private:
  GatheredLines Finish() {
    if (!out_.errors.empty()) out_.lines.reset();
    return std::move(out_);
  }

  void Error(std::string text) { out_.errors.push_back(std::move(text)); }

  // Read into memory whole and only up to the limit: what is checked is what is stored.
  // what: a noun marked with N_, such as "input"; what is wrong goes to errors.
  std::optional<platform::FileBuffer> ReadBytes(const std::string& file, const char* what,
                                                std::vector<std::string>& errors) {
    const bool standard_input = file == kStandardInput;
    const auto waiting = [&] {
      if (!notice_) return;
      notice_(standard_input
                  ? Format(Tr("{1}: waiting for the {2} on the standard input (end it with Ctrl-D)"),
                           {file, Tr(what)})
                  : Format(Tr("{1}: waiting for a program to write into it (a FIFO or pipe)"), {file}));
    };
    platform::StreamRead read = standard_input ? platform::ReadStandardInput(kMaxInputBytes, waiting)
                                               : platform::Files().ReadInput(file, kMaxInputBytes, waiting);
    if (read.too_large) {
      errors.push_back(Format(Tr("{1}: larger than 2 GiB, the most one run reads; split it"), {file}));
      return std::nullopt;
    }
    if (!read.bytes) {
      errors.push_back(standard_input
                           ? Format(Tr("cannot read the standard input: {1}"), {read.failure.Message()})
                           : Format(Tr("cannot read the {1}: {2}"), {Tr(what), read.failure.Message()}));
    }
    return std::move(read.bytes);
  }

  static bool IsOrdinaryFile(const std::string& file) {
    return file != kStandardInput && platform::Files().Kind(file) == platform::EntryKind::kFile;
  }

  // Runs first on a second thread and second on this one, and returns when both are done;
  // without a thread to be had, both here, first first.  What either throws is thrown here
  // once both are done.
  template <typename First, typename Second>
  static void Alongside(const First& first, const Second& second) {
    std::exception_ptr first_failure;
    std::optional<std::thread> helper;
    try {
      helper.emplace([&] {
        try {
          first();
        } catch (...) {
          first_failure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      first();
    }
    std::exception_ptr second_failure;
    try {
      second();
    } catch (...) {
      second_failure = std::current_exception();
    }
    if (helper) helper->join();
    if (first_failure) std::rethrow_exception(first_failure);
    if (second_failure) std::rethrow_exception(second_failure);
  }

  std::uint32_t Place(std::string label) {
    out_.lines->places_.push_back(std::move(label));
    return static_cast<std::uint32_t>(out_.lines->places_.size() - 1);
  }

  // The point token names; where() gives "FILE:LINE: FIELD" (only "FIELD" for the command
  // line) to name the token in a message, built only for one.
  template <typename Where>
  std::optional<std::uint32_t> Find(std::string_view token, const Where& where) {
    KnownPoints& points = out_.lines->points_;
    std::string problem;
    std::optional<std::uint32_t> found = points.Find(token, problem);
    if (found) {
      if (const platform::Status name_problem = NameProblem(points[*found].Shown()); !name_problem.ok()) {
        problem = Format(Tr("point {1}: {2}"), {points.Place(*found), name_problem.Message()});
        found.reset();
      }
    }
    if (!found) Error(where() + ": " + problem);
    return found;
  }

  static constexpr std::uint32_t kNotFound = UINT32_MAX;
  // Below this many names they are found on this thread alone: a thread costs more.
  static constexpr std::size_t kNamesForTwoThreadsAtLeast = 8192;

  // The point each of count tokens names (token_at(k)), or kNotFound where Find would tell
  // a problem; found on two cores for many tokens, as the known points are only read.
  template <typename TokenAt>
  std::vector<std::uint32_t> FindAll(std::size_t count, const TokenAt& token_at) const {
    std::vector<std::uint32_t> found(count, kNotFound);
    const KnownPoints& points = out_.lines->points_;
    const auto find = [&](std::size_t begin, std::size_t end) {
      std::string problem;
      for (std::size_t k = begin; k < end; ++k) {
        const std::optional<std::string_view> token = token_at(k);
        if (!token) continue;
        const std::optional<std::uint32_t> point = points.Find(*token, problem);
        if (point && NameProblem(points[*point].Shown()).ok()) found[k] = *point;
      }
    };
    if (count < kNamesForTwoThreadsAtLeast) {
      find(0, count);
    } else {
      Alongside([&] { find(count / 2, count); }, [&] { find(0, count / 2); });
    }
    return found;
  }

  // A points file as read, or what kept it from being read.
  struct PointsText {
    std::string file;
    std::optional<platform::FileBuffer> bytes;
    std::vector<std::string> errors;
  };
  // What making the points known found, in the order of the files.
  struct PointsOutcome {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
  };

  PointsText ReadPointsText(const std::string& file) {
    PointsText text{file, std::nullopt, {}};
    text.bytes = ReadBytes(file, N_("points file"), text.errors);
    return text;
  }

  // The points of every file read, in order, into the run's known points.  Touches nothing
  // else of the builder but blocks_, so that it may run beside ReadInputText and
  // ReadRouteText.
  void AddPoints(std::vector<PointsText>& texts, PointsOutcome& outcome) {
    for (PointsText& text : texts) {
      for (std::string& error : text.errors) outcome.errors.push_back(std::move(error));
      if (text.bytes) AddPointsOf(text.file, std::move(*text.bytes), outcome);
    }
  }

  void AddPointsOf(const std::string& file, platform::FileBuffer bytes, PointsOutcome& outcome) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.Bytes().data()), bytes.size());
    const bool sima = HasSimaName(file) || survey::LooksLikeSima(raw);
    const PointsEncoding encoding = options_.sources.points_encoding;
    const bool cp932 = encoding == PointsEncoding::kCp932 || (encoding == PointsEncoding::kByKind && sima);
    // Text in ASCII is the same in both encodings and is read where it lies.
    KnownPoints& points = out_.lines->points_;
    const bool ascii = platform::AsciiPrefixLength(bytes.Bytes().data(), bytes.size()) == bytes.size();
    std::string_view text = raw;
    if (cp932 && !ascii) {
      auto decoded = std::make_unique<std::string>(platform::DecodeCp932(bytes.Bytes()));
      text = *decoded;
      points.Keep(std::move(decoded));
    } else {
      points.Keep(std::make_unique<const platform::FileBuffer>(std::move(bytes)));
    }
    const std::uint32_t index = points.AddFile(file);
    const auto at = [&](std::uint32_t line) { return file + ":" + std::to_string(line) + ": "; };
    if (!sima) {
      PointListRecords list = ReadPointList(text, file);
      for (std::string& error : list.errors) outcome.errors.push_back(std::move(error));
      points.Reserve(list.points.size());
      for (KnownPoint& point : list.points) {
        const std::uint32_t line = point.line;
        if (const platform::Status problem = points.Add(point); !problem.ok())
          outcome.errors.push_back(at(line) + "NAME: " + problem.Message());
      }
      points.Keep(std::unique_ptr<const std::string>(std::move(list.names)));
      return;
    }
    // The points are made known as they are read, a few at a time, without a copy of them
    // all between; a number given twice is told after the records that cannot be read, as
    // the reader tells those first.
    points.Reserve(survey::CountSimaPoints(text));
    std::vector<std::string> clashes;
    constexpr std::size_t kPointsAtOnce = 256;
    std::vector<KnownPoint> batch;
    batch.reserve(kPointsAtOnce);
    const auto add_batch = [&] {
      points.AddAll(batch, [&](std::size_t k, const platform::Status& problem) {
        clashes.push_back(at(batch[k].line) + Format(Tr("A01 number: {1}"), {problem.Message()}));
      });
      batch.clear();
    };
    survey::SimaRecords records = survey::ReadSimaRecords(text, [&](const survey::SimaPoint& sima_point) {
      KnownPoint& point = batch.emplace_back();
      point.number = sima_point.number;
      point.name = sima_point.name;
      point.northing_m = sima_point.northing_m;
      point.easting_m = sima_point.easting_m;
      point.line = sima_point.line;
      if (batch.size() == kPointsAtOnce) add_batch();
    });
    add_batch();
    for (const survey::SimaProblem& error : records.errors)
      outcome.errors.push_back(at(error.line) + error.field + ": " + error.what);
    for (std::string& clash : clashes) outcome.errors.push_back(std::move(clash));
    for (const survey::SimaProblem& warning : records.warnings)
      outcome.warnings.push_back(at(warning.line) + warning.field + ": " + warning.what);
    for (survey::SimaBlock& block : records.blocks) blocks_.emplace_back(index, std::move(block));
  }

  // The input as read and parsed, before its names are found.
  struct EarlyInput {
    std::optional<SurveyInput> input;
    std::vector<std::string> errors;  // of the reading
    std::optional<EarlyComputed> computed;
  };

  // The lines are computed as the input is parsed where they are all of the run and none
  // names a known point, and no report needs every line computed again.
  bool ComputesEarly() const {
    return options_.report == ReportFormat::kNone && options_.sources.points.empty() &&
           !options_.sources.AnyLegs();
  }

  EarlyInput ReadInputText(const std::string& file) {
    EarlyInput early;
    std::optional<platform::FileBuffer> bytes = ReadBytes(file, N_("input"), early.errors);
    if (!bytes) return early;
    std::optional<EarlyLines> early_lines;
    if (ComputesEarly()) early_lines.emplace(options_.zone);
    early.input.emplace(ReadSurveyInput(std::move(*bytes), file, options_.input_encoding, options_.user,
                                        PointForm{options_.geographic, options_.zone},
                                        early_lines ? &*early_lines : nullptr));
    if (early_lines) early.computed = early_lines->Finish(early.input->lines().size());
    return early;
  }

  void ReadInput(EarlyInput early) {
    for (std::string& error : early.errors) Error(std::move(error));
    if (!early.input) return;
    SurveyInput& input = out_.lines->input_.emplace(std::move(*early.input));
    for (const std::string& error : input.errors()) Error(error);
    if (!input.errors().empty()) return;
    out_.lines->computed_ = std::move(early.computed);
    const KnownPoints& points = out_.lines->points_;
    // Found first, on two cores; put in place here in order, where a name not found is told.
    InputLines& lines = input.lines();
    const std::vector<std::uint32_t> found_at =
        FindAll(points.Empty() ? 0 : 2 * lines.size(), [&](std::size_t k) -> std::optional<std::string_view> {
          const InputLine& line = lines[k / 2];
          if (!line.by_name) return std::nullopt;
          return input.Text(k % 2 == 0 ? line.start_name : line.end_name);
        });
    for (std::size_t i = 0; i < lines.size(); ++i) {
      InputLine& line = lines[i];
      if (!line.by_name) continue;
      if (points.Empty()) {
        Error(Format(Tr("{1}: START_X: missing: a line of names only (START END) needs --points FILE"),
                     {input.Where(line)}));
        continue;
      }
      const std::array<std::pair<TextSpan*, std::string_view>, 2> ends = {
          {{&line.start_name, "START_NAME"}, {&line.end_name, "END_NAME"}}};
      double* const coordinates[2][2] = {{&line.start_northing_m, &line.start_easting_m},
                                         {&line.end_northing_m, &line.end_easting_m}};
      for (std::size_t k = 0; k < ends.size(); ++k) {
        const std::string_view token = input.Text(*ends[k].first);
        const std::optional<std::uint32_t> found =
            found_at[2 * i + k] != kNotFound
                ? found_at[2 * i + k]
                : Find(token, [&] { return input.Where(line) + ": " + std::string(ends[k].second); });
        if (!found) continue;
        const KnownPoint& point = points[*found];
        *coordinates[k][0] = point.northing_m;
        *coordinates[k][1] = point.easting_m;
        if (point.Shown() != token) *ends[k].first = input.AddText(point.Shown());
      }
    }
  }

  // The legs between consecutive points of a route (closed when its last point is its first).
  void AddRoute(std::string_view text, std::string place, std::string_view field) {
    const std::string where = place + ": ";
    std::vector<std::string> names;
    if (const platform::Status problem = RouteNames(text, names); !problem.ok()) {
      Error(where + problem.Message());
      return;
    }
    if (names.size() < 2) {
      Error(where +
            Format(Tr("a route needs two points or more; it names {1}"), {std::to_string(names.size())}));
      return;
    }
    // Found first, on two cores; a name not found is told here, the first in route order.
    std::vector<std::uint32_t> found =
        FindAll(names.size(), [&](std::size_t k) { return std::optional<std::string_view>(names[k]); });
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (names[k].empty()) {
        Error(where + std::string(field) + std::to_string(k + 1) + ": " + Tr("empty"));
        return;
      }
      if (found[k] != kNotFound) continue;
      const auto point = Find(names[k], [&] { return where + std::string(field) + std::to_string(k + 1); });
      if (!point) return;
      found[k] = *point;
    }
    const std::uint32_t at = Place(std::move(place));
    for (std::size_t k = 1; k < found.size(); ++k) out_.lines->legs_.push_back({found[k - 1], found[k], at});
  }

  // A route file as read and decoded, before its routes are split: a route's names are
  // split only when its route is added, so that a file of many routes never holds the names
  // of all of them at once.
  struct EarlyRoutes {
    std::string file;
    std::vector<std::string> errors;  // of the reading
    std::optional<std::string> text;
  };

  EarlyRoutes ReadRouteText(const std::string& file) {
    EarlyRoutes early{file, {}, std::nullopt};
    std::optional<platform::FileBuffer> bytes = ReadBytes(file, N_("route file"), early.errors);
    if (!bytes) return early;
    early.text = options_.input_encoding == InputEncoding::kCp932 ? platform::DecodeCp932(bytes->Bytes())
                                                                  : AsText(bytes->Bytes());
    return early;
  }

  void ReadRouteFile(EarlyRoutes early) {
    for (std::string& error : early.errors) Error(std::move(error));
    if (!early.text) return;
    const std::vector<TextLine> lines = DataLines(*early.text);
    if (lines.empty()) Error(Format(Tr("{1}: holds no route"), {early.file}));
    for (const TextLine& line : lines) {
      AddRoute(line.text, early.file + ":" + std::to_string(line.number), "POINT ");
    }
  }

  // Each block's sides in file order, the closing side included.
  void AddBlocks() {
    KnownPoints& points = out_.lines->points_;
    if (blocks_.empty()) {
      std::string files;
      for (const std::string& file : options_.sources.points)
        files.append(files.empty() ? "" : Tr(" or ")).append(file);
      Error(Format(Tr("--blocks: no parcel block (D00 ... D99) in {1}"), {files}));
      return;
    }
    for (const auto& [file, block] : blocks_) {
      const std::string label = points.FileLabel(file);
      const auto at = [&](std::uint32_t line) { return label + ":" + std::to_string(line) + ": "; };
      std::vector<std::uint32_t> vertices;
      bool good = true;
      for (const survey::SimaVertex& vertex : block.vertices) {
        const std::optional<std::uint32_t> point = points.FindNumberInFile(vertex.number, file);
        if (!point) {
          Error(at(vertex.line) +
                Format(Tr("B01 number: no point number {1} in {2}"), {ShownText(vertex.number), label}));
          good = false;
          continue;
        }
        if (!vertex.name.empty() && vertex.name != points[*point].name) {
          out_.warnings.push_back(at(vertex.line) +
                                  Format(Tr("B01 name: {1} is not the name of point {2} ({3} at {4})"),
                                         {ShownText(vertex.name), ShownText(vertex.number),
                                          ShownText(points[*point].name), points.Place(*point)}));
        }
        if (const platform::Status problem = NameProblem(points[*point].Shown()); !problem.ok()) {
          Error(at(vertex.line) +
                Format(Tr("B01 number: point {1}: {2}"), {points.Place(*point), problem.Message()}));
          good = false;
          continue;
        }
        vertices.push_back(*point);
      }
      if (!good) continue;
      // A block that repeats its first vertex at the end closes itself.
      if (vertices.size() > 2 && vertices.back() == vertices.front()) vertices.pop_back();
      if (vertices.size() < 2) {
        out_.warnings.push_back(
            at(block.line) +
            Format(Tr(vertices.empty() ? N_("D00: block {1} has no vertex; a side needs two, so it "
                                            "is skipped")
                                       : N_("D00: block {1} has one vertex; a side needs two, so "
                                            "it is skipped")),
                   {ShownText(block.number)}));
        continue;
      }
      const std::uint32_t place = Place(label + ":" + std::to_string(block.line));
      for (std::size_t k = 1; k < vertices.size(); ++k)
        out_.lines->legs_.push_back({vertices[k - 1], vertices[k], place});
      if (vertices.size() > 2) out_.lines->legs_.push_back({vertices.back(), vertices.front(), place});
    }
  }

  const Options& options_;
  const std::function<void(const std::string&)>& notice_;  // a message to show at once
  GatheredLines out_;
  std::vector<std::pair<std::uint32_t, survey::SimaBlock>> blocks_;
};

GatheredLines GatherRunLines(const Options& options, const std::function<void(const std::string&)>& notice) {
  return RunLinesBuilder(options, notice).Build();
}

}  // namespace basMain
