#pragma once
// Reads a point list, "NAME,X,Y[,H]" a line (plane X north, Y east, metres; H is read and
// not used), by the input's rules: CSV with quotes when the first data line holds a comma,
// else blank-separated; "#" lines and blank lines skipped; a first line of column names only
// (NAME X Y H) is a header.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/KnownPoints.h"

namespace basMain {

struct PointListRecords {
  std::unique_ptr<std::string> names;  // the points' names, which they view
  std::vector<KnownPoint> points;      // file left 0: KnownPoints sets it
  std::vector<std::string> errors;     // "FILE:LINE: FIELD: what"
};

// text is UTF-8 (decoded already); label names the file in messages.
PointListRecords ReadPointList(std::string_view text, std::string_view label);

}  // namespace basMain
