#pragma once
// The features a batch of survey lines adds to the layer, given line by line to the edit
// session (edit::LineSource) from what the check of each line kept of it: the polyline of
// its two converted points and the attribute values its attribute string carries.  A batch
// keeps these few numbers per line between the check and the write instead of computing
// every line again or holding its rows.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/MapPoint.h"
#include "driver/SurveyLine.h"
#include "edit/LineSource.h"

namespace basMain {

// What storing a computed line needs of it.  The names are views: of the input, or of the
// SurveyLine it was taken from, which must outlive it.
struct StoredLine {
  std::array<MapPoint, 2> geographic{};  // longitude as X, latitude as Y; start first
  double start_angle_deg = 0.0;
  double end_angle_deg = 0.0;
  double side_length_m = 0.0;
  double reduced_distance_m = 0.0;
  std::string_view start_name;
  std::string_view end_name;
};

// Names as line has them; the second form takes them from the line as given.
StoredLine KeepForStoring(const SurveyLine& line);
StoredLine KeepForStoring(const SurveyLine& line, const LineInput& input);

// The line as an attribute string for clsEdit::AddLine: "MOUZU=ID=start_end", then one
// "KEY=value" item a field, tab-separated, the numbers at 15 significant digits.  The same
// row LineRows gives.
std::string AttributeString(const SurveyLine& line, std::string_view user);

class LineRows final : public edit::LineSource {
 public:
  // user is every line's user; lines must outlive the object.
  LineRows(std::string_view user, std::span<const StoredLine> lines);

  std::size_t LineCount() const override { return lines_.size(); }
  std::span<const MapPoint> LinePoints(std::size_t k) const override { return lines_[k].geographic; }
  std::size_t FedRowCount() const override { return lines_.size(); }
  std::span<const std::string_view> RowKeys() const override;
  void RowValues(std::size_t k, std::span<table::FedValue> values) const override;
  bool RowsFromAnyThread() const override { return true; }  // reads the kept lines only

 private:
  std::string_view user_;
  std::span<const StoredLine> lines_;
};

}  // namespace basMain
