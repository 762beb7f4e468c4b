#pragma once
// The plane a layer is drawn in: a layer of plane coordinates is drawn as it is; a layer of
// longitude/latitude (a geographic .prj, or no .prj and coordinates that fit) is drawn in
// the plane rectangular coordinates of a zone, through the forward conversion.  A layer of
// longitude/latitude beyond every zone's reach (kZoneReachDeg) is drawn equirectangular
// about its centre instead, true to scale near the centre: a transverse Mercator that far
// from its meridian tears the picture apart.  Also the meridian convergence at a plane point
// where it is known, for the north arrow.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace picture {

// A point in the drawing plane, metres: east to the right, north up.
struct PlanePoint {
  double east = 0.0;
  double north = 0.0;
};

// The layer's coordinate extent as stored (x: easting or longitude; y: northing or latitude).
struct LayerBox {
  double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
};

// How far from a zone's central meridian, in longitude, a geographic layer's centre may lie
// to be drawn in that zone unasked: the scale error of the projection there is about 1.5%.
inline constexpr double kZoneReachDeg = 10.0;

class LayerFrame {
 public:
  // Chooses the frame from the .prj text (empty: none), the layer's extent and the zone
  // asked for (nothing: the zone whose central meridian is nearest the layer's centre).
  static LayerFrame Choose(std::string_view prj_text, const LayerBox& extent,
                           std::optional<std::int32_t> zone);

  // The layer point (x, y) in the drawing plane; nothing when it cannot be converted.
  std::optional<PlanePoint> ToPlane(double x, double y) const;
  // The angle from grid north to true north at a plane point, degrees, clockwise positive;
  // nothing when the layer's plane is not a known zone.
  std::optional<double> ConvergenceDeg(const PlanePoint& at) const;

  bool Geographic() const { return geographic_; }
  // The plane rectangular zone drawn in (1..19), 0 when the plane is another one.
  std::int32_t Zone() const { return zone_; }
  // What the picture says about the coordinates ("JGD2011 / Japan Plane Rectangular CS VII").
  const std::string& Description() const { return description_; }

 private:
  bool geographic_ = false;
  std::int32_t zone_ = 0;
  // Equirectangular about (lon0, lat0): metres per degree east and north there; 0 when unused.
  double lon0_ = 0.0, lat0_ = 0.0, east_per_deg_ = 0.0, north_per_deg_ = 0.0;
  std::string description_;
};

// The zone of a .prj that names a Japanese plane rectangular system (EPSG names "Japan Plane
// Rectangular CS IX", ESRI names "Japan_Zone_9"); nothing otherwise.
std::optional<std::int32_t> ZoneOfPrj(std::string_view prj_text);
// The name the WKT gives its system (the first quoted text), empty when none.
std::string CrsNameOfPrj(std::string_view prj_text);
// The zone whose central meridian is nearest the longitude; between zones of one meridian,
// the one whose origin latitude is nearest.
std::int32_t NearestZone(double lon_deg, double lat_deg);
// True when the nearest zone's central meridian lies within kZoneReachDeg of the longitude.
bool WithinZoneReach(double lon_deg, double lat_deg);

}  // namespace picture
