// Geographic to plane rectangular conversion: PROJ's tmerc of every zone as outside oracle
// (plane point and meridian convergence), the round trip through the inverse, the checked
// and unchecked evaluations, and the faults.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "survey/GeographicToPlane.h"
#include "survey/PlaneToGeographic.h"
#include "survey/ZoneOrigin.h"

#ifdef SL_HAVE_PROJ
#include <proj.h>
#endif

namespace {

using survey::kFirstZone;
using survey::kLastZone;

// The grid the accuracy goals are stated on: X and Y within 300 km of each zone's origin.
constexpr double kReachM = 300000.0;
constexpr double kStepM = 20000.0;

TEST(GeographicToPlaneTest, ZoneOriginIsPlaneOrigin) {
  for (std::int32_t zone = kFirstZone; zone <= kLastZone; ++zone) {
    const survey::GeographicPoint origin = survey::PlaneToGeographic(0.0, 0.0, zone);
    const survey::PlaneCoordinates p = survey::GeographicToPlane(origin.Lat, origin.Lon, zone);
    // The inverse's longitude goes through radians and back: a few nanometres.
    EXPECT_NEAR(p.X, 0.0, 1e-8) << "zone " << zone;
    EXPECT_NEAR(p.Y, 0.0, 1e-8) << "zone " << zone;
  }
}

TEST(GeographicToPlaneTest, MirrorImageAcrossTheCentralMeridian) {
  const double lon0 = survey::PlaneToGeographic(0.0, 0.0, 7).Lon;
  for (const double d : {0.001, 0.5, 2.75}) {
    const survey::PlaneCoordinates east = survey::GeographicToPlane(35.2, lon0 + d, 7);
    const survey::PlaneCoordinates west = survey::GeographicToPlane(35.2, lon0 - d, 7);
    // lon0 + d - lon0 is d to a few 1e-14 degrees: nanometres.
    EXPECT_NEAR(east.X, west.X, 1e-8) << d;
    EXPECT_NEAR(east.Y, -west.Y, 1e-8) << d;
    EXPECT_GT(east.Y, 0.0) << d;
  }
}

// The inverse of the series is accurate to a few 0.1 um within 250 km of the central meridian
// and loses accuracy beyond (up to 4.8 um at 300 km, 46.7 degrees north in zones XI-XIII);
// the forward's own share is below 0.1 um throughout (see AgreesWithProjTmercInEveryZone).
TEST(GeographicToPlaneTest, PlaneToGeographicAndBackReturnsThePoint) {
  struct Reach {
    double easting_m;
    double tolerance_m;
  };
  for (const Reach reach : {Reach{250000.0, 2e-6}, Reach{kReachM, 5e-6}}) {
    double worst_m = 0.0;
    for (std::int32_t zone = kFirstZone; zone <= kLastZone; ++zone) {
      for (double x = -kReachM; x <= kReachM; x += kStepM) {
        for (double y = -reach.easting_m; y <= reach.easting_m; y += reach.easting_m / 10) {
          const survey::GeographicPoint g = survey::PlaneToGeographic(x, y, zone);
          const survey::PlaneCoordinates p = survey::GeographicToPlane(g.Lat, g.Lon, zone);
          const double off = std::hypot(p.X - x, p.Y - y);
          ASSERT_LT(off, reach.tolerance_m) << "zone " << zone << " X " << x << " Y " << y;
          worst_m = std::fmax(worst_m, off);
        }
      }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3e", worst_m);
    RecordProperty("round_trip_worst_m_within_" + std::to_string(static_cast<int>(reach.easting_m / 1000)) +
                       "km",
                   text);
  }
}

TEST(GeographicToPlaneTest, UncheckedEvaluationGivesTheCheckedBits) {
  for (std::int32_t zone : {1, 7, 13, 19, 0}) {
    const double lon0 = survey::PlaneToGeographic(0.0, 0.0, zone).Lon;
    for (double lat = -89.5; lat <= 89.5; lat += 7.9) {
      for (double d = -60.0; d <= 60.0; d += 6.5) {
        const survey::PlaneCoordinates fast = survey::GeographicToPlane(lat, lon0 + d, zone);
        const survey::PlaneCoordinates checked = survey::GeographicToPlaneChecked(lat, lon0 + d, zone);
        ASSERT_EQ(fast.X, checked.X) << lat << " " << d << " zone " << zone;
        ASSERT_EQ(fast.Y, checked.Y) << lat << " " << d << " zone " << zone;
      }
    }
  }
}

TEST(GeographicToPlaneTest, ReportsFaultsAndThrowsNothingElse) {
  using survey::ArithmeticFault;
  const double lon0 = survey::PlaneToGeographic(0.0, 0.0, 7).Lon;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double lat_deg;
    double lon_deg;
    std::optional<ArithmeticFault> fault;
  };
  const Case cases[] = {
      {"in the zone", 35.4, 136.75, std::nullopt},
      {"north pole", 90.0, 137.0, std::nullopt},
      {"south pole", -90.0, 137.0, std::nullopt},
      {"far beyond the unchecked bounds", 10.0, lon0 + 120.0, std::nullopt},
      {"latitude beyond 90", 90.5, 137.0, ArithmeticFault::kInvalidCall},
      {"NaN latitude", nan, 137.0, ArithmeticFault::kInvalidCall},
      {"NaN longitude", 35.0, nan, ArithmeticFault::kInvalidCall},
      {"infinite longitude", 35.0, inf, ArithmeticFault::kInvalidCall},
  };
  for (const Case& c : cases) {
    const survey::PlaneConversion conversion = survey::ConvertGeographicToPlane(c.lat_deg, c.lon_deg, 7);
    EXPECT_EQ(conversion.fault, c.fault) << c.what;
    if (conversion.fault) {
      EXPECT_THROW(survey::GeographicToPlane(c.lat_deg, c.lon_deg, 7), survey::SurveyError) << c.what;
    } else {
      EXPECT_TRUE(std::isfinite(conversion.point.X) && std::isfinite(conversion.point.Y)) << c.what;
    }
  }
  // The poles keep their hemisphere although 90 degrees in radians rounds past pi/2.
  EXPECT_GT(survey::GeographicToPlane(90.0, 137.0, 7).X, 0.0);
  EXPECT_LT(survey::GeographicToPlane(-90.0, 137.0, 7).X, 0.0);
}

#ifdef SL_HAVE_PROJ
// PROJ's tmerc of a zone, from the zone's exact origin (whole minutes).
std::string TmercOfZone(std::int32_t zone) {
  double lon_packed = 0.0;
  double lat_packed = 0.0;
  survey::GetOriginPoint(lon_packed, lat_packed, zone);
  const int lon_minutes = static_cast<int>(lon_packed / 100.0);
  const int lat_minutes = static_cast<int>(lat_packed / 100.0);
  char definition[160];
  std::snprintf(definition, sizeof definition,
                "+proj=tmerc +lat_0=%.17g +lon_0=%.17g +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m",
                lat_minutes / 100 + (lat_minutes % 100) / 60.0, lon_minutes / 100 + (lon_minutes % 100) / 60.0);
  return definition;
}
#endif

// The plane point within 1 um of PROJ's, and the true north angle within 1e-7 degrees of
// PROJ's meridian convergence (which PROJ counts the other way round), out to 300 km.
TEST(GeographicToPlaneTest, AgreesWithProjTmercInEveryZone) {
#ifndef SL_HAVE_PROJ
  GTEST_SKIP() << "PROJ (libproj-dev) was not found at build time; outside oracle skipped";
#else
  constexpr double kPlaneToleranceM = 1e-6;
  constexpr double kConvergenceToleranceDeg = 1e-7;
  PJ_CONTEXT* context = proj_context_create();
  double worst_plane_m = 0.0;
  double worst_convergence_deg = 0.0;
  for (std::int32_t zone = kFirstZone; zone <= kLastZone; ++zone) {
    PJ* tmerc = proj_create(context, TmercOfZone(zone).c_str());
    ASSERT_NE(tmerc, nullptr) << TmercOfZone(zone);
    for (double x = -kReachM; x <= kReachM; x += kStepM) {
      for (double y = -kReachM; y <= kReachM; y += kStepM) {
        // PROJ's own geographic point of (X, Y): tmerc works in easting, northing and radians.
        const PJ_COORD geographic = proj_trans(tmerc, PJ_INV, proj_coord(y, x, 0, 0));
        const double lat_deg = proj_todeg(geographic.lp.phi);
        const double lon_deg = proj_todeg(geographic.lp.lam);
        const PJ_COORD plane = proj_trans(tmerc, PJ_FWD, geographic);
        const survey::PlaneCoordinates ours = survey::GeographicToPlane(lat_deg, lon_deg, zone);
        const double off_m = std::hypot(ours.X - plane.enu.n, ours.Y - plane.enu.e);
        ASSERT_LT(off_m, kPlaneToleranceM) << "zone " << zone << " X " << x << " Y " << y;
        worst_plane_m = std::fmax(worst_plane_m, off_m);

        const survey::GeographicPoint converted = survey::PlaneToGeographic(x, y, zone);
        const PJ_FACTORS factors =
            proj_factors(tmerc, proj_coord(proj_torad(converted.Lon), proj_torad(converted.Lat), 0, 0));
        const double off_deg = std::fabs(converted.Conv + proj_todeg(factors.meridian_convergence));
        ASSERT_LT(off_deg, kConvergenceToleranceDeg) << "zone " << zone << " X " << x << " Y " << y;
        worst_convergence_deg = std::fmax(worst_convergence_deg, off_deg);
      }
    }
    proj_destroy(tmerc);
  }
  proj_context_destroy(context);
  char text[32];
  std::snprintf(text, sizeof text, "%.3e", worst_plane_m);
  RecordProperty("worst_plane_m", text);
  std::snprintf(text, sizeof text, "%.3e", worst_convergence_deg);
  RecordProperty("worst_convergence_deg", text);
#endif
}

}  // namespace
