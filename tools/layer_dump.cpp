// Prints a layer as the engine reads it: the main file's header and every shape with its
// vertices and part starts, the index's entry count, the table's fields (type, width,
// decimals) and the table row of each feature.  For looking at a layer without a GIS; a
// main file without its index or table, and a table alone, are shown too.
//
// A damaged main file is read up to the damage, with a warning on standard error.  A file
// the engine refuses (not a shape file, a shape type it does not hold) is reported with
// the reason and exit status 1; a bad command line is exit status 2 with the usage.
//
// With --svg OUT it draws the layer instead (picture/MapPicture.h) into OUT ("-": standard
// output); --zone and --label say how.
//
// usage: surveyline-dump [--svg OUT [--zone N] [--label FIELD]] LAYER
//        (LAYER: the base path, or the path of its .shp, .shx or .dbf)

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/MessageText.h"
#include "picture/MapPicture.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Translation.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

namespace {

using msgtext::Format;
using platform::Tr;

// "warning: TEXT" in the language of the messages.
std::string WarningText(const std::string& text) { return Format(Tr("warning: {1}"), {text}); }

// The installed name, in every message: the build tree's copy is the same program.
constexpr const char* kProgramName = "surveyline-dump";

#ifndef SURVEYLINE_VERSION
#define SURVEYLINE_VERSION "0.0.0"
#endif

constexpr const char* kUsage = platform::N_(
    "usage: surveyline-dump [--help] [--version] [--svg OUT [--zone N] [--label FIELD]] [--] LAYER\n"
    "Prints the layer LAYER.shp, .shx and .dbf as surveyline reads them.\n"
    "LAYER is the path without extension, or the path of one of its files\n"
    "(for example: ~/.local/share/surveyline/a/kobrant or .../a/kobrant.shp).\n"
    "  --svg OUT      draw the layer as an SVG map into OUT (-: standard output)\n"
    "  --zone N       draw a longitude/latitude layer in plane rectangular zone N (1-19;\n"
    "                 default: the zone whose central meridian is nearest the layer)\n"
    "  --label FIELD  label every feature by the table's FIELD (default: a survey\n"
    "                 layer's point names and side lengths)\n"
    "Exit status: 0 printed, 1 a file refused or missing, 2 a bad command line.\n");

// What the command line asks for.
struct Request {
  std::string layer;
  std::optional<std::string> svg;
  std::optional<std::int32_t> zone;
  std::string label;
};

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
  return text;
}

// The layer's base path: a path naming one of the layer's files stands for the layer.
std::string LayerBase(std::string path) {
  if (path.size() > 4 && path[path.size() - 4] == '.') {
    std::string extension = path.substr(path.size() - 3);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (extension == "shp" || extension == "shx" || extension == "dbf") path.resize(path.size() - 4);
  }
  return path;
}

// The request from the command line, or the exit status when the run ends here.
std::optional<Request> ParseArguments(std::span<const std::string> args, int& status) {
  Request request;
  bool have_layer = false;
  bool options_done = false;
  const auto bad = [&](const std::string& what) {
    std::fprintf(stderr, "%s: %s\n%s", kProgramName, what.c_str(), Tr(kUsage));
    status = 2;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool takes_value = arg == "--svg" || arg == "--zone" || arg == "--label";
    if (!options_done && takes_value) {
      if (i + 1 >= args.size()) return bad(Format(Tr("{1} needs a value"), {arg}));
      const std::string& value = args[++i];
      if (arg == "--svg") {
        if (value.empty()) return bad(Tr("--svg needs a file name"));
        request.svg = value;
      } else if (arg == "--label") {
        if (value.empty()) return bad(Tr("--label needs a field name"));
        request.label = value;
      } else {
        int zone = 0;
        const auto parsed = std::from_chars(value.data(), value.data() + value.size(), zone);
        if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size() || zone < 1 || zone > 19)
          return bad(Format(Tr("--zone: a zone from 1 to 19 expected, got '{1}'"), {value}));
        request.zone = zone;
      }
    } else if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "-h" || arg == "--help")) {
      std::fputs(Tr(kUsage), stdout);
      status = 0;
      return std::nullopt;
    } else if (!options_done && arg == "--version") {
      std::printf("%s %s\n", kProgramName, SURVEYLINE_VERSION);
      status = 0;
      return std::nullopt;
    } else if (!options_done && arg.size() > 1 && arg.front() == '-') {
      return bad(Format(Tr("unknown option '{1}'"), {arg}));
    } else if (have_layer) {
      return bad(Tr("one layer expected, more given"));
    } else {
      request.layer = LayerBase(std::string(arg));
      have_layer = true;
    }
  }
  if (request.layer.empty()) return bad(Tr("a layer expected"));
  if (!request.svg && (request.zone || !request.label.empty()))
    return bad(Tr("--zone and --label go with --svg"));
  return request;
}

