#include "survey/GeographicToPlane.h"

#include <array>
#include <cmath>
#include <type_traits>

#include "survey/ArcHelpers.h"
#include "survey/CheckedDouble.h"
#include "survey/Ellipsoid.h"
#include "survey/SurveyConstants.h"
#include "survey/ZoneOrigin.h"

namespace survey {

namespace {

// Terms of Krueger's series kept: alpha_1 .. alpha_6, so the truncation error (order n^7,
// n about 1.7e-3) is far below a nanometre anywhere in Japan.
constexpr int kKruegerOrder = 6;

// The ellipsoid's part of the projection, the same for every zone.
struct Projection {
  double e = 0.0;                                 // first eccentricity
  double scaled_radius = 0.0;                     // m0 times the rectifying radius A, metres
  std::array<double, kKruegerOrder + 1> alpha{};  // alpha[1..6]; alpha[0] unused
};

// Krueger's coefficients in powers of n (Karney, J. Geodesy 85 (2011), eq. 35), each a
// polynomial evaluated by Horner from its highest power.
Projection MakeProjection() {
  const EllipsoidParam& ellipsoid = EllipsoidTable[kGrs80Index];
  const double f = ellipsoid.Flat;
  const double n = f / (2.0 - f);
  const double n2 = n * n;
  Projection p;
  p.e = std::sqrt(ellipsoid.Ecc2);
  // A = a / (1 + n) * (1 + n^2/4 + n^4/64 + n^6/256).
  const double rectifying_radius =
      ellipsoid.Axis / (1.0 + n) * (1.0 + n2 * (1.0 / 4 + n2 * (1.0 / 64 + n2 / 256)));
  p.scaled_radius = kM0 * rectifying_radius;
  p.alpha[0] = 0.0;
  p.alpha[1] =
      n * (1.0 / 2 +
           n * (-2.0 / 3 + n * (5.0 / 16 + n * (41.0 / 180 + n * (-127.0 / 288 + n * 7891.0 / 37800)))));
  p.alpha[2] =
      n2 * (13.0 / 48 + n * (-3.0 / 5 + n * (557.0 / 1440 + n * (281.0 / 630 + n * -1983433.0 / 1935360))));
  p.alpha[3] = n2 * n * (61.0 / 240 + n * (-103.0 / 140 + n * (15061.0 / 26880 + n * 167603.0 / 181440)));
  p.alpha[4] = n2 * n2 * (49561.0 / 161280 + n * (-179.0 / 168 + n * 6601661.0 / 7257600));
  p.alpha[5] = n2 * n2 * n * (34729.0 / 80640 + n * -3418889.0 / 1995840);
  p.alpha[6] = n2 * n2 * n2 * (212378941.0 / 319334400);
  return p;
}

const Projection& TheProjection() {
  static const Projection projection = MakeProjection();
  return projection;
}

// Plain doubles in the bounded fast evaluation: the same operations as CheckedDouble.
inline double Value(double x) { return x; }
inline double Value(CheckedDouble x) { return x.value(); }
inline double Sqrt(double x) { return std::sqrt(x); }
inline double Sin(double x) { return std::sin(x); }
inline double Cos(double x) { return std::cos(x); }
inline double Abs(double x) { return std::fabs(x); }
inline double Sinh(double x) { return std::sinh(x); }
inline double Cosh(double x) { return std::cosh(x); }
inline double Asinh(double x) { return std::asinh(x); }
inline double Atanh(double x) { return std::atanh(x); }
inline double Atan2(double y, double x) { return std::atan2(y, x); }
inline CheckedDouble Sinh(CheckedDouble x) { return std::sinh(x.value()); }
inline CheckedDouble Cosh(CheckedDouble x) { return std::cosh(x.value()); }
inline CheckedDouble Asinh(CheckedDouble x) { return std::asinh(x.value()); }
inline CheckedDouble Atanh(CheckedDouble x) { return std::atanh(x.value()); }
inline CheckedDouble Atan2(CheckedDouble y, CheckedDouble x) { return std::atan2(y.value(), x.value()); }

// The mapping to the plane before the zone's northing offset: m0 A xi (north) and m0 A eta
// (east), metres.  lon_offset_deg is the longitude less the central meridian.
template <typename Num>
PlaneCoordinates Project(double lat_deg, double lon_offset_deg) {
  const Projection& p = TheProjection();
  const Num phi = Num(lat_deg) * kDegToRad;
  const Num lambda = Num(lon_offset_deg) * kDegToRad;

  // Conformal latitude as tau' = tan(chi) (Karney eq. 7-9): tau = tan(phi) from sin and the
  // magnitude of cos, which keeps the sign of a pole whose radians round past pi/2.
  const Num sin_phi = Sin(phi);
  const Num cos_phi = Abs(Cos(phi));
  const Num tau = sin_phi / cos_phi;
  const Num sigma = Sinh(Num(p.e) * Atanh(Num(p.e) * sin_phi));
  const Num tau_c = tau * Sqrt(Num(1.0) + sigma * sigma) - sigma * Sqrt(Num(1.0) + tau * tau);

  // Transverse Mercator of the sphere (Gauss-Schreiber): xi', eta'.
  const Num cos_lambda = Cos(lambda);
  const Num xi_c = Atan2(tau_c, cos_lambda);
  const Num eta_c = Asinh(Sin(lambda) / Sqrt(tau_c * tau_c + cos_lambda * cos_lambda));

  // zeta = zeta' + sum alpha_j sin(2 j zeta'), zeta' = xi' + i eta', by Clenshaw's
  // recurrence b_j = alpha_j + 2 cos(2 zeta') b_(j+1) - b_(j+2); the sum is b_1 sin(2 zeta').
  const Num sin_2xi = Sin(xi_c + xi_c);
  const Num cos_2xi = Cos(xi_c + xi_c);
  const Num sinh_2eta = Sinh(eta_c + eta_c);
  const Num cosh_2eta = Cosh(eta_c + eta_c);
  const Num two_cos_re = Num(2.0) * cos_2xi * cosh_2eta;   // 2 cos(2 zeta'), real part
  const Num two_cos_im = Num(-2.0) * sin_2xi * sinh_2eta;  // and imaginary part
  Num b1_re = 0.0;
  Num b1_im = 0.0;
  Num b2_re = 0.0;
  Num b2_im = 0.0;
  for (int j = kKruegerOrder; j >= 1; --j) {
    const Num re =
        Num(p.alpha[static_cast<std::size_t>(j)]) + (two_cos_re * b1_re - two_cos_im * b1_im) - b2_re;
    const Num im = (two_cos_re * b1_im + two_cos_im * b1_re) - b2_im;
    b2_re = b1_re;
    b2_im = b1_im;
    b1_re = re;
    b1_im = im;
  }
  const Num sin_re = sin_2xi * cosh_2eta;  // sin(2 zeta')
  const Num sin_im = cos_2xi * sinh_2eta;
  const Num xi = xi_c + (b1_re * sin_re - b1_im * sin_im);
  const Num eta = eta_c + (b1_re * sin_im + b1_im * sin_re);
  return {Value(Num(p.scaled_radius) * xi), Value(Num(p.scaled_radius) * eta)};
}

// A zone's origin as the inverse decodes it: central meridian in degrees and the northing of
// the latitude of origin on the projection, metres.
struct ZoneOffsets {
  double lon0_deg = 0.0;
  double x0_m = 0.0;
};

ZoneOffsets MakeZoneOffsets(std::int32_t zone) {
  double lon_packed = 0.0;
  double lat_packed = 0.0;
  GetOriginPoint(lon_packed, lat_packed, zone);
  ZoneOffsets z;
  // Decoded as the inverse decodes them, so that both work from the same origin.
  z.lon0_deg = Dms2degOrThrow(lon_packed);
  z.x0_m = Project<double>(Dms2degOrThrow(lat_packed), 0.0).X;
  return z;
}

const ZoneOffsets& OffsetsFor(std::int32_t zone) { return PerZone<ZoneOffsets, MakeZoneOffsets>(zone); }

template <typename Num>
PlaneCoordinates Evaluate(double lat_deg, double lon_deg, std::int32_t zone) {
  // No angle at all, or none a latitude can be (NaN too).
  if (!(std::fabs(lat_deg) <= 90.0) || !std::isfinite(lon_deg))
    throw SurveyError(ArithmeticFault::kInvalidCall);
  const ZoneOffsets& z = OffsetsFor(zone);
  const PlaneCoordinates projected = Project<Num>(lat_deg, Value(Num(lon_deg) - z.lon0_deg));
  return {Value(Num(projected.X) - z.x0_m), projected.Y};
}

// The unchecked evaluation is taken within these bounds, degrees; see ConvertGeographicToPlane.
constexpr double kUncheckedLatitudeLimitDeg = 89.5;
constexpr double kUncheckedLongitudeOffsetLimitDeg = 60.0;

}  // namespace

PlaneCoordinates GeographicToPlaneChecked(double lat_deg, double lon_deg, std::int32_t zone) {
  return Evaluate<CheckedDouble>(lat_deg, lon_deg, zone);
}

// Within |latitude| <= 89.5 and 60 degrees of the central meridian no result can be
// non-finite: |tan phi| <= 115, cos(lambda) >= 1/2 keeps the divisor of eta' away from zero,
// so eta' <= 1.4 and the series' cosh and sinh stay below 10.  The plain evaluation then gives
// the very bits the checked one would; anything else (NaN included) runs the checked one.
PlaneConversion ConvertGeographicToPlane(double lat_deg, double lon_deg, std::int32_t zone) {
  PlaneConversion conversion;
  const double lon_offset_deg = lon_deg - OffsetsFor(zone).lon0_deg;
  if (std::fabs(lat_deg) <= kUncheckedLatitudeLimitDeg &&
      std::fabs(lon_offset_deg) <= kUncheckedLongitudeOffsetLimitDeg) {
    conversion.point = Evaluate<double>(lat_deg, lon_deg, zone);
    return conversion;
  }
  try {
    conversion.point = Evaluate<CheckedDouble>(lat_deg, lon_deg, zone);
  } catch (const SurveyError& error) {
    conversion.fault = error.fault();
  }
  return conversion;
}

PlaneCoordinates GeographicToPlane(double lat_deg, double lon_deg, std::int32_t zone) {
  const PlaneConversion conversion = ConvertGeographicToPlane(lat_deg, lon_deg, zone);
  if (conversion.fault) throw SurveyError(*conversion.fault);
  return conversion.point;
}

}  // namespace survey
