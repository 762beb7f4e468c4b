#include "survey/ZoneOrigin.h"

#include <array>

namespace survey {
namespace {

struct PackedOrigin {
  double lon_packed;  // central meridian, DDDMMSS
  double lat_packed;  // latitude of origin, DDMMSS
};

// MLIT notification No. 9 of 2002; identical to the EPSG:6669..6687 definitions.
constexpr std::array<PackedOrigin, 19> kOrigins = {{
    {1293000, 330000},  // I     33N 129d30'E
    {1310000, 330000},  // II    33N 131d00'E
    {1321000, 360000},  // III   36N 132d10'E
    {1333000, 330000},  // IV    33N 133d30'E
    {1342000, 360000},  // V     36N 134d20'E
    {1360000, 360000},  // VI    36N 136d00'E
    {1371000, 360000},  // VII   36N 137d10'E
    {1383000, 360000},  // VIII  36N 138d30'E
    {1395000, 360000},  // IX    36N 139d50'E
    {1405000, 400000},  // X     40N 140d50'E
    {1401500, 440000},  // XI    44N 140d15'E
    {1421500, 440000},  // XII   44N 142d15'E
    {1441500, 440000},  // XIII  44N 144d15'E
    {1420000, 260000},  // XIV   26N 142d00'E
    {1273000, 260000},  // XV    26N 127d30'E
    {1240000, 260000},  // XVI   26N 124d00'E
    {1310000, 260000},  // XVII  26N 131d00'E
    {1360000, 200000},  // XVIII 20N 136d00'E
    {1540000, 260000},  // XIX   26N 154d00'E
}};

}  // namespace

void GetOriginPoint(double& lonPacked, double& latPacked, std::int32_t zone) {
  if (zone < kFirstZone || zone > kLastZone) return;
  const PackedOrigin& origin = kOrigins[static_cast<std::size_t>(zone - kFirstZone)];
  lonPacked = origin.lon_packed;
  latPacked = origin.lat_packed;
}

}  // namespace survey
