#pragma once
// The conversion evaluated literally, as the formulas are written: MeridS with sin(phi * k),
// std::pow for every power, no caching.  The production code obtains the multiple-angle
// sines and the powers faster; this is what it is compared against.

#include <cmath>
#include <cstdint>

#include "survey/ArcHelpers.h"
#include "survey/Ellipsoid.h"
#include "survey/SurveyConstants.h"
#include "survey/ZoneOrigin.h"

namespace test::survey {

struct PlainResult {
  double lat_deg;
  double lon_deg;
  double conv_deg;
  int passes;
};

inline PlainResult PlainPlaneToGeographic(double X, double Y, std::int32_t zone) {
  using std::cos;
  using std::pow;
  using std::sin;
  using std::sqrt;
  using std::tan;
  const double m0 = ::survey::kM0;
  const ::survey::EllipsoidParam ell = ::survey::EllipsoidTable[::survey::kGrs80Index];
  const double e2 = ell.Ecc2;
  const double a = ell.Axis;
  const double ep2 = e2 / (1 - e2);
  const double c = a / sqrt(1 - e2);
  const double a1e2 = (1 - e2) * a;
  const ::survey::ArcCoefficients k = ::survey::ComputeArcCoefficients(e2);
  double lon_packed = 0;
  double lat_packed = 0;
  ::survey::GetOriginPoint(lon_packed, lat_packed, zone);
  const double phi0 = ::survey::Dms2degOrThrow(lat_packed) * 0.0174532925199433;
  const double lambda0 = ::survey::Dms2degOrThrow(lon_packed) * 0.0174532925199433;

  double s0 = 0;
  ::survey::MeridS(phi0, a1e2, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I, s0);
  const double st = X / m0 + s0;
  double phi = phi0;
  double s = 0;
  int i = 0;
  for (;;) {
    ++i;
    const double p = phi;
    ::survey::MeridS(phi, a1e2, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I, s);
    const double d = s - st;
    const double q = 1 - e2 * sin(phi) * sin(phi);
    const double n = pow(q, 1.5) * (d + d);
    const double r = 3 * e2 * d * sin(phi) * cos(phi) * sqrt(q) - 2 * a * (1 - e2);
    phi = n / r + phi;
    if (std::fabs(phi - p) < 1e-14 || i > 100) break;
  }
  const double phi1 = phi;
  const double t = tan(phi1);
  const double t2 = t * t;
  const double t4 = t2 * t2;
  const double t6 = t4 * t2;
  const double eta2 = ep2 * cos(phi1) * cos(phi1);
  const double n1 = c / sqrt(1 + eta2);
  const double nc = n1 * cos(phi1);
  const double yp = Y / m0;

  double P = pow(yp, 8) * (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6) / (pow(n1, 8) * 40320);
  P = P - pow(yp, 6) * (61 + 90 * t2 + 45 * t4 + 107 * eta2 - 162 * t2 * eta2 - 45 * t4 * eta2) /
              (pow(n1, 6) * 720);
  P = P + pow(yp, 4) * (5 + 3 * t2 + 6 * eta2 - 6 * t2 * eta2 - 3 * pow(eta2, 2) - 9 * t2 * pow(eta2, 2)) /
              (pow(n1, 4) * 24);
  P = P - pow(yp, 2) * (1 + eta2) / (pow(n1, 2) + pow(n1, 2));
  const double lat = P * t + phi1;

  double Q = -pow(yp, 7) * (61 + 662 * t2 + 1320 * t4 + 720 * t6) / (pow(n1, 6) * 5040 * nc);
  Q = Q + pow(yp, 5) * (5 + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * t2 * eta2) / (pow(n1, 4) * 120 * nc);
  Q = Q - pow(yp, 3) * (1 + 2 * t2 + eta2) / (pow(n1, 2) * 6 * nc);
  Q = Q + (1 / nc) * yp;
  const double lambda = Q + lambda0;

  double G = pow(yp, 5) * (1 + t2) * (2 + 3 * t2) / (pow(n1, 5) * 15);
  G = G - pow(yp, 3) * (1 + t2 - eta2) / (pow(n1, 3) * 3);
  G = G + ((1 / n1) * Y) / m0;
  const double gamma = G * t;

  return {lat * 57.2957795130823, lambda * 57.2957795130823, (-gamma) * 57.2957795130823, i};
}

}  // namespace test::survey
