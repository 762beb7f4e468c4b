#pragma once
// Inverse transverse Mercator (Gauss-Krueger) of the Japanese plane rectangular coordinate
// system on GRS-80: plane X (north) and Y (east) in metres of a zone to latitude, longitude
// and meridian convergence in decimal degrees.  The footpoint latitude is found by Halley
// iteration on the meridian arc (ArcHelpers.h); latitude, longitude and convergence are the
// classical Gauss-Krueger power series in the reduced easting y' = Y / m0 (latitude to y'^8,
// LatitudeSeries.h; longitude to y'^7; convergence to y'^5), evaluated in a fixed order so
// that results are reproducible to the last bit.
// Against PROJ 9.1 (cs2cs EPSG:6668+zone -> EPSG:6668), on a 10 km grid |X| <= 300 km,
// |Y| <= 160 km in zones I, VII, IX, XI, XIII, XVI and XIX: within 1e-12 degrees (1e-7 m),
// most of it the packed zone origins decoding a few 1e-13 degrees off; zone VII out to
// |X| 600 km, |Y| 300 km: within 1.3e-11 degrees (1e-6 m).

#include <cstdint>
#include <optional>
#include <string>

#include "survey/SurveyError.h"

namespace survey {

// Passes the footpoint iteration makes at most.  A conversion that reaches the last one has
// not converged: it goes on to a result, and whoever runs it shows kNoConvergenceMessage.
inline constexpr int kMaxFootpointPasses = 101;
// The iteration stops once the latitude moves less than this, radians.
inline constexpr double kFootpointTolerance = 1e-14;

// The conversion's messages; it returns what they report and shows none of them.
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

// What one conversion gives: the point, or the fault that stopped it.  point.passes counts
// the footpoint passes completed either way; the other members of point are meaningful
// only without a fault.
struct PointConversion {
  GeographicPoint point;
  std::optional<ArithmeticFault> fault;
};

// True when the iteration ran out of passes: the moment to show kNoConvergenceMessage.
inline constexpr bool ReachedLastPass(int passes) { return passes >= kMaxFootpointPasses; }

// The conversion itself; never throws.  A zone outside 1..19 converts from latitude 0,
// longitude 0.
PointConversion ConvertPlaneToGeographic(double X, double Y, std::int32_t zone);
// The same, throwing SurveyError for the fault.
GeographicPoint PlaneToGeographic(double X, double Y, std::int32_t zone);
// The same with every intermediate result tested (throws at the first one that is not
// finite): what the conversion falls back to outside the bounds where the tests are
// provably redundant; bit for bit the same results.
GeographicPoint PlaneToGeographicChecked(double X, double Y, std::int32_t zone);

// The message shown for a failure of the conversion.
std::string ConversionFailureMessage(const SurveyError& error);

}  // namespace survey
