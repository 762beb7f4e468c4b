/*
 * Decides how a layer's stored coordinates reach the drawing plane. Choose reads the .prj text,
 * the extent's centre and any zone asked for, and sets geographic_, zone_, the equirectangular
 * fields and the description. ToPlane and ConvergenceDeg then read only those fields. A geographic
 * frame with zone_ 0 marks the equirectangular case. The helpers above them unpack the DDDMMSS
 * zone origins and match .prj names to zones.
 */
#include "picture/LayerFrame.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/AsciiText.h"
#include "survey/AreaOfUse.h"
#include "survey/Ellipsoid.h"
#include "survey/GeographicToPlane.h"
#include "survey/PlaneToGeographic.h"
#include "survey/ZoneOrigin.h"

namespace picture {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Packed sexagesimal DDDMMSS as decimal degrees (the zone origins are whole seconds).
double Unpack(double packed) {
  // Example: 1383000 gives degrees 138, minutes floor(30000/100) = 30 and seconds 0, so 138.5
  // degrees.
  const double degrees = std::floor(packed / 10000.0);
  const double minutes = std::floor((packed - degrees * 10000.0) / 100.0);
  const double seconds = packed - degrees * 10000.0 - minutes * 100.0;
  return degrees + minutes / 60.0 + seconds / 3600.0;
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  std::size_t i = 0;
  while (i < text.size() && ascii::IsSpace(text[i])) ++i;
  // Skipped spaces leave i at most size, so this subtraction cannot wrap; only the text is
  // upper-cased, so word must be given in capitals.
  if (text.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (ascii::Upper(text[i + k]) != word[k]) return false;
  }
  return true;
}

// Longitudes and latitudes of a layer without a .prj: the whole extent within their ranges.
bool FitsLonLat(const LayerBox& box) {
  return box.xmin >= -180.0 && box.xmax <= 180.0 && box.ymin >= -90.0 && box.ymax <= 90.0;
}

}  // namespace

bool WithinZoneReach(double lon_deg, double lat_deg) {
  double lon_packed = 0.0;
  double lat_packed = 0.0;
  survey::GetOriginPoint(lon_packed, lat_packed, NearestZone(lon_deg, lat_deg));
  // remainder folds the difference into -180..180: a centre at -170 against a meridian at 154
  // gives -324, folded to 36.
  return std::fabs(std::remainder(lon_deg - Unpack(lon_packed), 360.0)) <= kZoneReachDeg;
}

std::string CrsNameOfPrj(std::string_view prj_text) {
  const std::size_t open = prj_text.find('"');
  // No quote, or an opening one never closed, gives an empty name.
  if (open == std::string_view::npos) return {};
  const std::size_t close = prj_text.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(prj_text.substr(open + 1, close - open - 1));
}

std::optional<std::int32_t> ZoneOfPrj(std::string_view prj_text) {
  const std::string name = CrsNameOfPrj(prj_text);
  constexpr std::string_view kEpsgWords = "Japan Plane Rectangular CS ";
  constexpr std::string_view kEsriWords = "Japan_Zone_";
  if (const std::size_t at = name.find(kEpsgWords); at != std::string::npos) {
    std::size_t end = at + kEpsgWords.size();
    while (end < name.size() && (name[end] == 'I' || name[end] == 'V' || name[end] == 'X')) ++end;
    const std::string_view roman =
        std::string_view(name).substr(at + kEpsgWords.size(), end - at - kEpsgWords.size());
    for (std::int32_t zone = survey::kFirstZone; zone <= survey::kLastZone; ++zone) {
      if (survey::ZoneNumeral(zone) == roman) return zone;
    }
  } else if (const std::size_t esri = name.find(kEsriWords); esri != std::string::npos) {
    std::int32_t zone = 0;
    // Reading stops once zone reaches 100, so a long digit run cannot overflow: "Japan_Zone_123"
    // reads 123, which the range check then rejects.
    for (std::size_t i = esri + kEsriWords.size(); i < name.size() && ascii::IsDigit(name[i]) && zone < 100;
         ++i)
      zone = zone * 10 + (name[i] - '0');
    if (zone >= survey::kFirstZone && zone <= survey::kLastZone) return zone;
  }
  return std::nullopt;
}

std::int32_t NearestZone(double lon_deg, double lat_deg) {
  std::int32_t best = survey::kFirstZone;
  double best_lon = kInfinity;
  double best_lat = kInfinity;
  for (std::int32_t zone = survey::kFirstZone; zone <= survey::kLastZone; ++zone) {
    double lon_packed = 0.0;
    double lat_packed = 0.0;
    survey::GetOriginPoint(lon_packed, lat_packed, zone);
    // Around the globe the short way: a layer at 170 W is nearer 154 E than 124 E.
    double off_lon = std::fabs(std::remainder(lon_deg - Unpack(lon_packed), 360.0));
    const double off_lat = std::fabs(lat_deg - Unpack(lat_packed));
    // Strict comparisons keep the earliest zone on a full tie; equal longitude offsets fall to the
    // nearer origin latitude.
    if (off_lon < best_lon || (off_lon == best_lon && off_lat < best_lat)) {
      best = zone;
      best_lon = off_lon;
      best_lat = off_lat;
    }
  }
  return best;
}

