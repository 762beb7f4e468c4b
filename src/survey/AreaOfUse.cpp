#include "survey/AreaOfUse.h"

#include <array>
#include <cmath>

#include "survey/ZoneOrigin.h"

namespace survey {
namespace {

// First EPSG code of the zones: JGD2011 / Japan Plane Rectangular CS I.
constexpr std::int32_t kFirstZoneEpsg = 6669;

// Areas of use as the EPSG registry gives them (west, south, east, north, degrees), zones
// I..XIX = EPSG:6669..6687, the same table as zones-area-of-use.csv beside this file.
constexpr std::array<GeographicBox, kLastZone> kZoneAreas = {{
    {128.17, 26.96, 130.46, 34.74},  // I
    {129.76, 30.18, 132.05, 33.99},  // II
    {130.81, 33.72, 133.49, 36.38},  // III
    {131.95, 32.69, 134.81, 34.45},  // IV
    {133.13, 34.13, 135.47, 35.71},  // V
    {134.86, 33.40, 136.99, 36.33},  // VI
    {136.22, 34.51, 137.84, 37.58},  // VII
    {137.32, 34.54, 139.91, 38.58},  // VIII
    {138.40, 29.31, 141.11, 37.98},  // IX
    {139.49, 37.73, 142.14, 41.58},  // X
    {139.34, 41.34, 141.46, 43.42},  // XI
    {140.89, 42.15, 143.61, 45.54},  // XII
    {142.61, 41.87, 145.87, 44.40},  // XIII
    {141.20, 24.67, 142.33, 27.80},  // XIV
    {126.63, 26.02, 128.40, 26.91},  // XV
    {122.83, 23.98, 125.51, 24.94},  // XVI
    {131.12, 24.40, 131.38, 26.01},  // XVII
    {136.02, 20.37, 136.16, 20.48},  // XVIII
    {153.91, 24.22, 154.05, 24.35},  // XIX
}};

// EPSG:6668 (JGD2011), same source.
constexpr GeographicBox kJgd2011Area = {122.38, 17.09, 157.65, 46.05};

constexpr std::array<const char*, kLastZone> kNumerals = {
    "I",  "II",  "III",  "IV",  "V",  "VI",  "VII",  "VIII",  "IX",  "X",
    "XI", "XII", "XIII", "XIV", "XV", "XVI", "XVII", "XVIII", "XIX",
};

bool InTable(std::int32_t zone) { return zone >= kFirstZone && zone <= kLastZone; }

}  // namespace

std::int32_t ZoneEpsgCode(std::int32_t zone) {
  return InTable(zone) ? kFirstZoneEpsg + zone - kFirstZone : 0;
}

const GeographicBox* ZoneAreaOfUse(std::int32_t zone) {
  return InTable(zone) ? &kZoneAreas[static_cast<std::size_t>(zone - kFirstZone)] : nullptr;
}

const GeographicBox& Jgd2011AreaOfUse() { return kJgd2011Area; }

bool IsValidLatLon(double lat_deg, double lon_deg) {
  return std::isfinite(lat_deg) && std::isfinite(lon_deg) && std::fabs(lat_deg) <= 90.0 &&
         std::fabs(lon_deg) <= 180.0;
}

const char* ZoneNumeral(std::int32_t zone) {
  return InTable(zone) ? kNumerals[static_cast<std::size_t>(zone - kFirstZone)] : "?";
}

}  // namespace survey
