#pragma once
// The layer every run writes: its name, its shape type and the columns of its table.  The
// template tool builds the empty layer from this and the run checks the template against
// it before copying anything.

#include <array>
#include <cstdint>
#include <string_view>

namespace basMain {

inline constexpr std::string_view kLayerName = "kobrant";
// Polyline (shape type 3 of the shape-file format).
inline constexpr std::int32_t kLayerShapeType = 3;

struct LayerField {
  std::string_view name;
  char type;  // dBASE type letter
  std::uint8_t width_bytes;
  std::uint8_t decimals;
};

// The line's attributes, in column order.  ID is the table's automatic number.
inline constexpr std::array<LayerField, 8> kLayerFields = {{
    {"ID", 'N', 10, 0},
    {"S_KIJYUN", 'C', 20, 0},
    {"S_HEIKIN", 'N', 16, 10},
    {"E_KIJYUN", 'C', 20, 0},
    {"E_HEIKIN", 'N', 16, 10},
    {"HENCYO", 'N', 12, 3},
    {"KYUMEN", 'N', 12, 3},
    {"USER", 'C', 20, 0},
}};

}  // namespace basMain