LayerFrame LayerFrame::Choose(std::string_view prj_text, const LayerBox& extent,
                              std::optional<std::int32_t> zone) {
  LayerFrame frame;
  const std::string name = CrsNameOfPrj(prj_text);
  // Without a .prj the extent alone decides; with one, its leading WKT keyword does.
  frame.geographic_ = prj_text.empty()
                          ? FitsLonLat(extent)
                          : (StartsWithWord(prj_text, "GEOGCS") || StartsWithWord(prj_text, "GEOGCRS"));
  const double lon0 = (extent.xmin + extent.xmax) / 2.0, lat0 = (extent.ymin + extent.ymax) / 2.0;
  // A zone asked for is always used, however far away; only an unasked, out-of-reach centre gets
  // the equirectangular frame.
  if (frame.geographic_ && !zone && !WithinZoneReach(lon0, lat0)) {
    // GRS-80 radii of curvature at the centre: the meridian's and the prime vertical's.
    const survey::EllipsoidParam& grs80 = survey::EllipsoidTable[survey::kGrs80Index];
    // Clamping to 89 degrees keeps cos(phi) above zero, so east_per_deg_ never becomes 0 at a
    // pole.
    const double phi = std::clamp(lat0, -89.0, 89.0) * std::numbers::pi / 180.0;
    const double w2 = 1.0 - grs80.Ecc2 * std::sin(phi) * std::sin(phi);
    frame.lon0_ = lon0, frame.lat0_ = lat0;
    // Meridian radius a(1-e²)/W³ and prime vertical radius a/W, with W² = w2, each turned into
    // metres per degree.
    frame.north_per_deg_ = grs80.Axis * (1.0 - grs80.Ecc2) / (w2 * std::sqrt(w2)) * std::numbers::pi / 180.0;
    frame.east_per_deg_ = grs80.Axis / std::sqrt(w2) * std::cos(phi) * std::numbers::pi / 180.0;
    frame.description_ = (name.empty() ? std::string("longitude/latitude (no .prj)") : name) +
                         ", far from the plane rectangular zones: drawn equirectangular about the centre";
  } else if (frame.geographic_) {
    // The equirectangular branch leaves zone_ at 0, which is how ToPlane and ConvergenceDeg tell
    // it apart from this one.
    frame.zone_ = zone ? *zone : NearestZone(lon0, lat0);
    frame.description_ = (name.empty() ? std::string("longitude/latitude (no .prj)") : name) +
                         ", drawn in plane rectangular zone " + survey::ZoneNumeral(frame.zone_);
  } else {
    // A plane layer whose name matches no zone gets 0: it is drawn as stored, and its convergence
    // is unknown.
    frame.zone_ = ZoneOfPrj(prj_text).value_or(0);
    frame.description_ = name.empty() ? std::string("plane coordinates, system unknown (no .prj)") : name;
  }
  return frame;
}

std::optional<PlanePoint> LayerFrame::ToPlane(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  if (!geographic_) return PlanePoint{x, y};
  if (zone_ == 0) {
    // Latitude is range-checked, while longitude is folded about lon0_, so a layer across 180
    // degrees stays in one piece.
    if (y < -90.0 || y > 90.0) return std::nullopt;
    return PlanePoint{std::remainder(x - lon0_, 360.0) * east_per_deg_, (y - lat0_) * north_per_deg_};
  }
  // The conversion takes latitude first; its X is the northing and Y the easting, swapped here
  // into east and north.
  const survey::PlaneConversion converted = survey::ConvertGeographicToPlane(y, x, zone_);
  if (converted.fault) return std::nullopt;
  return PlanePoint{converted.point.Y, converted.point.X};
}

std::optional<double> LayerFrame::ConvergenceDeg(const PlanePoint& at) const {
  if (geographic_ && zone_ == 0) return 0.0;  // meridians drawn upright
  if (zone_ == 0) return std::nullopt;
  // The inverse takes northing first, the same order as the forward result's X and Y.
  const survey::PointConversion converted = survey::ConvertPlaneToGeographic(at.north, at.east, zone_);
  if (converted.fault || !std::isfinite(converted.point.Conv)) return std::nullopt;
  // Far outside its zone (asked for) the series' angle can run past a turn.
  return std::remainder(converted.point.Conv, 360.0);
}

}  // namespace picture
