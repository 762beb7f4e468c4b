#pragma once
// Survey quantities of a straight line between two points of the plane rectangular system
// (X north, Y east, metres): direction angle with the projection correction, point scale
// factor and reduced distance.  None of them catches failures: a result that is not finite
// throws SurveyError to the caller.

#include <cstdint>

namespace survey {

// Earth radius of the direction-angle correction, metres.
inline constexpr double kDirectionEarthRadius = 6370000.0;
// Earth radius of the line scale factor in the reduced distance, metres.
inline constexpr double kKyumenEarthRadius = 6378137.0;
// Lengths and scale-factor sums below this count as zero in the reduced distance.
inline constexpr double kKyumenZeroThreshold = 1e-13;

// Direction angle from (X1, Y1) to (X2, Y2), decimal degrees clockwise from north, with the
// correction from the grid line to the projected line.  Not folded into [0, 360): near the
// X axis the correction may carry it just past 0 or 360.  A line due east gives 90 and one
// due west 270 exactly; due north and due south take the correction like any other line.
// Two coincident points give 0 (they have no direction: the caller warns).
double GetDirectionAngle(double X1, double Y1, double X2, double Y2);

// Point scale factor of the projection at distance Y (metres) from the zone's central
// meridian.
double GetSyukusyakuKeisu(double Y, std::int32_t zone);

// Reduced (spherical) distance of the line, metres, rounded to three decimals.  Returns 0
// for a line shorter than 1e-13 m or when |m1 + m2| is below 1e-13 (m1 and m2 are the end
// scale factors; they take part in that test only).
double CalcKyumen(double X1, double Y1, double X2, double Y2, double m1, double m2);

}  // namespace survey
