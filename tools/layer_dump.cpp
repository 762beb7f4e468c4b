// Prints a layer as the engine reads it: the main file's header and every shape with its
// vertices and part starts, the index's entry count, the table's fields (type, width,
// decimals) and the table row of each feature.  For looking at a layer without a GIS; a
// main file without its index or table, and a table alone, are shown too.
//
// A damaged main file is read up to the damage, with a warning on standard error.  A file
// the engine refuses (not a shape file, a shape type it does not hold) is reported with
// the reason and exit status 1; a bad command line is exit status 2 with the usage.
//
// usage: surveyline-dump LAYER        (LAYER: the base path, or the path of its .shp, .shx or .dbf)

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

namespace {

// The installed name, in every message: the build tree's copy is the same program.
constexpr const char* kProgramName = "surveyline-dump";

#ifndef SURVEYLINE_VERSION
#define SURVEYLINE_VERSION "0.0.0"
#endif

constexpr std::string_view kUsage =
    "usage: surveyline-dump [--help] [--version] [--] LAYER\n"
    "Prints the layer LAYER.shp, .shx and .dbf as surveyline reads them.\n"
    "LAYER is the path without extension, or the path of one of its files\n"
    "(for example: ~/.local/share/surveyline/a/kobrant or .../a/kobrant.shp).\n"
    "Exit status: 0 printed, 1 a file refused or missing, 2 a bad command line.\n";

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

// The layer's base from the command line, or the exit status when the run ends here.
std::optional<std::string> ParseArguments(std::span<char*> args, int& status) {
  std::optional<std::string> layer;
  bool options_done = false;
  for (const std::string_view arg : args) {
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "-h" || arg == "--help")) {
      std::fputs(kUsage.data(), stdout);
      status = 0;
      return std::nullopt;
    } else if (!options_done && arg == "--version") {
      std::printf("%s %s\n", kProgramName, SURVEYLINE_VERSION);
      status = 0;
      return std::nullopt;
    } else if (!options_done && arg.size() > 1 && arg.front() == '-') {
      std::fprintf(stderr, "%s: unknown option '%.*s'\n%s", kProgramName, static_cast<int>(arg.size()),
                   arg.data(), kUsage.data());
      status = 2;
      return std::nullopt;
    } else if (layer) {
      std::fprintf(stderr, "%s: one layer expected, more given\n%s", kProgramName, kUsage.data());
      status = 2;
      return std::nullopt;
    } else {
      layer = LayerBase(std::string(arg));
    }
  }
  if (!layer || layer->empty()) {
    std::fprintf(stderr, "%s: a layer expected\n%s", kProgramName, kUsage.data());
    status = 2;
  }
  return layer;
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
  int status = 0;
  const std::optional<std::string> layer = ParseArguments(
      std::span<char*>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0), status);
  if (!layer) return status;
  const std::string& base = *layer;
  platform::FileSystem& files = platform::Files();
  const bool have_shapes = files.FileExists(base + ".shp");
  const bool have_table = files.FileExists(base + ".dbf");
  if (!have_shapes && !have_table) {
    std::fprintf(stderr, "%s: %s: neither %s.shp nor %s.dbf exists\n", kProgramName, base.c_str(),
                 base.c_str(), base.c_str());
    return 1;
  }
  // The main file first: when both are refused, its reason says more about the layer.
  clsMainFile shapes;
  if (have_shapes && (!shapes.Init(base + ".shp") || !shapes.FileReadUpToDamage())) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, shapes.LastError().c_str());
    return 1;
  }
  clsDbfFile table;
  if (have_table && (!table.Init(base + ".dbf") || !table.FileRead())) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, table.LastError().c_str());
    return 1;
  }
  for (const std::string& warning : table.Warnings())
    std::fprintf(stderr, "%s: warning: %s\n", kProgramName, warning.c_str());
  if (!have_shapes) {  // a table alone
    PrintFields(base, table);
    for (std::int32_t i = 1; i <= table.RowCount(); ++i) {
      std::printf("row %d:\n", i);
      PrintRow(table, i);
    }
    return 0;
  }

  if (!shapes.LastError().empty())
    std::fprintf(stderr, "%s: warning: %s\n", kProgramName, shapes.LastError().c_str());
  const clsMainFileHeader& header = *shapes.FileHeader();
  std::printf("%s.shp: shape type %d, %d records, bounds (%.10f %.10f) - (%.10f %.10f)\n", base.c_str(),
              header.ShapeType, shapes.RecordCount(), header.Xmin, header.Ymin, header.Xmax, header.Ymax);
  clsIndexFile index;
  if (!files.FileExists(base + ".shx")) {
    std::printf("%s.shx: none\n", base.c_str());
  } else if (index.Init(base + ".shx") && index.FileRead()) {
    std::printf("%s.shx: %d entries\n", base.c_str(), index.EntryCount());
  } else {
    std::fprintf(stderr, "%s: warning: %s\n", kProgramName, index.LastError().c_str());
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
