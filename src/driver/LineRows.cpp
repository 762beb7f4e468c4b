#include "driver/LineRows.h"

#include "common/NumberText.h"
#include "driver/LayerSchema.h"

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

std::string AttributeString(const SurveyLine& line, std::string_view user) {
  const StoredLine kept = KeepForStoring(line);
  const LineRows rows(user, {&kept, 1});
  std::array<table::FedValue, kKeys.size()> values;
  rows.RowValues(0, values);
  // The line id leads under a key with two "=", which no field takes: it names the row in
  // the string without reaching the table.
  std::string text = "MOUZU=ID=";
  text.append(kept.start_name).append("_").append(kept.end_name);
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    text.append("\t").append(kKeys[i]).append("=");
    if (const double* number = std::get_if<double>(&values[i])) {
      text.append(numtext::FormatGeneral(*number));
    } else {
      text.append(std::get<std::string_view>(values[i]));
    }
  }
  return text;
}

LineRows::LineRows(std::string_view user, std::span<const StoredLine> lines) : user_(user), lines_(lines) {}

std::span<const std::string_view> LineRows::RowKeys() const { return kKeys; }

void LineRows::RowValues(std::size_t k, std::span<table::FedValue> values) const {
  const StoredLine& line = lines_[k];
  values[0] = line.start_name;
  values[1] = line.start_angle_deg;
  values[2] = line.end_name;
  values[3] = line.end_angle_deg;
  values[4] = line.side_length_m;
  values[5] = line.reduced_distance_m;
  values[6] = user_;
}

}  // namespace basMain