// Draws the layer into the file the request names; the exit status.
int DrawPicture(const Request& request, const clsMainFile& shapes, const clsDbfFile* table) {
  platform::FileSystem& files = platform::Files();
  picture::PictureOptions options;
  const std::size_t slash = request.layer.find_last_of('/');
  options.layer_name = slash == std::string::npos ? request.layer : request.layer.substr(slash + 1);
  options.zone = request.zone;
  options.label_field = request.label;
  if (!options.label_field.empty()) {
    const bool known =
        table != nullptr &&
        std::any_of(table->Fields().begin(), table->Fields().end(), [&](const clsDbfField& field) {
          return Upper(field.FieldName) == Upper(options.label_field);
        });
    if (!known) {
      std::fprintf(stderr, "%s: %s\n", kProgramName,
                   Format(Tr("--label: the table has no field '{1}'"), {options.label_field}).c_str());
      return 2;
    }
  }
  if (files.FileExists(request.layer + ".prj")) {
    if (const auto prj = files.ReadFile(request.layer + ".prj")) {
      // A .prj is one line of WKT; a huge one is not a .prj, and its first bytes say enough.
      constexpr std::size_t kPrjBytesRead = std::size_t{64} * 1024;
      const std::span<const std::uint8_t> bytes = prj->Bytes().first(std::min(prj->size(), kPrjBytesRead));
      options.prj_text.assign(bytes.begin(), bytes.end());
    }
  }
  const picture::Picture drawn = picture::DrawLayer(shapes, table, options);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(drawn.svg.data()),
                                            drawn.svg.size());
  if (*request.svg == "-") {
    if (std::fwrite(drawn.svg.data(), 1, drawn.svg.size(), stdout) != drawn.svg.size() ||
        std::fflush(stdout) != 0) {
      std::fprintf(stderr, "%s: %s\n", kProgramName, Tr("standard output: the picture could not be written"));
      return 1;
    }
  } else if (!files.WriteFile(*request.svg, bytes, platform::Sync::kNone)) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, files.LastError().Message().c_str());
    return 1;
  }
  if (drawn.features_skipped > 0) {
    std::fprintf(stderr, "%s: %s\n", kProgramName,
                 Format(Tr("warning: {1} features could not be converted to the plane and are left out"),
                        {std::to_string(drawn.features_skipped)})
                     .c_str());
  }
  return 0;
}

void PrintFields(const std::string& base, const clsDbfFile& table) {
  std::printf("%s.dbf: %d rows, %zu fields\n", base.c_str(), table.RowCount(), table.Fields().size());
  std::printf("%s.dbf: encoding %s (from the %s)\n", base.c_str(), table.EncodingName().c_str(),
              table.EncodingSource().c_str());
  for (const clsDbfField& field : table.Fields()) {
    std::printf("field %s: type %c, width %u, decimals %u\n", field.FieldName.c_str(), field.FieldType,
                static_cast<unsigned>(field.FieldLength), static_cast<unsigned>(field.SyosuLength));
  }
}

