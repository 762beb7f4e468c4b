#pragma once
// Reference ellipsoids of the survey computations.  Entry 2 (GRS-80) is the one every
// computation uses; entry 1 (Bessel) is kept for completeness and read by none.

#include <array>
#include <string_view>

namespace survey {

struct EllipsoidParam {
  double Axis = 0.0;     // semi-major axis a, metres
  double InvFlat = 0.0;  // inverse flattening 1/f
  double Flat = 0.0;     // flattening f
  double Ecc2 = 0.0;     // first eccentricity squared e^2
  std::string_view Name;
};

// Derives Flat and Ecc2 from InvFlat in the fixed order the reference values come from.
constexpr EllipsoidParam MakeEllipsoid(double axis_m, double inv_flat, std::string_view name) {
  EllipsoidParam e;
  e.Axis = axis_m;
  e.InvFlat = inv_flat;
  e.Name = name;
  e.Flat = 1.0 / inv_flat;
  e.Ecc2 = ((2.0 * inv_flat - 1.0) / inv_flat) / inv_flat;  // 2f - f^2
  return e;
}

// Indexed from 1; entry 0 is unused.  Built once at compile time: its contents never change,
// so refilling it on every call (and sharing mutable state between callers) buys nothing.
inline constexpr std::array<EllipsoidParam, 3> EllipsoidTable = {
    EllipsoidParam{},
    MakeEllipsoid(6377397.155, 299.152813, "Bessel"),
    MakeEllipsoid(6378137.0, 298.257222101, "GRS-80"),
};

inline constexpr int kBesselIndex = 1;
inline constexpr int kGrs80Index = 2;

// GRS-80 quantities every computation derives from its copy of the entry.
struct EllipsoidDerived {
  double a = 0.0;     // semi-major axis, metres
  double e2 = 0.0;    // first eccentricity squared
  double ep2 = 0.0;   // second eccentricity squared e^2 / (1 - e^2)
  double c = 0.0;     // polar radius of curvature a / sqrt(1 - e^2), metres
  double a1e2 = 0.0;  // meridian factor (1 - e^2) * a, metres
};

EllipsoidDerived DeriveGrs80();

}  // namespace survey
