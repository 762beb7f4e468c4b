#pragma once
// Origins of the nineteen zones of the Japanese plane rectangular coordinate system, as
// packed sexagesimal numbers (degrees * 10000 + minutes * 100 + seconds).

#include <array>
#include <cstddef>
#include <cstdint>

namespace survey {

inline constexpr std::int32_t kFirstZone = 1;
inline constexpr std::int32_t kLastZone = 19;

// Writes the origin's longitude (the central meridian) and latitude, packed, for zones 1
// to 19.  Any other zone writes nothing: both outputs keep the caller's values.
void GetOriginPoint(double& lonPacked, double& latPacked, std::int32_t zone);

// What make (a function of the zone) gives for zone, made for every zone on the first call and
// kept: the conversions' constants of each zone.  Every zone outside 1..19 shares what make
// gives for zone 0.
template <typename Value, Value (*make)(std::int32_t)>
const Value& PerZone(std::int32_t zone) {
  static const std::array<Value, kLastZone + 1> table = [] {
    std::array<Value, kLastZone + 1> t{};
    for (std::int32_t z = 0; z <= kLastZone; ++z) t[static_cast<std::size_t>(z)] = make(z);
    return t;
  }();
  const bool in_table = zone >= kFirstZone && zone <= kLastZone;
  return table[in_table ? static_cast<std::size_t>(zone) : 0];
}

}  // namespace survey