void PrintRow(const clsDbfFile& table, std::int32_t row) {
  for (const clsDbfField& field : table.Fields()) {
    const std::optional<std::string> value = table.Value(row, field.FieldName);
    std::printf("  %-10s [%s]\n", field.FieldName.c_str(), value ? value->c_str() : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Binary standard streams on Windows (no CR before LF in the dump or an SVG on standard
  // output), and arguments from the wide command line there (a Japanese path).
  platform::EnsureStandardDescriptors();
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  platform::StartTranslation(platform::ExecutableFolder());
  int status = 0;
  const std::optional<Request> request = ParseArguments(arguments, status);
  if (!request) return status;
  const std::string& base = request->layer;
  platform::FileSystem& files = platform::Files();
  const bool have_shapes = files.FileExists(base + ".shp");
  const bool have_table = files.FileExists(base + ".dbf");
  if (!have_shapes && !have_table) {
    std::fprintf(stderr, "%s: %s\n", kProgramName,
                 Format(Tr("{1}: neither {1}.shp nor {1}.dbf exists"), {base}).c_str());
    return 1;
  }
  // The main file first: when both are refused, its reason says more about the layer.
  clsMainFile shapes;
  if (have_shapes && (!shapes.Init(base + ".shp") || !shapes.FileReadUpToDamage())) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, shapes.LastError().Message().c_str());
    return 1;
  }
  clsDbfFile table;
  if (have_table && (!table.Init(base + ".dbf") || !table.FileRead())) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, table.LastError().Message().c_str());
    return 1;
  }
  for (const std::string& warning : table.Warnings())
    std::fprintf(stderr, "%s: %s\n", kProgramName, WarningText(warning).c_str());
  if (request->svg) {
    if (!have_shapes) {
      std::fprintf(stderr, "%s: %s\n", kProgramName,
                   Format(Tr("{1}.shp: no shapes to draw"), {base}).c_str());
      return 1;
    }
    if (!shapes.Warning().empty())
      std::fprintf(stderr, "%s: %s\n", kProgramName, WarningText(shapes.Warning()).c_str());
    return DrawPicture(*request, shapes, have_table ? &table : nullptr);
  }
  if (!have_shapes) {  // a table alone
    PrintFields(base, table);
    for (std::int32_t i = 1; i <= table.RowCount(); ++i) {
      std::printf("row %d:\n", i);
      PrintRow(table, i);
    }
    return 0;
  }

  if (!shapes.Warning().empty())
    std::fprintf(stderr, "%s: %s\n", kProgramName, WarningText(shapes.Warning()).c_str());
  const clsMainFileHeader& header = *shapes.FileHeader();
  std::printf("%s.shp: shape type %d, %d records, bounds (%.10f %.10f) - (%.10f %.10f)\n", base.c_str(),
              header.ShapeType, shapes.RecordCount(), header.Xmin, header.Ymin, header.Xmax, header.Ymax);
  clsIndexFile index;
  if (!files.FileExists(base + ".shx")) {
    std::printf("%s.shx: none\n", base.c_str());
  } else if (index.Init(base + ".shx") && index.FileRead()) {
    std::printf("%s.shx: %d entries\n", base.c_str(), index.EntryCount());
  } else {
    std::fprintf(stderr, "%s: %s\n", kProgramName, WarningText(index.LastError().Message()).c_str());
  }
  if (have_table) {
    PrintFields(base, table);
  } else {
    std::printf("%s.dbf: none\n", base.c_str());
  }
  for (std::int32_t i = 1; i <= shapes.RecordCount(); ++i) {
    std::printf("feature %d:", i);
    if (const auto point = shapes.PointRecord(i)) {
      std::printf(" POINT (%.10f %.10f)", point->X, point->Y);
    } else if (const auto line = shapes.LineRecord(i)) {
      std::printf(" %d parts,", line->PartsCount);
      for (const clsPoint& vertex : line->Points) std::printf(" (%.10f %.10f)", vertex.X, vertex.Y);
    } else if (shapes.IsNull(i)) {
      std::printf(" null");
    }
    std::printf("\n");
    if (const auto line = shapes.LineRecord(i)) {
      std::printf("  part starts:");
      for (const std::int32_t start : line->Parts.first(
               std::min<std::size_t>(line->Parts.size(), static_cast<std::size_t>(line->PartsCount)))) {
        std::printf(" %d", start);
      }
      std::printf("\n");
    }
    if (have_table) PrintRow(table, i);
  }
  return 0;
}
