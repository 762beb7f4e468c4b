#include "survey/Ellipsoid.h"

#include <cmath>

namespace survey {

EllipsoidDerived DeriveGrs80() {
  const EllipsoidParam& ellipsoid = EllipsoidTable[kGrs80Index];
  EllipsoidDerived d;
  d.a = ellipsoid.Axis;
  d.e2 = ellipsoid.Ecc2;
  d.ep2 = d.e2 / (1.0 - d.e2);
  d.c = d.a / std::sqrt(1.0 - d.e2);
  d.a1e2 = (1.0 - d.e2) * d.a;
  return d;
}

}  // namespace survey
