#include "survey/PlaneToGeographic.h"

#include <cmath>
#include <string>

#include "platform/Messages.h"
#include "platform/Process.h"
#include "survey/ArcHelpers.h"
#include "survey/CheckedDouble.h"
#include "survey/Ellipsoid.h"
#include "survey/SurveyConstants.h"
#include "survey/SurveyError.h"
#include "survey/ZoneOrigin.h"

namespace survey {

GeographicPoint PlaneToGeographic(double X, double Y, std::int32_t zone) {
  using Num = CheckedDouble;

  // Preparation: constants of GRS-80 and the zone origin.  None of this can fail.
  const EllipsoidDerived ell = DeriveGrs80();
  const ArcCoefficients k = ComputeArcCoefficients(ell.e2);
  double lon_packed = 0.0;
  double lat_packed = 0.0;
  GetOriginPoint(lon_packed, lat_packed, zone);
  const double phi0 = Dms2degOrThrow(lat_packed) * kDegToRad;
  const double lambda0 = Dms2degOrThrow(lon_packed) * kDegToRad;

  // From here on every result is checked (Num).  MeridS handles its own failures.
  double s0 = 0.0;
  MeridS(phi0, ell.a1e2, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I, s0);
  const Num st = Num(X) / kM0 + s0;

  // Footpoint latitude: Halley's method on S(phi) - St.
  const Num e2 = ell.e2;
  const Num a = ell.a;
  Num phi = phi0;
  double s = 0.0;
  std::int16_t i = 0;
  for (;;) {
    ++i;
    const Num p = phi;
    MeridS(phi.value(), ell.a1e2, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I, s);
    const Num d = Num(s) - st;
    const Num sin_phi = Sin(phi);
    const Num cos_phi = Cos(phi);
    const Num q = Num(1.0) - e2 * sin_phi * sin_phi;
    const Num n = Pow(q, 1.5) * (d + d);
    const Num r = Num(3.0) * e2 * d * sin_phi * cos_phi * Sqrt(q) - Num(2.0) * a * (Num(1.0) - e2);
    phi = n / r + phi;
    if (i >= kMaxFootpointPasses) {
      platform::ShowMessage(kNoConvergenceMessage, platform::ExecutableName(), platform::MessageIcon::kNone);
    }
    if (Abs(phi - p).value() < kFootpointTolerance || i >= kMaxFootpointPasses) break;
  }
  const Num phi1 = phi;

  // Series quantities at the footpoint.
  const Num t = Tan(phi1);
  const Num t2 = t * t;
  const Num t4 = t2 * t2;
  const Num t6 = t4 * t2;
  const Num cos_phi1 = Cos(phi1);
  const Num eta2 = Num(ell.ep2) * cos_phi1 * cos_phi1;
  const Num n1 = Num(ell.c) / Sqrt(Num(1.0) + eta2);
  const Num nc = n1 * cos_phi1;
  const Num yp = Num(Y) / kM0;

  // Latitude, highest power first.
  Num lat = Pow(yp, 8) * (Num(1385) + 3633 * t2 + 4095 * t4 + 1575 * t6) / (Pow(n1, 8) * 40320);
  lat = lat - Pow(yp, 6) * (Num(61) + 90 * t2 + 45 * t4 + 107 * eta2 - 162 * t2 * eta2 - 45 * t4 * eta2) /
                  (Pow(n1, 6) * 720);
  lat = lat + Pow(yp, 4) *
                  (Num(5) + 3 * t2 + 6 * eta2 - 6 * t2 * eta2 - 3 * Pow(eta2, 2) - 9 * t2 * Pow(eta2, 2)) /
                  (Pow(n1, 4) * 24);
  lat = lat - Pow(yp, 2) * (Num(1) + eta2) / (Pow(n1, 2) + Pow(n1, 2));
  const Num phi_result = lat * t + phi1;

  // Longitude, highest power first.
  Num lon = -Pow(yp, 7) * (Num(61) + 662 * t2 + 1320 * t4 + 720 * t6) / (Pow(n1, 6) * 5040 * nc);
  lon = lon + Pow(yp, 5) * (Num(5) + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * t2 * eta2) / (Pow(n1, 4) * 120 * nc);
  lon = lon - Pow(yp, 3) * (Num(1) + 2 * t2 + eta2) / (Pow(n1, 2) * 6 * nc);
  lon = lon + Num(1) / nc * yp;
  const Num lambda_result = lon + lambda0;

  // Meridian convergence.
  Num conv = Pow(yp, 5) * (Num(1) + t2) * (Num(2) + 3 * t2) / (Pow(n1, 5) * 15);
  conv = conv - Pow(yp, 3) * (Num(1) + t2 - eta2) / (Pow(n1, 3) * 3);
  conv = conv + Num(1) / n1 * Y / kM0;
  const Num gamma = conv * t;

  GeographicPoint result;
  result.Lat = (phi_result * kRadToDeg).value();
  result.Lon = (lambda_result * kRadToDeg).value();
  result.Conv = (-gamma * kRadToDeg).value();
  result.passes = i;
  return result;
}

bool SD0_TKXY2BL(double X, double Y, double& Lat, double& Lon, double& Conv, std::int32_t zone) {
  try {
    const GeographicPoint point = PlaneToGeographic(X, Y, zone);
    // Written only once all three are formed: a failure leaves the caller's values intact.
    Lat = point.Lat;
    Lon = point.Lon;
    Conv = point.Conv;
    return true;
  } catch (const SurveyError& error) {
    std::string text;
    if (error.fault() == ArithmeticFault::kOverflow) {
      text = kOverflowMessage;
    } else {
      text = error.what();
      text += kOtherFailureMessage;
    }
    platform::ShowMessage(text, platform::ExecutableName(), platform::MessageIcon::kNone);
    return false;
  }
}

}  // namespace survey
