#pragma once
// Where a computed point may lie: the area of use of JGD2011 (EPSG:6668), outside which a
// result is no valid survey point, and the area of use of each plane rectangular zone
// (EPSG:6669..6687), outside which a point is suspect but still computable.

#include <cstdint>

namespace survey {

// A box of longitudes and latitudes, decimal degrees, edges included.
struct GeographicBox {
  double west_deg = 0.0;
  double south_deg = 0.0;
  double east_deg = 0.0;
  double north_deg = 0.0;
  bool Contains(double lat_deg, double lon_deg) const {
    return lat_deg >= south_deg && lat_deg <= north_deg && lon_deg >= west_deg && lon_deg <= east_deg;
  }
};

// The EPSG code of a zone's projected system (6669 for zone 1 ... 6687 for zone 19); 0 for
// any other zone.
std::int32_t ZoneEpsgCode(std::int32_t zone);

// The area of use of zone 1..19; nullptr for any other zone.
const GeographicBox* ZoneAreaOfUse(std::int32_t zone);

// The area of use of JGD2011 itself.
const GeographicBox& Jgd2011AreaOfUse();

// A latitude in [-90, 90] and a longitude in [-180, 180], both finite.
bool IsValidLatLon(double lat_deg, double lon_deg);

// The zone's Roman numeral ("IX" for 9), as surveyors name the zones; "?" outside 1..19.
const char* ZoneNumeral(std::int32_t zone);

}  // namespace survey
