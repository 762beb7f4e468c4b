#pragma once
// Origins of the nineteen zones of the Japanese plane rectangular coordinate system, as
// packed sexagesimal numbers (degrees * 10000 + minutes * 100 + seconds).

#include <cstdint>

namespace survey {

inline constexpr std::int32_t kFirstZone = 1;
inline constexpr std::int32_t kLastZone = 19;

// Writes the origin's longitude (the central meridian) and latitude, packed, for zones 1
// to 19.  Any other zone writes nothing: both outputs keep the caller's values.
void GetOriginPoint(double& lonPacked, double& latPacked, std::int32_t zone);

}  // namespace survey
