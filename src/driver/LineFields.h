#pragma once
// The attribute fields a survey line fills in the layer's table, with the widths the
// template layer gives them (tools/make_template.cpp): what a value must fit, and the
// number a numeric field holds once stored.

#include <cstddef>
#include <string_view>

#include "common/NumberText.h"

namespace basMain {

struct LineField {
  std::string_view name;
  std::size_t width_bytes;  // text fields: code page 932 bytes; numeric: characters
  int decimals;             // numeric fields only
};

inline constexpr LineField kStartNameField = {"S_KIJYUN", 20, 0};
inline constexpr LineField kStartAngleField = {"S_HEIKIN", 16, 10};
inline constexpr LineField kEndNameField = {"E_KIJYUN", 20, 0};
inline constexpr LineField kEndAngleField = {"E_HEIKIN", 16, 10};
inline constexpr LineField kSideLengthField = {"HENCYO", 12, 3};
inline constexpr LineField kReducedDistanceField = {"KYUMEN", 12, 3};
inline constexpr LineField kUserField = {"USER", 20, 0};

// The number a numeric field holds after the attribute text of value (15 significant
// digits) is written with the field's decimals: what a reader of the table gets back.
inline double StoredFieldNumber(double value, const LineField& field) {
  return numtext::ReadNumber(
      numtext::FormatFixed(numtext::ReadNumber(numtext::FormatGeneral(value)), field.decimals));
}

}  // namespace basMain
