#pragma once
// Forward transverse Mercator (Gauss-Krueger) of the Japanese plane rectangular coordinate
// system on GRS-80: latitude and longitude (decimal degrees, JGD2011) to plane X (north) and
// Y (east) in metres of a zone.  Krueger's series in the third flattening n to n^6
// (conformal latitude, then the rectifying-sphere mapping summed by complex Clenshaw), the
// zone origin decoded exactly as the inverse (PlaneToGeographic.h) decodes it.
// Against PROJ 9.1 (+proj=tmerc of EPSG:6669..6687) in all nineteen zones, |X| and |Y| up to
// 300 km from the origin and the central meridian: within 0.01 um; the inverse then the
// forward returns the plane point within 1 um (the inverse's own series error).

#include <cstdint>
#include <optional>

#include "survey/SurveyError.h"

namespace survey {

struct PlaneCoordinates {
  double X = 0.0;  // metres north of the zone origin
  double Y = 0.0;  // metres east of the central meridian
};

// What one conversion gives: the point, or the fault that stopped it (point is then 0, 0).
struct PlaneConversion {
  PlaneCoordinates point;
  std::optional<ArithmeticFault> fault;
};

// The conversion itself; never throws.  Latitude outside [-90, 90] or either angle not
// finite is kInvalidCall; any result leaving the double range is kOverflow (near the equator
// 90 degrees from the central meridian the projection grows without bound).  A zone outside
// 1..19 converts to the origin latitude 0, longitude 0, as the inverse does.
PlaneConversion ConvertGeographicToPlane(double lat_deg, double lon_deg, std::int32_t zone);
// The same, throwing SurveyError for the fault.
PlaneCoordinates GeographicToPlane(double lat_deg, double lon_deg, std::int32_t zone);
// The same with every intermediate result tested: what the conversion falls back to outside
// the bounds where the tests are provably redundant; bit for bit the same results.
PlaneCoordinates GeographicToPlaneChecked(double lat_deg, double lon_deg, std::int32_t zone);

}  // namespace survey
