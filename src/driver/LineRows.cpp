#include "driver/LineRows.h"

#include "common/NumberText.h"
#include "driver/LineFields.h"

namespace basMain {
namespace {

// The fields a line fills, in the order RowValues gives them; the table numbers the rows.
constexpr std::array<std::string_view, 7> kKeys = {
    kStartNameField.name,  kStartAngleField.name,      kEndNameField.name, kEndAngleField.name,
    kSideLengthField.name, kReducedDistanceField.name, kUserField.name,
};

}  // namespace

StoredLine KeepForStoring(const SurveyLine& line) {
  StoredLine kept;
  for (std::size_t i = 0; i < kept.geographic.size(); ++i) {
    kept.geographic[i] = line.geographic.Item(static_cast<long>(i) + 1);
  }
  kept.start_angle_deg = line.start_angle_deg;
  kept.end_angle_deg = line.end_angle_deg;
  kept.side_length_m = line.side_length_m;
  kept.reduced_distance_m = line.reduced_distance_m;
  kept.start_name = line.start.name;
  kept.end_name = line.end.name;
  return kept;
}

StoredLine KeepForStoring(const SurveyLine& line, const LineInput& input) {
  StoredLine kept = KeepForStoring(line);
  kept.start_name = input.start_name;
  kept.end_name = input.end_name;
  return kept;
}

LineRows::LineRows(std::string_view user, std::span<const StoredLine> lines) : user_(user), lines_(lines) {}

std::span<const std::string_view> LineRows::RowKeys() const { return kKeys; }

void LineRows::RowValues(std::size_t k, std::span<std::string_view> values) const {
  const StoredLine& line = lines_[k];
  // The numbers as the attribute string writes them (15 significant digits); the table
  // then gives each its field's decimals.
  numbers_[0] = numtext::FormatGeneral(line.start_angle_deg);
  numbers_[1] = numtext::FormatGeneral(line.end_angle_deg);
  numbers_[2] = numtext::FormatGeneral(line.side_length_m);
  numbers_[3] = numtext::FormatGeneral(line.reduced_distance_m);
  values[0] = line.start_name;
  values[1] = numbers_[0];
  values[2] = line.end_name;
  values[3] = numbers_[1];
  values[4] = numbers_[2];
  values[5] = numbers_[3];
  values[6] = user_;
}

}  // namespace basMain
