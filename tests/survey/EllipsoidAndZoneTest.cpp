// Ellipsoid table, GRS-80 derived quantities and the zone origin table.

#include <gtest/gtest.h>

#include <cstdint>

#include "survey/ArcHelpers.h"
#include "survey/Ellipsoid.h"
#include "survey/ZoneOrigin.h"

namespace {

using survey::EllipsoidTable;

TEST(EllipsoidTableTest, DerivedColumnsMatchReferenceBits) {
  // The reference values are the double results of the stated evaluation order, so they
  // must match exactly, not merely closely.
  EXPECT_EQ(EllipsoidTable[1].Name, "Bessel");
  EXPECT_EQ(EllipsoidTable[1].Axis, 6377397.155);
  EXPECT_EQ(EllipsoidTable[1].Flat, 0.0033427731799399794);
  EXPECT_EQ(EllipsoidTable[1].Ecc2, 0.006674372227347433);
  EXPECT_EQ(EllipsoidTable[2].Name, "GRS-80");
  EXPECT_EQ(EllipsoidTable[2].Axis, 6378137.0);
  EXPECT_EQ(EllipsoidTable[2].InvFlat, 298.257222101);
  EXPECT_EQ(EllipsoidTable[2].Flat, 0.003352810681182319);
  EXPECT_EQ(EllipsoidTable[2].Ecc2, 0.006694380022900787);
}

TEST(EllipsoidTableTest, Grs80DerivedQuantities) {
  const survey::EllipsoidDerived d = survey::DeriveGrs80();
  EXPECT_EQ(d.ep2, 0.006739496775478957);
  EXPECT_EQ(d.c, 6399593.625864023);
  EXPECT_EQ(d.a1e2, 6335439.327083875);
}

struct ZoneCase {
  std::int32_t zone;
  double lat_deg;  // EPSG:6669..6687 lat_0
  double lon_deg;  // EPSG:6669..6687 lon_0
};

class ZoneOriginTest : public testing::TestWithParam<ZoneCase> {};

// Checked against PROJ's definitions of EPSG:6669..6687 (projinfo).
TEST_P(ZoneOriginTest, MatchesEpsgDefinition) {
  const ZoneCase& c = GetParam();
  double lon_packed = 0.0;
  double lat_packed = 0.0;
  survey::GetOriginPoint(lon_packed, lat_packed, c.zone);
  EXPECT_NEAR(survey::Dms2degOrThrow(lat_packed), c.lat_deg, 1e-9) << "zone " << c.zone;
  EXPECT_NEAR(survey::Dms2degOrThrow(lon_packed), c.lon_deg, 1e-9) << "zone " << c.zone;
}

INSTANTIATE_TEST_SUITE_P(
    AllZones, ZoneOriginTest,
    testing::Values(ZoneCase{1, 33, 129.5}, ZoneCase{2, 33, 131}, ZoneCase{3, 36, 132 + 10 / 60.0},
                    ZoneCase{4, 33, 133.5}, ZoneCase{5, 36, 134 + 20 / 60.0}, ZoneCase{6, 36, 136},
                    ZoneCase{7, 36, 137 + 10 / 60.0}, ZoneCase{8, 36, 138.5},
                    ZoneCase{9, 36, 139 + 50 / 60.0}, ZoneCase{10, 40, 140 + 50 / 60.0},
                    ZoneCase{11, 44, 140.25}, ZoneCase{12, 44, 142.25}, ZoneCase{13, 44, 144.25},
                    ZoneCase{14, 26, 142}, ZoneCase{15, 26, 127.5}, ZoneCase{16, 26, 124},
                    ZoneCase{17, 26, 131}, ZoneCase{18, 20, 136}, ZoneCase{19, 26, 154}));

TEST(GetOriginPointTest, Zone7IsPacked) {
  double lon_packed = 0.0;
  double lat_packed = 0.0;
  survey::GetOriginPoint(lon_packed, lat_packed, 7);
  EXPECT_EQ(lat_packed, 360000.0);
  EXPECT_EQ(lon_packed, 1371000.0);
}

TEST(GetOriginPointTest, ZoneOutsideTableLeavesOutputsUnchanged) {
  for (std::int32_t zone : {0, 20, -1, -7, INT32_MIN, INT32_MAX}) {
    double lon_packed = 12.5;
    double lat_packed = -3.25;
    survey::GetOriginPoint(lon_packed, lat_packed, zone);
    EXPECT_EQ(lon_packed, 12.5) << zone;
    EXPECT_EQ(lat_packed, -3.25) << zone;
  }
}

}  // namespace
