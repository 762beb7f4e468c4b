#pragma once
// The latitude series of the inverse transverse Mercator (Gauss-Krueger) projection: the
// classical power series in the reduced easting y' = Y / m0 to the eighth power, in
// t = tan(phi1) and eta^2 = e'^2 cos^2(phi1) at the footpoint latitude phi1.  Written once
// here for the conversion and the point scale factor.

namespace survey {

// What the series is formed from.  The caller forms the powers (the conversion by
// multiplication, the scale factor by Pow), so that each keeps the bits it has always had.
template <typename Num>
struct LatitudeSeriesTerms {
  Num yp2, yp4, yp6, yp8;      // y'^2 .. y'^8, y' in metres
  Num t2, t4, t6;              // t^2, t^4, t^6
  Num eta2, eta4;              // eta^2, eta^4
  Num n1_2, n1_4, n1_6, n1_8;  // N1^2 .. N1^8, N1 the prime-vertical radius at phi1, metres
};

// (phi - phi1) / t, radians: the caller multiplies by t and adds phi1.  Highest power
// first, each term in a fixed order, so that the result is reproducible to the last bit.
template <typename Num>
Num LatitudeSeries(const LatitudeSeriesTerms<Num>& s) {
  const Num& t2 = s.t2;
  const Num& t4 = s.t4;
  const Num& t6 = s.t6;
  const Num& eta2 = s.eta2;
  const Num& eta4 = s.eta4;
  Num lat = s.yp8 * (Num(1385) + 3633 * t2 + 4095 * t4 + 1575 * t6) / (s.n1_8 * 40320);
  lat = lat - s.yp6 * (Num(61) + 90 * t2 + 45 * t4 + 107 * eta2 - 162 * t2 * eta2 - 45 * t4 * eta2) /
                  (s.n1_6 * 720);
  lat = lat + s.yp4 * (Num(5) + 3 * t2 + 6 * eta2 - 6 * t2 * eta2 - 3 * eta4 - 9 * t2 * eta4) / (s.n1_4 * 24);
  lat = lat - s.yp2 * (Num(1) + eta2) / (s.n1_2 + s.n1_2);
  return lat;
}

}  // namespace survey
