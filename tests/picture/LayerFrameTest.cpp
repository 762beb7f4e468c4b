// Which plane a layer is drawn in: zones named by a .prj, the nearest zone of a longitude,
// geographic layers found by their .prj or their extent, and the convergence's sign.
#include <gtest/gtest.h>

#include <cmath>

#include "picture/LayerFrame.h"
#include "survey/PlaneToGeographic.h"

namespace {

using picture::LayerBox;
using picture::LayerFrame;

constexpr const char* kGeographicPrj =
    R"(GEOGCS["JGD2011",DATUM["Japanese_Geodetic_Datum_2011",SPHEROID["GRS 1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]])";

TEST(LayerFrameTest, ZoneOfPrjReadsEpsgAndEsriNames) {
  const struct {
    const char* prj;
    std::optional<std::int32_t> zone;
  } cases[] = {
      {R"(PROJCS["JGD2011 / Japan Plane Rectangular CS IX",GEOGCS["JGD2011"]])", 9},
      {R"(PROJCS["JGD2000 / Japan Plane Rectangular CS XIX",GEOGCS["JGD2000"]])", 19},
      {R"(PROJCS["JGD2011 / Japan Plane Rectangular CS IV",GEOGCS["JGD2011"]])", 4},
      {R"(PROJCS["JGD_2011_Japan_Zone_7",GEOGCS["GCS_JGD_2011"]])", 7},
      {R"(PROJCS["JGD_2000_Japan_Zone_20",GEOGCS["GCS_JGD_2000"]])", std::nullopt},
      {R"(PROJCS["WGS 84 / UTM zone 54N",GEOGCS["WGS 84"]])", std::nullopt},
      {kGeographicPrj, std::nullopt},
      {"", std::nullopt},
      {"PROJCS[\"unterminated", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(picture::ZoneOfPrj(c.prj), c.zone) << c.prj;
}

TEST(LayerFrameTest, NearestZoneByCentralMeridianThenOrigin) {
  const struct {
    double lon, lat;
    std::int32_t zone;
  } cases[] = {
      {139.75, 35.68, 9},                        // Tokyo
      {135.50, 34.69, 6},                        // Osaka: VI (136 E, 36 N) before XVIII (136 E, 20 N)
      {136.07, 20.42, 18},                       // Okinotorishima
      {131.00, 33.00, 2},                        // II and XVII share 131 E; 33 N is II's origin
      {131.00, 26.00, 17}, {127.68, 26.21, 15},  // Naha
      {153.98, 24.28, 19},                       // Minamitorishima
      {-170.0, -14.3, 19},                       // 170 W lies nearer 154 E than 124 E round the globe
  };
  for (const auto& c : cases) EXPECT_EQ(picture::NearestZone(c.lon, c.lat), c.zone) << c.lon << " " << c.lat;
}

TEST(LayerFrameTest, GeographicLayersAreFoundAndDrawnInTheirZone) {
  const LayerBox tokyo{139.70, 35.60, 139.80, 35.70};
  const LayerBox plane{-37600.0, -66700.0, -37500.0, -66600.0};
  const LayerBox small_plane{10.0, 10.0, 50.0, 50.0};  // fits longitude/latitude too
  const struct {
    const char* prj;
    LayerBox box;
    std::optional<std::int32_t> zone;
    bool geographic;
    std::int32_t drawn_zone;
  } cases[] = {
      {kGeographicPrj, tokyo, std::nullopt, true, 9},
      {kGeographicPrj, tokyo, 7, true, 7},
      {"", tokyo, std::nullopt, true, 9},
      {"", plane, std::nullopt, false, 0},
      {R"(PROJCS["JGD2011 / Japan Plane Rectangular CS VII"])", small_plane, std::nullopt, false, 7},
      {R"(PROJCS["WGS 84 / UTM zone 54N"])", small_plane, std::nullopt, false, 0},
  };
  for (const auto& c : cases) {
    const LayerFrame frame = LayerFrame::Choose(c.prj, c.box, c.zone);
    EXPECT_EQ(frame.Geographic(), c.geographic) << c.prj;
    EXPECT_EQ(frame.Zone(), c.drawn_zone) << c.prj;
  }
}

TEST(LayerFrameTest, LayersFarFromEveryZoneAreDrawnEquirectangularAboutTheirCentre) {
  // Colorado: 101 degrees from the nearest central meridian (154 E), where a transverse
  // Mercator would turn the picture over.
  const LayerBox colorado{-106.0, 39.0, -104.0, 41.0};
  const LayerFrame frame = LayerFrame::Choose(kGeographicPrj, colorado, std::nullopt);
  EXPECT_TRUE(frame.Geographic());
  EXPECT_EQ(frame.Zone(), 0);
  EXPECT_NE(frame.Description().find("equirectangular"), std::string::npos);
  EXPECT_EQ(frame.ConvergenceDeg({0.0, 0.0}), 0.0);
  const auto centre = frame.ToPlane(-105.0, 40.0);
  const auto east = frame.ToPlane(-104.0, 40.0);
  const auto north = frame.ToPlane(-105.0, 41.0);
  ASSERT_TRUE(centre && east && north);
  EXPECT_DOUBLE_EQ(centre->east, 0.0);
  EXPECT_DOUBLE_EQ(centre->north, 0.0);
  // A degree of longitude and of latitude at 40 N on GRS-80 (PROJ's geod: 85.393 km from
  // 105 W to 104 W; 111.044 km from 40 N to 41 N, whose middle lies at 40.5 N).
  EXPECT_NEAR(east->east, 85394.0, 10.0);
  EXPECT_NEAR(north->north, 111035.0, 10.0);
  // Asked for, a zone is used however far.
  EXPECT_EQ(LayerFrame::Choose(kGeographicPrj, colorado, 9).Zone(), 9);
  // Zone XIX's meridian is 154 E: 163 E is within reach, 165 E not.
  EXPECT_TRUE(picture::WithinZoneReach(163.0, 30.0));
  EXPECT_FALSE(picture::WithinZoneReach(165.0, 30.0));
}

TEST(LayerFrameTest, GeographicPointsComeBackThroughTheInverse) {
  const LayerFrame frame = LayerFrame::Choose(kGeographicPrj, {137.0, 35.0, 137.5, 35.5}, std::nullopt);
  ASSERT_EQ(frame.Zone(), 7);
  const auto plane = frame.ToPlane(137.3, 35.4);
  ASSERT_TRUE(plane.has_value());
  const survey::GeographicPoint back = survey::PlaneToGeographic(plane->north, plane->east, 7);
  EXPECT_NEAR(back.Lon, 137.3, 1e-9);
  EXPECT_NEAR(back.Lat, 35.4, 1e-9);
  EXPECT_FALSE(frame.ToPlane(NAN, 35.0).has_value());
  EXPECT_FALSE(frame.ToPlane(137.0, 95.0).has_value());
}

TEST(LayerFrameTest, TrueNorthTurnsWestEastOfTheCentralMeridian) {
  const LayerFrame frame = LayerFrame::Choose("", {137.0, 35.0, 137.5, 35.5}, std::nullopt);
  const auto east = frame.ConvergenceDeg({30000.0, 0.0});
  const auto west = frame.ConvergenceDeg({-30000.0, 0.0});
  const auto on = frame.ConvergenceDeg({0.0, 0.0});
  ASSERT_TRUE(east && west && on);
  // About the longitude difference times sin(latitude), the longitude difference being the
  // easting over the parallel's radius (GRS-80 prime vertical at 36 N): 0.196 degree.
  const double lat = 36.0 * M_PI / 180.0;
  const double prime_vertical_m = 6378137.0 / std::sqrt(1.0 - 0.00669438002 * std::sin(lat) * std::sin(lat));
  const double expected_deg = -30000.0 / (prime_vertical_m * std::cos(lat)) * std::sin(lat) * 180.0 / M_PI;
  EXPECT_NEAR(*east, expected_deg, 1e-3);
  EXPECT_LT(*east, 0.0);
  EXPECT_NEAR(*west, -*east, 1e-9);
  EXPECT_NEAR(*on, 0.0, 1e-12);
  EXPECT_FALSE(LayerFrame::Choose(R"(PROJCS["WGS 84 / UTM zone 54N"])", {}, std::nullopt)
                   .ConvergenceDeg({0.0, 0.0})
                   .has_value());
}

}  // namespace
