#pragma once
// Inverse transverse Mercator (Gauss-Krueger) of the Japanese plane rectangular coordinate
// system on GRS-80: plane X (north) and Y (east) in metres of a zone to latitude, longitude
// and meridian convergence in decimal degrees.  The footpoint latitude is found by Halley
// iteration on the meridian arc; the rest are power series in Y, evaluated in a fixed order
// so that results are reproducible to the last bit.  Within the zones' extent (a few hundred
// km from the origin) it agrees with PROJ's EPSG:66xx -> EPSG:6668 to about 1e-12 degrees.

#include <cstdint>
#include <string>

#include "survey/SurveyError.h"

namespace survey {

// Passes the footpoint iteration makes at most; the last one shows kNoConvergenceMessage.
inline constexpr int kMaxFootpointPasses = 101;
// The iteration stops once the latitude moves less than this, radians.
inline constexpr double kFootpointTolerance = 1e-14;

inline constexpr const char* kNoConvergenceMessage = "異性緯度を求めるのに収束しません。";
inline constexpr const char* kOverflowMessage =
    "入力されたX,Yの値に問題があります。計算は行いません。 in SD0_TKXY2BL";
// Shown after the failure's own description, with no separator.
inline constexpr const char* kOtherFailureMessage =
    "入力されたX,Yの値に問題があると思われます。計算は行いません。 in SD0_TKXY2BL";

struct GeographicPoint {
  double Lat = 0.0;         // decimal degrees, north positive
  double Lon = 0.0;         // decimal degrees, east positive
  double Conv = 0.0;        // meridian convergence with reversed sign, decimal degrees
  std::int16_t passes = 0;  // passes of the footpoint iteration; kMaxFootpointPasses: not converged
};

// The conversion itself.  Throws SurveyError at the first arithmetic result that is not
// finite; shows kNoConvergenceMessage when the iteration reaches its last pass (and goes on).
GeographicPoint PlaneToGeographic(double X, double Y, std::int32_t zone);
// The same with every intermediate result tested: what PlaneToGeographic falls back to
// outside the bounds where the tests are provably redundant; bit for bit the same results.
GeographicPoint PlaneToGeographicChecked(double X, double Y, std::int32_t zone);

// Converts one point.  On success writes Lat, Lon, Conv and returns true.  On failure shows
// the failure's message titled with the program's name, writes none of the outputs and
// returns false.  A zone outside 1..19 converts from latitude 0, longitude 0.
// The message SD0_TKXY2BL shows for a failure of the conversion.
std::string ConversionFailureMessage(const SurveyError& error);

bool SD0_TKXY2BL(double X, double Y, double& Lat, double& Lon, double& Conv, std::int32_t zone);

}  // namespace survey
