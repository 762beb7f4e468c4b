#include "survey/PlaneToGeographic.h"

#include <array>
#include <cmath>
#include <string>
#include <type_traits>

#include "survey/ArcHelpers.h"
#include "survey/CheckedDouble.h"
#include "survey/Ellipsoid.h"
#include "survey/LatitudeSeries.h"
#include "survey/SurveyConstants.h"
#include "survey/SurveyError.h"
#include "survey/ZoneOrigin.h"

namespace survey {

namespace {

// Everything of a zone that does not depend on the point, computed once exactly as the
// conversion would compute it on every call.
struct ZoneConstants {
  EllipsoidDerived ell;
  ArcCoefficients k;
  double phi0 = 0.0;       // latitude of origin, radians
  double lambda0 = 0.0;    // central meridian, radians
  double s0 = 0.0;         // meridian arc from the equator to phi0, metres
  double three_e2 = 0.0;   // 3 e^2, the leading factor of the Halley denominator
  double two_a_1e2 = 0.0;  // 2 a (1 - e^2), its constant part, metres
};

ZoneConstants MakeZoneConstants(std::int32_t zone) {
  ZoneConstants z;
  z.ell = DeriveGrs80();
  z.k = ComputeArcCoefficients(z.ell.e2);
  // A zone outside the table keeps the origin at 0, 0.
  double lon_packed = 0.0;
  double lat_packed = 0.0;
  GetOriginPoint(lon_packed, lat_packed, zone);
  z.phi0 = Dms2degOrThrow(lat_packed) * kDegToRad;
  z.lambda0 = Dms2degOrThrow(lon_packed) * kDegToRad;
  MeridS(z.phi0, z.ell.a1e2, z.k.A, z.k.B, z.k.C, z.k.D, z.k.E, z.k.F, z.k.G, z.k.H, z.k.I, z.s0);
  // Formed as the denominator's left-to-right evaluation forms them.
  z.three_e2 = 3.0 * z.ell.e2;
  z.two_a_1e2 = 2.0 * z.ell.a * (1.0 - z.ell.e2);
  return z;
}

const ZoneConstants& ConstantsFor(std::int32_t zone) {
  return PerZone<ZoneConstants, MakeZoneConstants>(zone);
}

// Beyond this latitude magnitude (radians) the iteration is running wild; there the arc is
// evaluated literally so that failures behave exactly as MeridS's own.
constexpr double kFastArcLimitRad = 8.0;

// MeridS for |phi| <= kFastArcLimitRad, given sin phi and cos phi: the multiple-angle sines
// come from double- and sum-angle identities (few dependent steps, no further calls to sin)
// instead of eight calls to sin.  The terms are summed in MeridS's order; the result
// differs from MeridS by a few units in the last place.
double MeridianArcFast(double phi, double sin_phi, double cos_phi, const ZoneConstants& z) {
  const ArcCoefficients& k = z.k;
  const double s2 = 2.0 * sin_phi * cos_phi;
  const double c2 = (cos_phi - sin_phi) * (cos_phi + sin_phi);
  const double s4 = 2.0 * s2 * c2;
  const double c4 = (c2 - s2) * (c2 + s2);
  const double s6 = s4 * c2 + c4 * s2;
  const double c6 = c4 * c2 - s4 * s2;
  const double s8 = 2.0 * s4 * c4;
  const double c8 = (c4 - s4) * (c4 + s4);
  const double s10 = s8 * c2 + c8 * s2;
  const double s12 = s8 * c4 + c8 * s4;
  const double s14 = s8 * c6 + c8 * s6;
  const double s16 = 2.0 * s8 * c8;
  double s = k.I / 16.0 * s16;
  s = s - k.H / 14.0 * s14;
  s = k.G / 12.0 * s12 + s;
  s = s - k.F / 10.0 * s10;
  s = k.E / 8.0 * s8 + s;
  s = s - k.D / 6.0 * s6;
  s = k.C / 4.0 * s4 + s;
  s = s - k.B / 2.0 * s2;
  s = phi * k.A + s;
  return s * z.ell.a1e2;
}

// Plain doubles in the bounded fast evaluation: the same operations as CheckedDouble.
inline double Value(double x) { return x; }
inline double Value(CheckedDouble x) { return x.value(); }
inline double Sqrt(double x) { return std::sqrt(x); }
inline double Sin(double x) { return std::sin(x); }
inline double Cos(double x) { return std::cos(x); }
inline double Abs(double x) { return std::fabs(x); }

// Inputs up to this magnitude (metres) take the unchecked evaluation; see PlaneToGeographic.
constexpr double kUncheckedInputLimitM = 1e7;

// The conversion on Num = CheckedDouble (every result tested) or Num = double (no tests;
// gives up, returning false, wherever the bounds that make the tests redundant do not
// hold).  Both perform the same operations in the same order.  result.passes counts the
// passes completed so far, also when a later step throws.
template <typename Num>
bool Evaluate(double X, double Y, std::int32_t zone, GeographicPoint& result) {
  constexpr bool kChecked = std::is_same_v<Num, CheckedDouble>;
  const ZoneConstants& z = ConstantsFor(zone);
  const ArcCoefficients& k = z.k;

  // From here on every result is checked when Num is CheckedDouble.  MeridS handles its
  // own failures.
  const Num st = Num(X) / kM0 + z.s0;

  // Footpoint latitude, where the meridian arc S(phi) equals St: Halley's method on
  // S(phi) - St, S' and S'' in closed form.
  const Num e2 = z.ell.e2;
  Num phi = z.phi0;
  double s = 0.0;
  std::int16_t i = 0;
  for (;;) {
    ++i;
    const Num p = phi;
    const Num sin_phi = Sin(phi);
    const Num cos_phi = Cos(phi);
    if (std::fabs(Value(phi)) <= kFastArcLimitRad) {
      s = MeridianArcFast(Value(phi), Value(sin_phi), Value(cos_phi), z);
    } else if constexpr (kChecked) {
      MeridS(Value(phi), z.ell.a1e2, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I, s);
    } else {
      return false;
    }
    const Num d = Num(s) - st;
    const Num q = Num(1.0) - e2 * sin_phi * sin_phi;
    const Num sqrt_q = Sqrt(q);
    const Num n = q * sqrt_q * (d + d);  // q^1.5 * 2d
    const Num r = Num(z.three_e2) * d * sin_phi * cos_phi * sqrt_q - z.two_a_1e2;
    phi = n / r + phi;
    result.passes = i;
    if constexpr (!kChecked) {
      if (i >= kMaxFootpointPasses) return false;  // beyond the bounds: the checked run decides
    }
    if (Value(Abs(phi - p)) < kFootpointTolerance || i >= kMaxFootpointPasses) break;
  }
  if constexpr (!kChecked) {
    if (!(std::fabs(Value(phi)) <= kFastArcLimitRad)) return false;
  }
  const Num phi1 = phi;

  // Series quantities at the footpoint.
  const Num sin_phi1 = Sin(phi1);
  const Num cos_phi1 = Cos(phi1);
  const Num t = sin_phi1 / cos_phi1;
  const Num t2 = t * t;
  const Num t4 = t2 * t2;
  const Num t6 = t4 * t2;
  const Num eta2 = Num(z.ell.ep2) * cos_phi1 * cos_phi1;
  const Num eta4 = eta2 * eta2;
  const Num n1 = Num(z.ell.c) / Sqrt(Num(1.0) + eta2);
  const Num nc = n1 * cos_phi1;
  const Num yp = Num(Y) / kM0;
  // Whole powers by multiplication; a negative base keeps its sign in the odd ones.
  const Num yp2 = yp * yp;
  const Num yp3 = yp2 * yp;
  const Num yp4 = yp2 * yp2;
  const Num yp5 = yp4 * yp;
  const Num yp6 = yp4 * yp2;
  const Num yp7 = yp6 * yp;
  const Num yp8 = yp4 * yp4;
  const Num n1_2 = n1 * n1;
  const Num n1_3 = n1_2 * n1;
  const Num n1_4 = n1_2 * n1_2;
  const Num n1_5 = n1_4 * n1;
  const Num n1_6 = n1_4 * n1_2;
  const Num n1_8 = n1_4 * n1_4;

  const Num lat = LatitudeSeries<Num>({.yp2 = yp2,
                                       .yp4 = yp4,
                                       .yp6 = yp6,
                                       .yp8 = yp8,
                                       .t2 = t2,
                                       .t4 = t4,
                                       .t6 = t6,
                                       .eta2 = eta2,
                                       .eta4 = eta4,
                                       .n1_2 = n1_2,
                                       .n1_4 = n1_4,
                                       .n1_6 = n1_6,
                                       .n1_8 = n1_8});
  const Num phi_result = lat * t + phi1;

  // Longitude: the series in odd powers of y' to y'^7, highest power first.
  Num lon = -yp7 * (Num(61) + 662 * t2 + 1320 * t4 + 720 * t6) / (n1_6 * 5040 * nc);
  lon = lon + yp5 * (Num(5) + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * t2 * eta2) / (n1_4 * 120 * nc);
  lon = lon - yp3 * (Num(1) + 2 * t2 + eta2) / (n1_2 * 6 * nc);
  lon = lon + Num(1) / nc * yp;
  const Num lambda_result = lon + z.lambda0;

  // Meridian convergence: the series in odd powers of y' to y'^5, times t.
  Num conv = yp5 * (Num(1) + t2) * (Num(2) + 3 * t2) / (n1_5 * 15);
  conv = conv - yp3 * (Num(1) + t2 - eta2) / (n1_3 * 3);
  conv = conv + Num(1) / n1 * Y / kM0;
  const Num gamma = conv * t;

  result.Lat = Value(phi_result * kRadToDeg);
  result.Lon = Value(lambda_result * kRadToDeg);
  result.Conv = Value(-gamma * kRadToDeg);
  return true;
}

}  // namespace

GeographicPoint PlaneToGeographicChecked(double X, double Y, std::int32_t zone) {
  GeographicPoint result;
  Evaluate<CheckedDouble>(X, Y, zone, result);
  return result;
}

// Testing every result costs about a sixth of the time.  The tests are redundant, and
// skipped, when |X|, |Y| <= 1e7 m and every latitude of the iteration stays within
// kFastArcLimitRad (checked as it runs): then sin and cos are bounded, |d| < 1e8 m, so the
// Halley denominator stays near -2a(1 - e^2) and never reaches zero; cos phi1 of a double
// is never exactly zero, and the largest series term (y'^8 t^6 with t up to ~1e19) stays
// below 1e200.  No result can then be non-finite, so the plain evaluation gives the very
// bits the checked one would.  Anything else runs the checked evaluation.
PointConversion ConvertPlaneToGeographic(double X, double Y, std::int32_t zone) {
  PointConversion conversion;
  if (std::fabs(X) <= kUncheckedInputLimitM && std::fabs(Y) <= kUncheckedInputLimitM &&
      Evaluate<double>(X, Y, zone, conversion.point)) {
    return conversion;
  }
  conversion.point = GeographicPoint();
  try {
    Evaluate<CheckedDouble>(X, Y, zone, conversion.point);
  } catch (const SurveyError& error) {
    conversion.fault = error.fault();
  }
  return conversion;
}

GeographicPoint PlaneToGeographic(double X, double Y, std::int32_t zone) {
  const PointConversion conversion = ConvertPlaneToGeographic(X, Y, zone);
  if (conversion.fault) throw SurveyError(*conversion.fault);
  return conversion.point;
}

std::string ConversionFailureMessage(const SurveyError& error) {
  if (error.fault() == ArithmeticFault::kOverflow) return kOverflowMessage;
  std::string text = error.what();
  text += kOtherFailureMessage;
  return text;
}

}  // namespace survey
