#include "survey/ArcHelpers.h"

#include <cmath>
#include <limits>

#include "survey/CheckedDouble.h"
#include "survey/SurveyError.h"

namespace survey {

namespace {

// A fraction of the series, numerator over denominator, divided in double.
struct Fraction {
  double numerator;
  double denominator;
};

// Row r holds the fractions of coefficient A + r at e^16, e^14, ... down to e^(2r): A ends
// with its constant 1, I has its e^16 term only.
constexpr int kArcCoefficients = 9;
constexpr Fraction kArcFractions[kArcCoefficients][kArcCoefficients] = {
    // A
    {{4927697775.0, 7516192768.0},
     {19324305.0, 29360128.0},
     {693693.0, 1048576.0},
     {43659.0, 65536.0},
     {11025.0, 16384.0},
     {175.0, 256.0},
     {45.0, 64.0},
     {3.0, 4.0},
     {1.0, 1.0}},
    // B
    {{547521975.0, 469762048.0},
     {135270135.0, 117440512.0},
     {297297.0, 262144.0},
     {72765.0, 65536.0},
     {2205.0, 2048.0},
     {525.0, 512.0},
     {15.0, 16.0},
     {3.0, 4.0}},
    // C
    {{766530765.0, 939524096.0},
     {45090045.0, 58720256.0},
     {1486485.0, 2097152.0},
     {10395.0, 16384.0},
     {2205.0, 4096.0},
     {105.0, 256.0},
     {15.0, 64.0}},
    // D
    {{209053845.0, 469762048.0},
     {45090045.0, 117440512.0},
     {165165.0, 524288.0},
     {31185.0, 131072.0},
     {315.0, 2048.0},
     {35.0, 512.0}},
    // E
    {{348423075.0, 1879048192.0},
     {4099095.0, 29360128.0},
     {99099.0, 1048576.0},
     {3465.0, 65536.0},
     {315.0, 16384.0}},
    // F
    {{26801775.0, 469762048.0}, {4099095.0, 117440512.0}, {9009.0, 524288.0}, {693.0, 131072.0}},
    // G
    {{11486475.0, 939524096.0}, {315315.0, 58720256.0}, {3003.0, 2097152.0}},
    // H
    {{765765.0, 469762048.0}, {45045.0, 117440512.0}},
    // I
    {{765765.0, 7516192768.0}},
};

}  // namespace

ArcCoefficients ComputeArcCoefficients(double e2) {
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  const double e8 = e4 * e4;
  const double e10 = e8 * e2;
  const double e12 = e8 * e4;
  const double e14 = e8 * e6;
  const double e16 = e8 * e8;
  const double powers[kArcCoefficients] = {e16, e14, e12, e10, e8, e6, e4, e2, 1.0};

  ArcCoefficients k;
  double* const coefficients[kArcCoefficients] = {&k.A, &k.B, &k.C, &k.D, &k.E, &k.F, &k.G, &k.H, &k.I};
  for (int r = 0; r < kArcCoefficients; ++r) {
    const Fraction(&row)[kArcCoefficients] = kArcFractions[r];
    double sum = row[0].numerator / row[0].denominator * powers[0];
    for (int j = 1; j < kArcCoefficients - r; ++j)
      sum = sum + row[j].numerator / row[j].denominator * powers[j];
    *coefficients[r] = sum;
  }
  return k;
}

void MeridS(double phi, double a1e2, double A, double B, double C, double D, double E, double F, double G,
            double H, double I, double& S) {
  // Each step is formed in full, then written only if finite: a failure leaves S at the
  // last completed step.
  double step = 0.0;
  const auto finite = [](double v) { return std::isfinite(v); };
  if (!finite(step = I / 16.0 * std::sin(phi * 16.0))) return;
  S = step;
  if (!finite(step = S - H / 14.0 * std::sin(phi * 14.0))) return;
  S = step;
  if (!finite(step = G / 12.0 * std::sin(phi * 12.0) + S)) return;
  S = step;
  if (!finite(step = S - F / 10.0 * std::sin(phi * 10.0))) return;
  S = step;
  if (!finite(step = E / 8.0 * std::sin(phi * 8.0) + S)) return;
  S = step;
  if (!finite(step = S - D / 6.0 * std::sin(phi * 6.0))) return;
  S = step;
  if (!finite(step = C / 4.0 * std::sin(phi * 4.0) + S)) return;
  S = step;
  if (!finite(step = S - B / 2.0 * std::sin(phi + phi))) return;
  S = step;
  if (!finite(step = phi * A + S)) return;
  S = step;
  if (!finite(step = S * a1e2)) return;
  S = step;
}

namespace {

// Whole part of x as a signed 16-bit value; false when it does not fit (NaN included).
bool FloorToInt16(double x, std::int16_t& out) {
  const double whole = std::floor(x);
  if (!(whole >= std::numeric_limits<std::int16_t>::min() &&
        whole <= std::numeric_limits<std::int16_t>::max())) {
    return false;
  }
  out = static_cast<std::int16_t>(whole);
  return true;
}

}  // namespace

void Dms2deg(double v, double& deg, std::int16_t& sgn, std::int16_t& D, std::int16_t& M, double& S) {
  sgn = static_cast<std::int16_t>(v > 0.0 ? 1 : (v < 0.0 ? -1 : 0));  // 0 for 0 and NaN
  double x = std::fabs(v / 10000.0) + 1e-13;
  if (!FloorToInt16(x, D)) return;
  x = (x - D) * 100.0;
  if (!FloorToInt16(x, M)) return;
  S = (x - M) * 100.0;
  deg = ((S / 60.0 + M) / 60.0 + D) * sgn;
}

double Dms2degOrThrow(double v) {
  double deg = 0.0;
  double seconds = 0.0;
  std::int16_t sgn = 0;
  std::int16_t whole_degrees = 0;
  std::int16_t minutes = 0;
  // x only ever grows from v; NaN in v or a degree count beyond 16 bits is the only way
  // the decoding can fail.
  if (std::isnan(v)) throw SurveyError(ArithmeticFault::kInvalidCall);
  if (!(std::fabs(v / 10000.0) + 1e-13 < std::numeric_limits<std::int16_t>::max() + 1.0)) {
    throw SurveyError(ArithmeticFault::kOverflow);
  }
  Dms2deg(v, deg, sgn, whole_degrees, minutes, seconds);
  return deg;
}

}  // namespace survey
