#pragma once
// Checks, straight from the bytes and independently of the engine, that the three files of
// a layer are whole and agree: every length field matches the file, the index points at
// every main-file record, and the table has one row per record.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace test::support {

struct LayerState {
  bool consistent = false;
  std::string problem;  // why not, when not consistent
  int records = 0;
};

// base is the path without extension ("folder/kobrant").
LayerState CheckLayer(const std::string& base);

// The rows of a table as raw field bytes (no decoding, padding kept), by field name.
std::vector<std::map<std::string, std::string>> ReadTableRows(const std::string& dbf_path);

// The vertices (x, y) of every polyline or polygon record of a main file, in order.
std::vector<std::vector<std::pair<double, double>>> ReadShapeVertices(const std::string& shp_path);

// Copies the program's template layer (bin/NewData/kobrant.*) into folder as name.*,
// with the shape type in both headers set to shape_type.
void CopyTemplateLayer(const std::string& folder, const std::string& name = "kobrant", int shape_type = 3);

}  // namespace test::support
