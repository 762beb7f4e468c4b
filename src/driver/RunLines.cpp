#include "driver/RunLines.h"

#include <array>
#include <utility>

#include "common/MessageText.h"
#include "driver/CommandLine.h"
#include "driver/PointList.h"
#include "driver/ShownText.h"
#include "driver/TextFields.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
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

// The names of a route: comma-separated when the text holds a comma, else blank-separated.
std::vector<std::string> RouteNames(std::string_view text) {
  std::vector<std::string> names;
  SplitTextFields(text, text.find(',') != std::string_view::npos, names);
  return names;
}

}  // namespace

class RunLinesBuilder {
 public:
  RunLinesBuilder(const Options& options, const std::function<void(const std::string&)>& notice)
      : options_(options), notice_(notice) {}

  GatheredLines Build() {
    RunLines& lines = out_.lines.emplace();
    const LineSources& sources = options_.sources;
    for (const std::string& file : sources.points) ReadPoints(file);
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
      ReadInput(*options_.input);
    }
    for (std::size_t r = 0; r < sources.routes.size(); ++r) {
      AddRoute(RouteNames(sources.routes[r]), "--route " + std::to_string(r + 1), "POINT ");
    }
    if (sources.route_file) ReadRouteFile(*sources.route_file);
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
  // what: a noun marked with N_, such as "input".
  std::optional<platform::FileBuffer> ReadBytes(const std::string& file, const char* what) {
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
      Error(Format(Tr("{1}: larger than 2 GiB, the most one run reads; split it"), {file}));
      return std::nullopt;
    }
    if (!read.bytes) {
      Error(standard_input ? Format(Tr("cannot read the standard input: {1}"), {read.error})
                           : Format(Tr("cannot read the {1}: {2}"), {Tr(what), read.error}));
    }
    return std::move(read.bytes);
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
      if (auto name_problem = NameProblem(points[*found].Shown())) {
        problem = Format(Tr("point {1}: {2}"), {points.Place(*found), *name_problem});
        found.reset();
      }
    }
    if (!found) Error(where() + ": " + problem);
    return found;
  }

  void ReadPoints(const std::string& file) {
    std::optional<platform::FileBuffer> bytes = ReadBytes(file, N_("points file"));
    if (!bytes) return;
    const std::string_view raw(reinterpret_cast<const char*>(bytes->Bytes().data()), bytes->size());
    const bool sima = HasSimaName(file) || survey::LooksLikeSima(raw);
    const PointsEncoding encoding = options_.sources.points_encoding;
    const bool cp932 = encoding == PointsEncoding::kCp932 || (encoding == PointsEncoding::kByKind && sima);
    // Text in ASCII is the same in both encodings and is read where it lies.
    KnownPoints& points = out_.lines->points_;
    const bool ascii = platform::AsciiPrefixLength(bytes->Bytes().data(), bytes->size()) == bytes->size();
    std::string_view text = raw;
    if (cp932 && !ascii) {
      auto decoded = std::make_unique<std::string>(platform::DecodeCp932(bytes->Bytes()));
      text = *decoded;
      points.Keep(std::move(decoded));
    } else {
      points.Keep(std::make_unique<const platform::FileBuffer>(std::move(*bytes)));
    }
    const std::uint32_t index = points.AddFile(file);
    const auto at = [&](std::uint32_t line) { return file + ":" + std::to_string(line) + ": "; };
    if (!sima) {
      PointListRecords list = ReadPointList(text, file);
      for (std::string& error : list.errors) Error(std::move(error));
      points.Reserve(list.points.size());
      for (KnownPoint& point : list.points) {
        const std::uint32_t line = point.line;
        if (auto problem = points.Add(point)) Error(at(line) + "NAME: " + *problem);
      }
      points.Keep(std::unique_ptr<const std::string>(std::move(list.names)));
      return;
    }
    survey::SimaRecords records = survey::ReadSimaRecords(text);
    for (const survey::SimaProblem& error : records.errors)
      Error(at(error.line) + error.field + ": " + error.what);
    for (const survey::SimaProblem& warning : records.warnings)
      out_.warnings.push_back(at(warning.line) + warning.field + ": " + warning.what);
    points.Reserve(records.points.size());
    for (survey::SimaPoint& sima_point : records.points) {
      KnownPoint point;
      point.number = sima_point.number;
      point.name = sima_point.name;
      point.northing_m = sima_point.northing_m;
      point.easting_m = sima_point.easting_m;
      point.line = sima_point.line;
      if (auto problem = points.Add(point))
        Error(at(sima_point.line) + Format(Tr("A01 number: {1}"), {*problem}));
    }
    for (survey::SimaBlock& block : records.blocks) blocks_.emplace_back(index, std::move(block));
  }

  void ReadInput(const std::string& file) {
    std::optional<platform::FileBuffer> bytes = ReadBytes(file, N_("input"));
    if (!bytes) return;
    SurveyInput& input = out_.lines->input_.emplace(
        ReadSurveyInput(std::move(*bytes), file, options_.input_encoding, options_.user,
                        PointForm{options_.geographic, options_.zone}));
    for (const std::string& error : input.errors()) Error(error);
    if (!input.errors().empty()) return;
    const KnownPoints& points = out_.lines->points_;
    for (InputLine& line : input.lines()) {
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
            Find(token, [&] { return input.Where(line) + ": " + std::string(ends[k].second); });
        if (!found) continue;
        const KnownPoint& point = points[*found];
        *coordinates[k][0] = point.northing_m;
        *coordinates[k][1] = point.easting_m;
        if (point.Shown() != token) *ends[k].first = input.AddText(point.Shown());
      }
    }
  }

  // The legs between consecutive points of a route (closed when its last point is its first).
  void AddRoute(const std::vector<std::string>& names, std::string place, std::string_view field) {
    const std::string where = place + ": ";
    if (names.size() < 2) {
      Error(where +
            Format(Tr("a route needs two points or more; it names {1}"), {std::to_string(names.size())}));
      return;
    }
    std::vector<std::uint32_t> found;
    found.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (names[k].empty()) {
        Error(where + std::string(field) + std::to_string(k + 1) + ": " + Tr("empty"));
        return;
      }
      const auto point = Find(names[k], [&] { return where + std::string(field) + std::to_string(k + 1); });
      if (!point) return;
      found.push_back(*point);
    }
    const std::uint32_t at = Place(std::move(place));
    for (std::size_t k = 1; k < found.size(); ++k) out_.lines->legs_.push_back({found[k - 1], found[k], at});
  }

  void ReadRouteFile(const std::string& file) {
    std::optional<platform::FileBuffer> bytes = ReadBytes(file, N_("route file"));
    if (!bytes) return;
    const std::string text = options_.input_encoding == InputEncoding::kCp932
                                 ? platform::DecodeCp932(bytes->Bytes())
                                 : AsText(bytes->Bytes());
    const std::vector<TextLine> lines = DataLines(text);
    if (lines.empty()) Error(Format(Tr("{1}: holds no route"), {file}));
    for (const TextLine& line : lines) {
      AddRoute(RouteNames(line.text), file + ":" + std::to_string(line.number), "POINT ");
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
        if (auto problem = NameProblem(points[*point].Shown())) {
          Error(at(vertex.line) + Format(Tr("B01 number: point {1}: {2}"), {points.Place(*point), *problem}));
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
