#pragma once
// Constants shared by the survey computations, used exactly as written: the angle
// constants are the fifteen-digit decimal values the results are defined with, not exact
// quotients of pi.

namespace survey {

// Scale factor on the central meridian (the X axis) of every zone, dimensionless: fixed by
// the notification that defines the plane rectangular coordinate system (MLIT Notification
// No. 9 of 2002, note 2).
inline constexpr double kM0 = 0.9999;
// Multiply degrees by this to get radians.
inline constexpr double kDegToRad = 0.0174532925199433;
// Multiply radians by this to get degrees.
inline constexpr double kRadToDeg = 57.2957795130823;
// Pi as the direction angle uses it (radians per half turn).
inline constexpr double kPi = 3.14159265358979;

}  // namespace survey
