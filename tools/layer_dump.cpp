// Prints a layer as the engine reads it: the main file's header and every shape with its
// vertices, and the table row of each feature.  For looking at a run's result.
//
// usage: layerdump LAYER_BASE_PATH        (for example: build/bin/a/kobrant)

#include <cstdio>
#include <string>

#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: layerdump LAYER_BASE_PATH\n", stderr);
    return 2;
  }
  const std::string base = argv[1];
  clsMainFile shapes;
  clsDbfFile table;
  if (!shapes.Init(base + ".shp") || !shapes.FileRead()) {
    std::fprintf(stderr, "layerdump: cannot read %s.shp\n", base.c_str());
    return 1;
  }
  if (!table.Init(base + ".dbf") || !table.FileRead()) {
    std::fprintf(stderr, "layerdump: cannot read %s.dbf\n", base.c_str());
    return 1;
  }
  const clsMainFileHeader& header = *shapes.FileHeader();
  std::printf("%s.shp: shape type %d, %d records, bounds (%.10f %.10f) - (%.10f %.10f)\n", base.c_str(),
              header.ShapeType, shapes.RecordCount(), header.Xmin, header.Ymin, header.Xmax, header.Ymax);
  for (std::int32_t i = 1; i <= shapes.RecordCount(); ++i) {
    std::printf("feature %d:", i);
    if (const auto point = shapes.PointRecord(i)) {
      std::printf(" POINT (%.10f %.10f)", point->X, point->Y);
    } else if (const auto line = shapes.LineRecord(i)) {
      std::printf(" %d parts,", line->PartsCount);
      for (const clsPoint& vertex : line->Points) std::printf(" (%.10f %.10f)", vertex.X, vertex.Y);
    }
    std::printf("\n");
    for (const clsDbfField& field : table.Fields()) {
      const std::optional<std::string> value = table.Value(i, field.FieldName);
      std::printf("  %-10s [%s]\n", field.FieldName.c_str(), value ? value->c_str() : "");
    }
  }
  return 0;
}
