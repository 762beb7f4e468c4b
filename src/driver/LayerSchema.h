#pragma once
// The layer every run writes: its name, its shape type and the columns of its table.  The
// template tool builds the empty layer from this and the run checks the template against
// it before copying anything.

#include <array>
#include <cstdint>
#include <string_view>

#include "shape/ShapeLayout.h"

namespace basMain {

inline constexpr std::string_view kLayerName = "kobrant";
inline constexpr std::int32_t kLayerShapeType = shape::layout::kShapePolyline;

struct LayerField {
  std::string_view name;
  char type;                 // dBASE type letter
  std::uint8_t width_bytes;  // text fields: code page 932 bytes; numeric: characters
  std::uint8_t decimals;     // numeric fields only
};

// The columns one by one: the run fills them by these names and checks its values against
// these widths.  ID is the table's automatic number.
inline constexpr LayerField kIdField = {"ID", 'N', 10, 0};
inline constexpr LayerField kStartNameField = {"S_KIJYUN", 'C', 20, 0};
inline constexpr LayerField kStartAngleField = {"S_HEIKIN", 'N', 16, 10};
inline constexpr LayerField kEndNameField = {"E_KIJYUN", 'C', 20, 0};
inline constexpr LayerField kEndAngleField = {"E_HEIKIN", 'N', 16, 10};
inline constexpr LayerField kSideLengthField = {"HENCYO", 'N', 12, 3};
inline constexpr LayerField kReducedDistanceField = {"KYUMEN", 'N', 12, 3};
inline constexpr LayerField kUserField = {"USER", 'C', 20, 0};

// The line's attributes, in column order.
inline constexpr std::array<LayerField, 8> kLayerFields = {
    kIdField,       kStartNameField,  kStartAngleField,      kEndNameField,
    kEndAngleField, kSideLengthField, kReducedDistanceField, kUserField,
};

}  // namespace basMain
