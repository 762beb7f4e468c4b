// Prints a layer as the engine reads it: the main file's header and every shape with its
// vertices and part starts, the index's entry count, the table's fields (type, width,
// decimals) and the table row of each feature.  For looking at a layer without a GIS; a
// main file without its index or table, and a table alone, are shown too.
//
// A damaged main file is read up to the damage, with a warning on standard error.  A file
// the engine refuses (not a shape file, a shape type it does not hold) is reported with
// the reason and exit status 1.
//
// usage: layerdump LAYER_BASE_PATH        (for example: build/bin/a/kobrant)

#include <cstdio>
#include <string>

#include "platform/FileSystem.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

namespace {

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
  if (argc != 2) {
    std::fputs("usage: layerdump LAYER_BASE_PATH\n", stderr);
    return 2;
  }
  const std::string base = argv[1];
  platform::FileSystem& files = platform::Files();
  const bool have_shapes = files.FileExists(base + ".shp");
  const bool have_table = files.FileExists(base + ".dbf");
  if (!have_shapes && !have_table) {
    std::fprintf(stderr, "layerdump: %s: neither %s.shp nor %s.dbf exists\n", base.c_str(), base.c_str(),
                 base.c_str());
    return 1;
  }
  // The main file first: when both are refused, its reason says more about the layer.
  clsMainFile shapes;
  if (have_shapes && (!shapes.Init(base + ".shp") || !shapes.FileReadUpToDamage())) {
    std::fprintf(stderr, "layerdump: %s\n", shapes.LastError().c_str());
    return 1;
  }
  clsDbfFile table;
  if (have_table && (!table.Init(base + ".dbf") || !table.FileRead())) {
    std::fprintf(stderr, "layerdump: %s\n", table.LastError().c_str());
    return 1;
  }
  for (const std::string& warning : table.Warnings())
    std::fprintf(stderr, "layerdump: warning: %s\n", warning.c_str());
  if (!have_shapes) {  // a table alone
    PrintFields(base, table);
    for (std::int32_t i = 1; i <= table.RowCount(); ++i) {
      std::printf("row %d:\n", i);
      PrintRow(table, i);
    }
    return 0;
  }

  if (!shapes.LastError().empty())
    std::fprintf(stderr, "layerdump: warning: %s\n", shapes.LastError().c_str());
  const clsMainFileHeader& header = *shapes.FileHeader();
  std::printf("%s.shp: shape type %d, %d records, bounds (%.10f %.10f) - (%.10f %.10f)\n", base.c_str(),
              header.ShapeType, shapes.RecordCount(), header.Xmin, header.Ymin, header.Xmax, header.Ymax);
  clsIndexFile index;
  if (!files.FileExists(base + ".shx")) {
    std::printf("%s.shx: none\n", base.c_str());
  } else if (index.Init(base + ".shx") && index.FileRead()) {
    std::printf("%s.shx: %d entries\n", base.c_str(), index.EntryCount());
  } else {
    std::fprintf(stderr, "layerdump: warning: %s\n", index.LastError().c_str());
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
