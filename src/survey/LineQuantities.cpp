#include "survey/LineQuantities.h"

#include <cmath>

#include "common/NumberText.h"
#include "survey/ArcHelpers.h"
#include "survey/CheckedDouble.h"
#include "survey/Ellipsoid.h"
#include "survey/LatitudeSeries.h"
#include "survey/SurveyConstants.h"
#include "survey/ZoneOrigin.h"

namespace survey {

using Num = CheckedDouble;

double GetDirectionAngle(double X1, double Y1, double X2, double Y2) {
  const Num dy = Num(Y2) - Y1;
  const Num dx = Num(X2) - X1;
  // Quadrant offset, degrees.  The four strict quadrants first, then the lines parallel to
  // an axis, which have a true direction as well.
  double offset_deg = 0.0;
  // NOLINTBEGIN(bugprone-branch-clone): a table, one branch a case; equal offsets are meant.
  if (dy.value() > 0 && dx.value() > 0) {
    offset_deg = 0.0;
  } else if (dy.value() > 0 && dx.value() < 0) {
    offset_deg = 180.0;
  } else if (dy.value() < 0 && dx.value() < 0) {
    offset_deg = 180.0;
  } else if (dy.value() < 0 && dx.value() > 0) {
    offset_deg = 360.0;
  } else if (dy.value() == 0 && dx.value() > 0) {
    // Due north: like the lines just east or west of it, the correction may carry the
    // result a hair below 0; it is not folded.
    offset_deg = 0.0;
  } else if (dy.value() == 0 && dx.value() < 0) {
    offset_deg = 180.0;
  } else if (dx.value() == 0 && dy.value() != 0) {
    // Due east or west: both correction terms carry the factor dX and vanish.
    return dy.value() > 0 ? 90.0 : 270.0;
  } else {
    return 0.0;  // coincident points have no direction
  }
  // NOLINTEND(bugprone-branch-clone)
  // From the grid bearing to the projected line: the terms dX (Y1 + Y2) / (4 R^2 m0^2) and
  // dX dY / (12 R^2 m0^2), radians, R a mean earth radius.
  const Num r = kDirectionEarthRadius;
  const Num m0 = kM0;
  const Num k1 = -(dx * (Num(Y1) + Y2)) / (Pow(r, 2) * (Pow(m0, 2) * 4));
  const Num k2 = dx * dy / (Pow(r, 2) * (Pow(m0, 2) * 12));
  const Num t = Atan(dy / dx) - (k2 + k1);
  return (t * 180 / kPi + offset_deg).value();
}

double GetSyukusyakuKeisu(double Y, std::int32_t zone) {
  const EllipsoidDerived ell = DeriveGrs80();
  double lon_packed = 0.0;
  double lat_packed = 0.0;
  GetOriginPoint(lon_packed, lat_packed, zone);
  // The operation receives no X, so the point is taken on the origin's parallel: the
  // footpoint latitude is the origin's latitude.
  const Num phi1 = Dms2degOrThrow(lat_packed) * kDegToRad;

  const Num yp = Num(Y) / kM0;
  const Num t = Tan(phi1);
  const Num t2 = t * t;
  const Num t4 = t2 * t2;
  const Num t6 = t4 * t2;
  const Num cos_phi1 = Cos(phi1);
  const Num eta2_1 = Num(ell.ep2) * cos_phi1 * cos_phi1;
  const Num n1 = Num(ell.c) / Sqrt(Num(1.0) + eta2_1);

  // Latitude of the point by the conversion's latitude series.
  const Num eta4_1 = Pow(eta2_1, 2);
  const Num lat = LatitudeSeries<Num>({.yp2 = Pow(yp, 2),
                                       .yp4 = Pow(yp, 4),
                                       .yp6 = Pow(yp, 6),
                                       .yp8 = Pow(yp, 8),
                                       .t2 = t2,
                                       .t4 = t4,
                                       .t6 = t6,
                                       .eta2 = eta2_1,
                                       .eta4 = eta4_1,
                                       .n1_2 = Pow(n1, 2),
                                       .n1_4 = Pow(n1, 4),
                                       .n1_6 = Pow(n1, 6),
                                       .n1_8 = Pow(n1, 8)});
  const Num phi = lat * t + phi1;

  // Radii of curvature at that latitude.
  const Num cos_phi = Cos(phi);
  const Num eta2 = cos_phi * ell.ep2 * cos_phi;
  const Num m = Num(ell.c) / Sqrt(Pow(Num(1) + eta2, 3));
  const Num n = Num(ell.c) / Sqrt(Num(1) + eta2);

  // m0 (1 + Y^2 / (2 M N m0^2) + Y^4 / (24 M^2 N^2 m0^4)), M (m here) and N (n) the radii.
  const Num m0 = kM0;
  Num v = Pow(Y, 4) / (Pow(m0, 4) * (24 * m * m * n * n));
  v = Num(Y) * Y / (Pow(m0, 2) * (2 * m * n)) + v;
  v = v + 1;
  return (v * kM0).value();
}

double CalcKyumen(double X1, double Y1, double X2, double Y2, double m1, double m2) {
  const Num length = Sqrt(Abs(Pow(Num(Y1) - Y2, 2) + Pow(Num(X1) - X2, 2)));
  if (!(Abs(length).value() >= kKyumenZeroThreshold)) return 0.0;
  // NaN scale factors fail this test too and give 0, not an error.
  if (!(std::fabs(m1 + m2) >= kKyumenZeroThreshold)) return 0.0;
  // The plane length over the mean of the scale factor m0 (1 + Y^2 / (2 R^2 m0^2)) along the line:
  // S = s / (m0 (1 + (Y1^2 + Y1 Y2 + Y2^2) / (6 R^2 m0^2))).
  const Num m0 = kM0;
  const Num r = kKyumenEarthRadius;
  const Num q = (Pow(Y2, 2) + (Pow(Y1, 2) + Num(Y1) * Y2)) * (Num(1) / (Pow(m0, 2) * (Pow(r, 2) * 6)));
  const Num reduced = length / ((q + 1) * kM0);
  // Rounded through the fixed pattern, as the attribute text will show it.
  return numtext::RoundFixed(reduced.value(), 3);
}

}  // namespace survey
