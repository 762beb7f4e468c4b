/*
 * Reads point-list text into named points. DataLines yields each data line, and SplitTextFields
 * splits it as CSV or on blanks. A first line made only of column names is skipped, and each
 * coordinate goes through CoordinateProblem. A bad line adds one "label:line: FIELD: what" error
 * and is dropped. Names are appended to one shared string and viewed only after the loop.
 */
#include "driver/PointList.h"

#include <array>

#include "common/MessageText.h"
#include "driver/CommandLine.h"
#include "driver/TextFields.h"
#include "platform/Translation.h"

namespace basMain {
namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;

constexpr std::array<std::string_view, 4> kColumns = {"NAME", "X", "Y", "H"};
constexpr std::size_t kLeastFields = 3;  // NAME X Y

bool IsColumnName(std::string_view field) {
  std::string upper(field);
  // ASCII-only uppercasing, so "name" and "Name" both count as header fields.
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const std::string_view column : kColumns) {
    if (upper == column) return true;
  }
  return false;
}

}  // namespace

PointListRecords ReadPointList(std::string_view text, std::string_view label) {
  PointListRecords out;
  out.names = std::make_unique<std::string>();
  std::vector<std::pair<std::size_t, std::size_t>> name_spans;  // in out.names, a point each
  const auto bad = [&](std::uint32_t line, std::string_view field, const std::string& what) {
    out.errors.push_back(std::string(label) + ":" + std::to_string(line) + ": " + std::string(field) + ": " +
                         what);
  };
  std::vector<std::string> fields;
  bool first = true;
  bool csv = false;
  for (const TextLine& line : DataLines(text)) {
    // The split mode is fixed by the first data line alone, even if that line then fails or turns
    // out to be a header.
    if (first) csv = line.text.find(',') != std::string_view::npos;
    if (const platform::Status problem = SplitTextFields(line.text, csv, fields); !problem.ok()) {
      bad(line.number, "NAME", problem.Message());
      first = false;
      continue;
    }
    if (first) {
      first = false;
      bool header = true;
      for (const std::string& field : fields) header = header && IsColumnName(field);
      if (header) continue;
    }
    if (fields.size() < kLeastFields || fields.size() > kColumns.size()) {
      // The field blamed is the first one missing: two fields name kColumns[2], "Y". Five or more
      // fields name "H".
      bad(line.number, fields.size() < kLeastFields ? kColumns[fields.size()] : "H",
          Format(Tr("the line holds {1} fields; a point is NAME,X,Y or NAME,X,Y,H"),
                 {std::to_string(fields.size())}));
      continue;
    }
    KnownPoint point;
    point.line = line.number;
    if (fields[0].empty()) {
      bad(line.number, "NAME", Tr("empty"));
      continue;
    }
    bool good = true;
    double height_m = 0.0;
    // Field k goes to targets[k - 1]: X to northing, Y to easting. H is parsed into a local and
    // then dropped.
    double* const targets[] = {&point.northing_m, &point.easting_m, &height_m};
    for (std::size_t k = 1; k < fields.size() && good; ++k) {
      if (k == 3 && fields[k].empty()) break;  // no height
      if (const platform::Status problem = CoordinateProblem(fields[k], *targets[k - 1]); !problem.ok()) {
        bad(line.number, kColumns[k], problem.Message());
        good = false;
      }
    }
    if (!good) continue;
    name_spans.emplace_back(out.names->size(), fields[0].size());
    out.names->append(fields[0]);
    out.points.push_back(point);
  }
  // The names stay where they are from here on.
  for (std::size_t k = 0; k < out.points.size(); ++k)
    out.points[k].name = std::string_view(*out.names).substr(name_spans[k].first, name_spans[k].second);
  return out;
}

}  // namespace basMain
