#pragma once
// Meridian-arc series (its nine coefficients and the arc length from the equator) and the
// decoding of packed sexagesimal angles, shared by the conversion and the scale factor.

#include <cstdint>

namespace survey {

// Coefficients A..I of the meridian-arc series in powers of e^2 up to e^16
// (F is the series coefficient, not the flattening): the arc a (1 - e^2) times the integral
// of (1 - e^2 sin^2 phi)^(-3/2), expanded binomially to e^16 and integrated term by term,
// gives A phi - B/2 sin 2phi + C/4 sin 4phi - ... + I/16 sin 16phi.
struct ArcCoefficients {
  double A = 0.0, B = 0.0, C = 0.0, D = 0.0, E = 0.0, F = 0.0, G = 0.0, H = 0.0, I = 0.0;
};

// Each fraction is num / den in double; each sum runs from its e^16 term down, A adding 1
// last.
ArcCoefficients ComputeArcCoefficients(double e2);

// Meridian arc from the equator to latitude phi (radians), metres, written to S.
// a1e2 is (1 - e^2) * a.  Stops silently at the first result that is not finite, leaving
// in S the last step it completed.
void MeridS(double phi, double a1e2, double A, double B, double C, double D, double E, double F, double G,
            double H, double I, double& S);

// Decodes packed degrees*10000 + minutes*100 + seconds into decimal degrees.  sgn, D, M, S
// describe the magnitude; 1e-13 is added before cutting so that packed values that are
// meant to lie on whole minutes are not cut one unit short.  Stops silently at the first
// failure (a result that is not finite, D or M beyond 16 bits), keeping what it wrote.
void Dms2deg(double v, double& deg, std::int16_t& sgn, std::int16_t& D, std::int16_t& M, double& S);

// The same decoding, returning deg and throwing SurveyError where Dms2deg stops silently.
double Dms2degOrThrow(double v);

}  // namespace survey
